#include "ie_toolbars/services/kiRoIEServicesToolbar.h"

#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"

#include <exception>

extern const char kServicesToolbarStringTable[];

namespace {

constexpr const char *kClassName = "CkiRoIEServicesToolbar";

} // namespace

CkiRoIEServicesToolbar::CkiRoIEServicesToolbar()
    : CLibraryToolbar(kServicesToolbarLogFileName, "QX_Vistrel_IE_S", kServicesToolbarStringTable)
{
}

CkiRoIEServicesToolbar::~CkiRoIEServicesToolbar()
{
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "~CkiRoIEServicesToolbar", "Begin");
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CkiRoIEServicesToolbar::CreateToolbar(CWnd *parent, const RECT &rect)
{
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "CreateToolbar", "Begin");
    try {
        LoadLanguage();
        CreateToolbarWindow(rect, parent, kToolbarId);
    } catch (const std::exception &) {
        LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "Exception caught in CkiRoIEServicesToolbar::CreateToolbar",
                      "End");
    }
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "CreateToolbar", "End");
    return GetSafeHwnd() != nullptr;
}

HRESULT CkiRoIEServicesToolbar::TranslateAcceleratorIO(MSG *)
{
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "TranslateAcceleratorIO", "Begin");
    // Until the boxes exist no key is the toolbar's.
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "TranslateAcceleratorIO", "End");
    return S_FALSE;
}
