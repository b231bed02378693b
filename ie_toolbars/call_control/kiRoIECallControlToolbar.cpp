/*
 * Creates the toolbar window, fills it with buttons and boxes, and turns clicks into calls on the
 * server's proxy. CreateToolbar makes the window and font; ConnectToolbar then connects the proxy,
 * on which the feature tests depend, builds the controls, and only afterwards lets events in. A
 * click reaches OnCommandReflect, which takes the call from the lines box and sends its id to the
 * proxy without changing the box; call changes come back as server events. Events are shut off
 * again when the window is destroyed and in the destructor.
 */
#include "ie_toolbars/call_control/kiRoIECallControlToolbar.h"

#include "ie_toolbars/call_control/kiRoIECallControlBar.h"

#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"

#include "platform/ui/Gdi.h"
#include "platform/ui/ToolTip.h"
#include "platform/com/ComBSTR.h"

#include <array>

extern const char kCallControlToolbarStringTable[];

namespace {

constexpr const char *kClassName = "CkiRoIECallControlToolbar";
constexpr int kAlways = -1; // the row without a feature test

struct SButtonRow {
    UINT command;
    // An int rather than ESPFeatureAvailability, so that the field can also hold kAlways;
    // AddButtons casts it back after testing for that value.
    int feature;
    int bitmap;
    // 0 for the placeholders, which get blanks instead, and for voice mail, whose tip
    // OnToolbarNeedText chooses when it is asked for.
    UINT stringId;
    int blanks; // a text button of that many blanks, 0 for a string id's caption
    bool enabled;
};

// The buttons in the order they are added; none adds a separator.
constexpr std::array<SButtonRow, 8> kButtons{{
    {CkiRoIECallControlToolbar::kDialPlaceholder, keSPFAIECCDialNumber, 0, 0, 38, false},
    {CkiRoIECallControlToolbar::kAnswer, keSPFAIEAnswer, 201, 106, 0, true},
    {CkiRoIECallControlToolbar::kHold, keSPFAIEHold, 205, 110, 0, true},
    {CkiRoIECallControlToolbar::kVoiceMail, keSPFAIEVoiceMail, 207, 0, 0, true},
    {CkiRoIECallControlToolbar::kTransfer, keSPFAIETransfer, 206, 116, 0, true},
    {CkiRoIECallControlToolbar::kConference, keSPFAIECCConference, 203, 105, 0, true},
    {CkiRoIECallControlToolbar::kEndCall, keSPFAIEEndCall, 204, 117, 0, true},
    {CkiRoIECallControlToolbar::kLinesPlaceholder, kAlways, 0, 0, 55, false},
}};

} // namespace

CkiRoIECallControlToolbar::CkiRoIECallControlToolbar()
    : CLibraryToolbar(kClassName, kCallControlToolbarLogFileName, "QX_Vistrel_IE_CC",
                      kCallControlToolbarStringTable)
{
    OnMessage(WM_ERASEBKGND,
              [this](WPARAM wParam, LPARAM) { return LRESULT(OnEraseBkgnd(reinterpret_cast<HDC>(wParam))); });
    OnMessage(WM_SETTINGCHANGE,
              [this](WPARAM wParam, LPARAM lParam) { return OnSettingChange(wParam, lParam); });
    OnMessage(WM_TIMER, [this](WPARAM wParam, LPARAM) {
        OnTimer(wParam);
        return LRESULT(0);
    });
    // The boxes' notices, from this toolbar's own boxes only: the other toolbar's rebar reflector
    // passes that toolbar's notices on here too, and its dial box has the same id.
    OnMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM lParam) {
        // For a control's notice lParam is the control's window; for a menu command it is 0. The
        // null test matters while a box has no window: GetSafeHwnd then gives null as well, and
        // the two would compare equal.
        const auto from = reinterpret_cast<HWND>(lParam);
        if (HIWORD(wParam) == CBN_SELCHANGE && from && from == m_dialBox.GetSafeHwnd())
            OnSelchangeDialText(kDialBoxId);
        else if (HIWORD(wParam) == CBN_SELCHANGE && from && from == m_linesBox.GetSafeHwnd())
            OnSelchangeLines();
        else
            return DefWindowProc(WM_COMMAND, wParam, lParam);
        return LRESULT(0);
    });
    // A tool tip asks in the ANSI or the Unicode form depending on the window it notifies, so both
    // codes lead to the same handler, which tells them apart by the code.
    for (UINT code : {TTN_NEEDTEXTA, TTN_NEEDTEXTW})
        OnNotify(kVoiceMail, code, [this](NMHDR *header) { return OnToolbarNeedText(header); });
}

