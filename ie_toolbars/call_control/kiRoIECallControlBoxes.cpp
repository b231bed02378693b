// The call-control toolbar's boxes: the dial box (its hint, recent numbers and dialling) and the
// lines box (the line's calls and the server's selection).
#include "ie_toolbars/call_control/kiRoIECallControlToolbar.h"

#include "clients/ServerArrays.h"

#include "platform/com/SafeArray.h"
#include "platform/com/ComBSTR.h"

namespace {

// The text without blanks at either end.
std::string Trimmed(const std::string &text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // For " 555 1 " first is 1 and the last non-blank is at 5, so 5 - 1 + 1 = 5 characters remain:
    // "555 1". The return above keeps npos out of this sum.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

void CkiRoIECallControlToolbar::MakeDialBox()
{
    const bool visible = IsFeatureVisible(keSPFAIECCDialNumber);
    const RECT rect = visible ? PlaceOver(kDialPlaceholder) : RECT{};
    m_dialBox.SetOwner(this);
    m_dialBox.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_AUTOHSCROLL, rect, this, kDialBoxId);
    // The window is created even when the feature is hidden, so a window handle alone does not
    // prove the box is in use; the dial methods below test IsFeatureVisible too.
    if (!visible) {
        m_dialBox.ShowWindow(SW_HIDE);
        return;
    }
    m_dialBox.SetHintText(String(108));
    m_dialBox.SetWindowText(m_dialBox.HintText());
    m_dialBox.SetFont(&m_boxFont);
    SetButtonText(kDialPlaceholder, m_dialBox.HintText());
    m_dialWidth = static_cast<WORD>(rect.right - rect.left);
    SetButtonWidth(kDialPlaceholder, m_dialWidth);
}

void CkiRoIECallControlToolbar::MakeLinesBox()
{
    const bool visible = IsFeatureVisible(keSPFAIECallLines);
    const RECT rect = visible ? PlaceOver(kLinesPlaceholder) : RECT{};
    m_linesBox.Create(WS_CHILD | WS_VISIBLE | WS_HSCROLL | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL, rect, this,
                      kLinesBoxId);
    m_linesBox.SetFont(&m_boxFont);
    m_linesBox.SetPlaceholderText(String(121));
    // State 0 takes string 122, state 3 string 125: the strings must stay consecutive and in the
    // order of the states.
    for (int state = 0; state < CLinesComboBox::kStateCount; ++state)
        m_linesBox.SetStateText(state, String(122 + static_cast<UINT>(state)));
    m_linesBox.SetConferenceText(String(131));
    m_linesBox.ShowWindow(SW_SHOW);
    // Hidden only after its texts are set: GetCurrentCalls does not test the feature and fills
    // this box even while it is hidden.
    if (!visible) {
        HideButton(kLinesPlaceholder);
        m_linesBox.ShowWindow(SW_HIDE);
    }
}

void CkiRoIECallControlToolbar::OnDialNumberEntered(int controlId) { OnSelchangeDialText(controlId); }

void CkiRoIECallControlToolbar::OnSelchangeDialText(int controlId)
{
    Trace("OnSelchangeDialText", "Begin");
    if (controlId != static_cast<int>(kDialBoxId) || !IsFeatureVisible(keSPFAIECCDialNumber)) {
        // The digit in the closing trace names the exit: 0 for another control or a hidden
        // feature, 1 for the untouched hint, 2 for the full path, dialled or not.
        Trace("OnSelchangeDialText0", "End");
        return;
    }
    const std::string text = m_dialBox.GetWindowText();
    if (text == m_dialBox.HintText()) {
        Trace("OnSelchangeDialText1", "End");
        return;
    }
    // The number goes whole, without the blanks around it, before the box shows its hint again.
    const std::string number = Trimmed(text);
    // Text of blanks alone trims to nothing and is not dialled, yet the box is still reset below,
    // as it is without a proxy.
    if (!number.empty() && m_proxy) {
        CComBSTR dialled(number.c_str());
        m_proxy->DialNumber(dialled);
    }
    // With the hint back in the box, a further notification stops at the hint test instead of
    // dialling again.
    ResetDialBox();
    Trace("OnSelchangeDialText2", "End");
}

void CkiRoIECallControlToolbar::ResetDialBox()
{
    Trace("ResetDialBox", "Begin");
    if (m_dialBox.GetSafeHwnd() && IsFeatureVisible(keSPFAIECCDialNumber)) {
        const std::string &hint = m_dialBox.HintText();
        if (m_dialBox.GetWindowText() != hint)
            m_dialBox.SetWindowText(hint);
        if (CWnd *edit = m_dialBox.GetEditCtrl()) {
            DWORD start = 0, end = 0;
            edit->SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            // Selecting the whole hint lets the next typed character replace it. A 12-character
            // hint already selected reads 0 and 12 and is left alone; a caret at its end reads 12
            // and 12, so the hint is selected anew.
            if (start != 0 || end != hint.size()) {
                edit->SendMessage(EM_SETSEL, 0, -1);
                edit->SendMessage(EM_SCROLLCARET);
            }
        }
    }
    Trace("ResetDialBox", "End");
}

void CkiRoIECallControlToolbar::SetupRecentDialList()
{
    Trace("SetupRecentDialList", "Begin");
    if (!m_proxy || !m_dialBox.GetSafeHwnd() || !IsFeatureVisible(keSPFAIECCDialNumber)) {
        Trace("SetupRecentDialList0", "End");
        return;
    }
    SAFEARRAY *list = nullptr;
    // A result other than S_OK, S_FALSE included, empties the list, so no numbers from an earlier
    // fill stay.
    if (m_proxy->GetDialMRUList(&list) == S_OK)
        FillRecentBox(m_dialBox, list);
    else
        m_dialBox.ResetContent();
    // This array was handed to the caller, unlike the one in OnRefreshDialMRU, so it is destroyed
    // here once the box is filled.
    SafeArrayDestroy(list);
    Trace("SetupRecentDialList1", "End");
}

HRESULT CkiRoIECallControlToolbar::OnRefreshDialMRU(SAFEARRAY *dialHistory)
{
    Trace("OnRefreshDialMRU", "Begin");
    // The array is the event's: read, never freed.
    if (!m_dialBox.GetSafeHwnd() || !IsFeatureVisible(keSPFAIECCDialNumber)) {
        Trace("OnRefreshDialMRU0", "End");
        return S_OK;
    }
    FillRecentBox(m_dialBox, dialHistory);
    Trace("OnRefreshDialMRU1", "End");
    return S_OK;
}

void CkiRoIECallControlToolbar::GetCurrentCalls()
{
    Trace("GetCurrentCalls", "Begin");
    if (!m_linesBox.GetSafeHwnd() || !m_proxy) {
        Trace("GetCurrentCalls0", "End");
        return;
    }
    // Cleared before the server is asked, so a failed call leaves the box without calls rather
    // than with outdated ones.
    m_linesBox.ClearCalls();
    SAFEARRAY *calls = nullptr;
    if (m_proxy->GetCurrentCalls(&calls) == S_OK)
        for (const SServerCall &call : ServerCalls(calls))
            m_linesBox.AddCall(call.id, call.state, call.name, call.number, call.canAnswer, call.canHold,
                               call.canUnhold);
    SafeArrayDestroy(calls);
    Trace("GetCurrentCalls1", "End");
}

void CkiRoIECallControlToolbar::OnSelchangeLines()
{
    Trace("OnSelchangeLines", "Begin");
    // The server keeps the selection and tells every toolbar, this one too, which call it is.
    CLineEntry selected;
    // Without a selected call nothing is sent, and the server's selection stays as it was.
    if (m_proxy && m_linesBox.GetSelectedCall(selected)) {
        CComBSTR id(selected.m_callId.c_str());
        m_proxy->LinesBoxSetSel(id);
    }
    Trace("OnSelchangeLines", "End");
}
