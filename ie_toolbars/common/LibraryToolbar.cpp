/*
 * Connects a toolbar window to the server process, to its language texts and to its background
 * painting. Requests go out through AskServer on m_proxy; events come back through m_events, which
 * LetEventsIn attaches and detaches. Reflected notices enter at OnChildNotify, run inside Handle
 * and branch in OnReflectedNotice to commands, custom draw, drop-downs or the window base.
 * LoadLanguage has to run before String and before the right-to-left test in CustomDraw, because
 * it sets m_hResourceModule and m_rtl. A window that goes during a server call surfaces as
 * SToolbarWindowGone, which handlers must let pass.
 */
#include "ie_toolbars/common/LibraryToolbar.h"

#include "clients/ServerArrays.h"

#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"

#include "platform/ui/Gdi.h"

namespace {

constexpr LONG kBoxHeight = 300;

} // namespace

CLibraryToolbar::CLibraryToolbar(const char *className, const char *logFileName, const char *languageName,
                                 const char *builtInStrings)
    : m_className(className), m_languageName(languageName), m_builtInStrings(builtInStrings),
      m_library(logFileName)
{
    m_settings.Initialize("QX Vistrel", "QX_Vistrel_SP.exe");
}

CLibraryToolbar::~CLibraryToolbar()
{
    // Must come before the proxy is released: LetEventsIn does nothing without m_proxy, and
    // m_events dies with the members after this body, so the proxy must no longer point to it.
    LetEventsIn(nullptr);
    m_proxy.Release();
    m_library.Release();
}

void CLibraryToolbar::SetKeeper(IUnknown *keeper)
{
    CK31Toolbar::SetKeeper(keeper);
    if (!keeper)
        LetEventsIn(nullptr);
}

void CLibraryToolbar::LetEventsIn(IQX_SP_Events *handlers)
{
    if (!m_proxy)
        return;
    // Made once and kept: stopping the events may come from inside one of them.
    if (handlers && !m_events)
        m_events = std::make_unique<CToolbarEvents>(*this, *handlers);
    // Null detaches m_events but does not free it. A later call reuses the first object, so a
    // different `handlers` pointer would have no effect.
    OwnProxy()->SetCallback(handlers ? m_events.get() : nullptr, handlers ? Keeper() : nullptr);
}

void CLibraryToolbar::StopHandler() const
{
    Trace("AskServer", "The window went while the server answered: the handler stops");
    throw SToolbarWindowGone{};
}

void CLibraryToolbar::LoadLanguage()
{
    m_hResourceModule = m_library.LoadLanguage(m_languageName, m_builtInStrings);
    m_rtl = IsRtlSupported();
}

void CLibraryToolbar::Trace(const char *operation, const char *text) const
{
    LogErrorEntry(LOG_DEBUG, m_displayCookie, m_className, operation, text);
}

std::string CLibraryToolbar::String(UINT id) const
{
    // Texts longer than 511 characters are cut; the zeroed buffer makes a failed load come back as
    // "".
    char text[512] = {};
    LoadStringA(m_hResourceModule, id, text, sizeof text);
    return text;
}

bool CLibraryToolbar::IsFeatureVisible(ESPFeatureAvailability feature)
{
    Trace("IsFeatureVisible", "Begin");
    if (!m_proxy) {
        Trace("IsFeatureVisible", "m_spClnt is NULL");
        return false;
    }
    bool visible = false;
    try {
        ESPFeatureState state = keSPFSHidden;
        // Only S_OK counts: the S_FALSE that AskServer gives without a proxy reads as hidden, and
        // so does an untouched state.
        visible =
            AskServer(&IQXTBProxy::GetFeatureAvailability, feature, &state) == S_OK && state != keSPFSHidden;
    } catch (const SToolbarWindowGone &) {
        // Passed on ahead of the catch-all, which would otherwise turn the stop into a plain false
        // and let the caller run on without its window.
        throw;
    } catch (...) {
        Trace(("Exception caught in " + std::string(m_className) + "::IsFeatureVisible").c_str(), "End");
        return false;
    }
    Trace("IsFeatureVisible", "End");
    return visible;
}

BOOL CLibraryToolbar::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    *result = 0;
    return Handle([&] { return OnReflectedNotice(message, wParam, lParam, result); }, TRUE);
}