CkiRoIECallControlToolbar::~CkiRoIECallControlToolbar()
{
    Trace("~CkiRoIECallControlToolbar", "Begin");
    // Destroyed here, while the object is still of this class. Left to the base destructor,
    // WM_DESTROY would no longer reach this class's DefWindowProc, and the dial edit would not be
    // restored there.
    if (GetSafeHwnd())
        DestroyWindow();
    // The base lets go of the proxy; no event may reach this toolbar from then on.
    LetEventsIn(nullptr);
}

BOOL CkiRoIECallControlToolbar::CreateToolbar(CWnd *parent, const RECT &rect)
{
    Trace("CreateToolbar", "Begin");
    // No exception leaves this method. The result depends only on whether the window exists, so a
    // failure after the window was made, for instance in the font steps, still returns TRUE.
    try {
        LoadLanguage();
        LogErrorEntry(LOG_INFO, m_displayCookie, kClassName, "CreateToolbar", "kiRoIECallControl version: 20.0");
        LogErrorEntry(LOG_INFO, m_displayCookie, kClassName, "CreateToolbar",
                      "Internet Explorer Version: " + GetInternetExplorerVersion());
        CreateToolbarWindow(rect, parent, kToolbarId);
        // The window's font when it has one, else 8-point Arial.
        LOGFONT description{};
        CFont *windowFont = GetSafeHwnd() ? GetFont() : nullptr;
        // Each test needs the one before it, and a failure at any of the three falls through to
        // Arial. CreatePointFont counts in tenths of a point, hence 80.
        if (!windowFont || !windowFont->GetLogFont(&description) || !m_boxFont.CreateFontIndirect(&description))
            m_boxFont.CreatePointFont(80, "Arial");
    } catch (...) {
        Trace("Exception caught in CkiRoIECallControlToolBar::CreateToolBar", "End");
    }
    Trace("CreateToolbar", "End");
    return GetSafeHwnd() != nullptr;
}

void CkiRoIECallControlToolbar::ConnectToolbar()
{
    constexpr const char *kOperation = "CkiRoIEServicesToolbar::ConnectToolbar";
    Trace(kOperation, "Begin");
    // An exception ends the sequence where it stands: finished steps stay in place, and later
    // ones, such as the keep-alive timer, are not reached.
    try {
        // First, because AddButtons asks the server which features are visible before it adds a
        // button.
        ConnectProxy();
        AddButtons();
        MakeDialBox();
        // The edit control belongs to the dial box, so this can come only after MakeDialBox; a box
        // without one passes null.
        m_dialEdit.Subclass(m_dialBox.GetEditCtrl() ? m_dialBox.GetEditCtrl()->GetSafeHwnd() : nullptr);
        MakeLinesBox();
        SetupRecentDialList();
        // The current calls are fetched before the server's selection is applied, since SelectCall
        // looks for the id among the calls in the box.
        GetCurrentCalls();
        SelectServersCall();
        LetEventsIn(this);
        // The call buttons were added enabled, whatever the session state. This first run of the
        // rules gives them their real state.
        UpdateIconState();
        SetTimer(kKeepAliveTimer, kKeepAliveMilliseconds);
        // Requested after LetEventsIn, so that updates sent in answer find the toolbar listening.
        if (m_proxy)
            m_proxy->RequestFullUpdate();
        SetWindowText("kiRo_Veld_IE_CC");
        ShowBandAgain();
        AddDialMenuEntry();
    } catch (...) {
        Trace("Exception caught in CkiRoIEServicesToolbar::ConnectToolbar", "End");
        return;
    }
    Trace(kOperation, "End");
}

