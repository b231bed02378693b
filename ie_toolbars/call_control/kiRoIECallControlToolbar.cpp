#include "ie_toolbars/call_control/kiRoIECallControlToolbar.h"

#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"

#include <exception>

extern const char kCallControlToolbarStringTable[];

namespace {

constexpr const char *kClassName = "CkiRoIECallControlToolbar";

} // namespace

CkiRoIECallControlToolbar::CkiRoIECallControlToolbar()
    : CLibraryToolbar(kCallControlToolbarLogFileName, "QX_Vistrel_IE_CC", kCallControlToolbarStringTable)
{
}

CkiRoIECallControlToolbar::~CkiRoIECallControlToolbar()
{
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "~CkiRoIECallControlToolbar", "Begin");
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CkiRoIECallControlToolbar::CreateToolbar(CWnd *parent, const RECT &rect)
{
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "CreateToolbar", "Begin");
    try {
        LoadLanguage();
        LogErrorEntry(LOG_INFO, m_displayCookie, kClassName, "CreateToolbar", "kiRoIECallControl version: 20.0");
        LogErrorEntry(LOG_INFO, m_displayCookie, kClassName, "CreateToolbar",
                      "Internet Explorer Version: " + GetInternetExplorerVersion());
        CreateToolbarWindow(rect, parent, kToolbarId);
        MakeBoxFont();
    } catch (const std::exception &) {
        LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName,
                      "Exception caught in CkiRoIECallControlToolBar::CreateToolBar", "End");
    }
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "CreateToolbar", "End");
    return GetSafeHwnd() != nullptr;
}

// The window's font when it has one, else 8-point Arial.
void CkiRoIECallControlToolbar::MakeBoxFont()
{
    LOGFONT description{};
    CFont *windowFont = GetSafeHwnd() ? GetFont() : nullptr;
    if (windowFont && windowFont->GetLogFont(&description) && m_boxFont.CreateFontIndirect(&description))
        return;
    m_boxFont.CreatePointFont(80, "Arial");
}

HRESULT CkiRoIECallControlToolbar::TranslateAcceleratorIO(MSG *)
{
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "TranslateAcceleratorIO", "Begin");
    // Until the boxes exist no key is the toolbar's.
    LogErrorEntry(LOG_DEBUG, m_displayCookie, kClassName, "TranslateAcceleratorIO", "End");
    return S_FALSE;
}