BOOL CLibraryToolbar::OnReflectedNotice(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    if (message == WM_COMMAND) {
        // The low word is the control id; the notification code in the high word is dropped, so
        // OnCommandReflect cannot tell a click from another notification.
        OnCommandReflect(LOWORD(wParam));
        *result = 0;
        return TRUE;
    }
    if (message == WM_NOTIFY && lParam) {
        auto *header = reinterpret_cast<NMHDR *>(lParam);
        if (header->code == NM_CUSTOMDRAW) {
            *result = CustomDraw(header);
            return TRUE;
        }
        if (header->code == TBN_DROPDOWN && OnDropDownClicked(*reinterpret_cast<NMTOOLBAR *>(header))) {
            *result = TBDDRET_DEFAULT;
            return TRUE;
        }
    }
    return CK31Toolbar::OnChildNotify(message, wParam, lParam, result);
}

BOOL CLibraryToolbar::DestroyWindow()
{
    DeleteBitmaps();
    m_library.Release();
    return CK31Toolbar::DestroyWindow();
}

RECT CLibraryToolbar::PlaceOver(UINT placeholder) const
{
    const int index = CommandToIndex(placeholder);
    LONG left = 0;
    // The left edge is the sum of the widths before the placeholder: buttons of 23 and 23 before
    // one of 150 give left 46, right 196. A button whose rectangle cannot be read adds nothing.
    for (int before = 0; before < index; ++before) {
        RECT item{};
        if (GetItemRect(before, &item))
            left += item.right - item.left;
    }
    RECT own{};
    GetItemRect(index, &own);
    return RECT{left, 0, left + (own.right - own.left), kBoxHeight};
}

void CLibraryToolbar::FillWithBackground(HDC dc)
{
    CConfigData data;
    m_settings.GetConfigData(data);
    RECT clip{};
    ::GetClipBox(dc, &clip);
    const HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(data.GetBackColor()));
    ::FillRect(dc, &clip, brush);
    DeleteObject(brush);
}

LRESULT CLibraryToolbar::CustomDraw(NMHDR *header)
{
    const auto &draw = reinterpret_cast<NMCUSTOMDRAW &>(*header);
    if (draw.dwDrawStage != CDDS_PREPAINT)
        return CDRF_DODEFAULT;
    // Mode 1 latches: once set, the language is not looked at again. Mode 8 does not, so the
    // colour comparison below runs at each paint.
    if ((m_rtl && GetLanguageCode() == "ar_custom") || m_fillMode == 1) {
        FillWithBackground(draw.hdc);
        m_fillMode = 1;
        return CDRF_DODEFAULT;
    }
    CConfigData data;
    m_settings.GetConfigData(data);
    if (static_cast<COLORREF>(data.GetBackColor()) != GetSysColor(COLOR_BTNFACE)) {
        FillWithBackground(draw.hdc);
        m_fillMode = 8;
    }
    return CDRF_DODEFAULT;
}

void CLibraryToolbar::FillRecentBox(CComboBoxEx &box, SAFEARRAY *list)
{
    box.ResetContent();
    INT_PTR next = 0;
    for (const std::string &text : ServerStrings(list)) {
        COMBOBOXEXITEM item;
        item.mask = CBEIF_TEXT;
        // `next` moves only on success: if the second of three strings is refused, the third goes
        // in at index 1, not 2.
        item.iItem = next;
        item.pszText = const_cast<char *>(text.c_str());
        if (box.InsertItem(&item) >= 0)
            ++next;
    }
}

int CLibraryToolbar::MarkConferenceCalls(CLinesComboBox &linesBox)
{
    SAFEARRAY *ids = nullptr;
    int count = 0;
    // Without a proxy the S_FALSE passes SUCCEEDED while ids is still null, so the array check is
    // needed too.
    if (SUCCEEDED(AskServer(&IQXTBProxy::GetConferenceCallsIDs, &ids)) && IsStringArray(ids)) {
        const std::vector<std::string> conference = ServerStrings(ids);
        // Old marks go first so that calls that left the conference lose theirs; the captions are
        // rebuilt once, after all marks are set.
        linesBox.ClearConferenceMarks();
        for (const std::string &id : conference)
            linesBox.MarkInConference(id);
        linesBox.RefreshItemTexts();
        // Counts the server's ids, including those that have no item in the box.
        count = static_cast<int>(conference.size());
    }
    SafeArrayDestroy(ids);
    return count;
}