void CkiRoIECallControlToolbar::ConnectProxy()
{
    CQXTBProxy *proxy = nullptr;
    if (FAILED(CQXTBProxy::CreateInstance(&proxy)) || !proxy)
        return;
    // Attach takes over the reference that CreateInstance returned without adding another. It
    // comes before Connect, so the proxy is kept even if connecting fails; m_bConnected then stays
    // unset and OnSessionStateChanged ignores reports.
    m_proxy.Attach(proxy);
    if (SUCCEEDED(proxy->Connect())) {
        m_bConnected = true;
        m_displayCookie = proxy->GetDisplayCookie();
    }
}

void CkiRoIECallControlToolbar::AddButtons()
{
    for (const SButtonRow &row : kButtons) {
        if (row.feature != kAlways && !IsFeatureVisible(static_cast<ESPFeatureAvailability>(row.feature)))
            continue;
        // Both voice mail images are loaded at this point and their indexes kept, so that
        // OnTelephonyUpdateVoiceMail can switch between them later without loading a bitmap.
        if (row.command == kVoiceMail) {
            m_voiceMailImage = AddBitmapResource(207);
            m_voiceMailWaitingImage = AddBitmapResource(218);
        }
        if (row.blanks > 0)
            AddTextButton(static_cast<int>(row.command), row.bitmap, std::string(static_cast<std::size_t>(row.blanks), ' '),
                          BTNS_BUTTON, false, row.enabled, true);
        else
            AddButton(static_cast<int>(row.command), row.bitmap, row.stringId, BTNS_BUTTON, false, row.enabled,
                      false);
    }
}

void CkiRoIECallControlToolbar::SelectServersCall()
{
    if (!m_proxy)
        return;
    // Starts as null because it is freed below even if the call fails; SysFreeString accepts null.
    BSTR selected = nullptr;
    if (SUCCEEDED(m_proxy->LinesBoxGetSel(&selected)))
        m_linesBox.SelectCall(BstrToUtf8(selected), false);
    SysFreeString(selected);
}

void CkiRoIECallControlToolbar::ShowBandAgain()
{
    if (!m_pBrowser)
        return;
    CComVariant band(SCallControlBandTraits::BandClsid());
    CComVariant shown;
    // The type is set by hand because VARIANT_FALSE is a plain short, and assigning it to a
    // CComVariant would give VT_I2 instead of VT_BOOL.
    shown.vt = VT_BOOL;
    shown.boolVal = VARIANT_FALSE;
    m_pBrowser->ShowBrowserBar(&band, &shown, nullptr);
    shown.boolVal = VARIANT_TRUE;
    m_pBrowser->ShowBrowserBar(&band, &shown, nullptr);
}

void CkiRoIECallControlToolbar::AddDialMenuEntry()
{
    const std::string caption = String(133);
    if (caption.empty())
        AddIEDialMenuExtension();
    else
        AddIEMenuExtension(caption);
}

