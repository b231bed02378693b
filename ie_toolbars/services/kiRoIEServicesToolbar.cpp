#include "ie_toolbars/services/kiRoIEServicesToolbar.h"

#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"

#include <exception>

namespace {

constexpr const char *kClassName = "CkiRoIEServicesToolbar";

} // namespace

CkiRoIEServicesToolbar::CkiRoIEServicesToolbar() : m_library(kServicesToolbarLogFileName)
{
    m_settings.Initialize("QX Vistrel", "QX_Vistrel_SP.exe");
}

CkiRoIEServicesToolbar::~CkiRoIEServicesToolbar()
{
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "~CkiRoIEServicesToolbar", "Begin");
    if (GetSafeHwnd())
        DestroyWindow();
    m_proxy.Release();
    m_library.Release();
}

BOOL CkiRoIEServicesToolbar::CreateToolbar(CWnd *parent, const RECT &rect)
{
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "CreateToolbar", "Begin");
    try {
        m_hResourceModule = m_library.LoadLanguage("QX_Vistrel_IE_S");
        m_rtl = IsRtlSupported();
        CreateToolbarWindow(rect, parent, kToolbarId);
    } catch (const std::exception &) {
        LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "Exception caught in CkiRoIEServicesToolbar::CreateToolbar",
                      "End");
    }
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "CreateToolbar", "End");
    return GetSafeHwnd() != nullptr;
}

BOOL CkiRoIEServicesToolbar::DestroyWindow()
{
    DeleteBitmaps();
    m_library.Release();
    return CK31Toolbar::DestroyWindow();
}

HRESULT CkiRoIEServicesToolbar::TranslateAcceleratorIO(MSG *)
{
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "TranslateAcceleratorIO", "Begin");
    // Until the boxes exist no key is the toolbar's.
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "TranslateAcceleratorIO", "End");
    return S_FALSE;
}