void CkiRoIECallControlToolbar::OnCommandReflect(UINT command)
{
    Trace("OnCommandReflect", "Begin");
    CLineEntry selected;
    const bool hasSelection = m_linesBox.GetSafeHwnd() && m_linesBox.GetSelectedCall(selected);
    if (m_proxy) {
        // Without a selection this id comes from an empty entry, so the cases that use it test
        // hasSelection first. Voice mail and transfer look up their calls themselves.
        CComBSTR id(selected.m_callId.c_str());
        switch (command) {
        case kAnswer:
            if (hasSelection && (selected.m_state == keSPCSAlerting || selected.m_state == keSPCSLocalAlerting))
                m_proxy->AnswerCall(id);
            else if (hasSelection && selected.m_state == keSPCSHeld)
                m_proxy->UnholdCall(id);
            break;
        case kHold:
            if (hasSelection)
                m_proxy->HoldCall(id);
            break;
        case kVoiceMail: {
            CLineEntry call;
            // Uses the same test as the button's tip. A selected call in keSPCSRemoteAlerting, for
            // example, is not transferred but takes the DialNumber branch.
            if (CanTransferToVM(call)) {
                CComBSTR callId(call.m_callId.c_str());
                m_proxy->TransferToVoiceMail(callId);
            } else {
                CComBSTR none("");
                m_proxy->DialNumber(none);
            }
            break;
        }
        case kTransfer:
            TransferConsulted();
            break;
        case kConference:
            if (hasSelection)
                m_proxy->StartConference(id);
            break;
        case kEndCall:
            if (hasSelection)
                m_proxy->EndCall(id);
            break;
        default:
            break;
        }
    }
    // Done after each command, even when there is no proxy or the command sent nothing.
    ResetDialBox();
    Trace("OnCommandReflect", "End");
}

// Uses m_proxy without a test of its own; OnCommandReflect calls it only after checking the proxy.
void CkiRoIECallControlToolbar::TransferConsulted()
{
    // The same four states as Transferable in the rules source, which is local to that file. If
    // the sets drift apart, the button could be enabled for a pair that is not sent.
    const auto transferable = [](const CLineEntry &call) {
        return call.m_state == keSPCSActive || call.m_state == keSPCSHeld || call.m_state == keSPCSRemoteHeld ||
               call.m_state == keSPCSRemoteAlerting;
    };
    const int count = m_linesBox.GetSafeHwnd() ? m_linesBox.GetCallCount() : 0;
    std::string from, to;
    if (count == 2) {
        CLineEntry first, second;
        if (m_linesBox.GetCallAt(0, first) && m_linesBox.GetCallAt(1, second) && transferable(first) &&
            transferable(second)) {
            // With two calls the order in the lines box decides, not the selection: index 0 is the
            // first argument and index 1 the second.
            from = first.m_callId;
            to = second.m_callId;
        }
    } else if (count > 2) {
        CLineEntry selected;
        if (!m_linesBox.GetSelectedCall(selected))
            return;
        // With A at position 0 of the history and B at position 1, a selected C is sent as C, A,
        // and a selected A as A, B if B is still in the box. If B has gone, the second id stays
        // empty and nothing is sent.
        const std::string first = GetActiveCallId(0);
        const std::string second = GetActiveCallId(1);
        from = selected.m_callId;
        if (first.empty())
            return;
        if (selected.m_callId != first)
            to = first;
        else if (m_linesBox.ContainsCall(second))
            to = second;
    }
    if (from.empty() || to.empty())
        return;
    CComBSTR fromId(from.c_str()), toId(to.c_str());
    m_proxy->XRefConsulted(fromId, toId);
}

// An empty result stands alike for no proxy, a failed call and an empty position, so callers need
// only test for an empty string.
std::string CkiRoIECallControlToolbar::GetActiveCallId(LONG position)
{
    if (!m_proxy)
        return {};
    BSTR id = nullptr;
    std::string text;
    if (SUCCEEDED(m_proxy->GetActiveCallHistory(position, &id)))
        text = BstrToUtf8(id);
    SysFreeString(id);
    return text;
}

LRESULT CkiRoIECallControlToolbar::OnToolbarNeedText(NMHDR *header)
{
    if (header->idFrom != kVoiceMail || !IsFeatureVisible(keSPFAIEVoiceMail))
        return 0;
    CLineEntry call;
    // A disabled button gets text 109 without the selection being looked at. An enabled one gets
    // 109 if the selected call can go to voice mail, otherwise 119, matching the two branches of
    // the command.
    const bool transfer = !(GetState(kVoiceMail) & TBSTATE_ENABLED) || CanTransferToVM(call);
    const UINT text = transfer ? 109 : 119;
    if (header->code == TTN_NEEDTEXTW) {
        auto &need = *reinterpret_cast<NMTTDISPINFOW *>(header);
        // With hinst set, the tool tip takes lpszText as a string resource id and loads the text
        // itself, so no buffer has to outlive this call.
        need.hinst = m_hResourceModule;
        need.lpszText = reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(text));
    } else {
        auto &need = *reinterpret_cast<NMTTDISPINFOA *>(header);
        need.hinst = m_hResourceModule;
        need.lpszText = reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(text));
    }
    return 1;
}

void CkiRoIECallControlToolbar::OnBrowserDocumentCompleted(IDispatch *, const std::string &)
{
    Trace("OnBrowserDocumentCompleted", "Begin");
    Trace("OnBrowserDocumentCompleted", "End");
}

void CkiRoIECallControlToolbar::OnDownloadBegin()
{
    Trace("OnDownloadBegin", "Begin");
    Trace("OnDownloadBegin", "End");
}

BOOL CkiRoIECallControlToolbar::OnEraseBkgnd(HDC dc)
{
    FillWithBackground(dc);
    // TRUE reports the background as erased, so Windows does not mark it for erasing again.
    return TRUE;
}

LRESULT CkiRoIECallControlToolbar::OnSettingChange(WPARAM wParam, LPARAM lParam)
{
    // The default handling goes first, because it may lay the buttons out again and the dial
    // placeholder's width has to be set after that. A width of 0 means none has been recorded yet.
    const LRESULT result = DefWindowProc(WM_SETTINGCHANGE, wParam, lParam);
    if (m_dialWidth != 0)
        SetButtonWidth(kDialPlaceholder, m_dialWidth);
    return result;
}

void CkiRoIECallControlToolbar::OnTimer(UINT_PTR id)
{
    // Timers with other ids, such as the toolbar control's own, go on to the default handling.
    if (id != kKeepAliveTimer) {
        DefWindowProc(WM_TIMER, id, 0);
        return;
    }
    // The ping may wait for the server while the window serves other messages, which may let go
    // of the toolbar: the proxy stays until the ping is over.
    if (const CComPtr<IQXTBProxy> proxy = m_proxy)
        proxy->KeepSPAlive();
}

HRESULT CkiRoIECallControlToolbar::TranslateAcceleratorIO(MSG *message)
{
    Trace("TranslateAcceleratorIO", "Begin");
    const HWND focused = ::GetFocus();
    // Typing puts the focus on the combo box's inner edit control rather than on the box, so both
    // windows are compared.
    const CWnd *edit = m_dialBox.GetSafeHwnd() ? m_dialBox.GetEditCtrl() : nullptr;
    const bool dialBoxFocused =
        focused && m_dialBox.GetSafeHwnd() && (focused == m_dialBox.m_hWnd || (edit && focused == edit->GetSafeHwnd()));
    // The focus is asked first: the feature test is a call to the server.
    if (dialBoxFocused && IsFeatureVisible(keSPFAIECCDialNumber)) {
        const HRESULT result = m_dialBox.TranslateKey(message);
        Trace("TranslateAcceleratorIO0", "End");
        return result;
    }
    Trace("TranslateAcceleratorIO1", "End");
    // Tells the browser that the key was not used here, so it can handle the key itself.
    return S_FALSE;
}

LRESULT CkiRoIECallControlToolbar::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        // A parent receives WM_DESTROY before its children are destroyed, so the edit control
        // still exists and can be given back its own window procedure.
        m_dialEdit.Restore();
        // Once the window goes (the band's CloseDW), the server's events have nothing left to act on.
        LetEventsIn(nullptr);
    }
    return CLibraryToolbar::DefWindowProc(message, wParam, lParam);
}
