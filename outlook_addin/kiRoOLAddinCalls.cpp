// CkiRoOLAddin's call-control bar: the add-in's list of the line's current calls, mirrored by the
// lines drop-down; which call button is usable in which call state; what each button asks of the
// server; and the server's call events that change the list.
//
// The drop-down's items are numbered from 1. While it is enabled, item k shows the call at
// position k-1 of the list; while it is disabled its first item is the placeholder "Call Lines".
// The server owns the selected line: a pick is sent to it, and every client selects the line when
// the server reports it.
//
// While a handler waits for the server (a cross-process call), the server's next event may run on
// this thread and change the list. So a handler holds its calls by shared pointer and finds a
// call's position again after such a wait; the buttons' rules asked for during their own run are
// run again once they are done.

#include "outlook_addin/kiRoOLAddin.h"

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTrace.h"

#include "clients/ServerArrays.h"
#include "core/ResourceLoader.h"

#include "platform/com/Variant.h"
#include "platform/win/Bstr.h"
#include "platform/win/TextConversion.h"

#include <algorithm>

namespace {

constexpr UINT kTransferText = 10095;
constexpr UINT kVoiceMailTransferText = 10098;
constexpr UINT kDialVoiceMailText = 10101;
constexpr int kToText = 10114;
constexpr UINT kVoiceMailFace = 258;
constexpr UINT kVoiceMailNormalFace = 183;
// From this Outlook version on a rewritten item is removed and inserted again.
constexpr int kReinsertingVersion = 14;

// The call states the rules go by.
bool IsConnected(ESPCallState state)
{
    return state == keSPCSActive || state == keSPCSHeld || state == keSPCSRemoteHeld ||
           state == keSPCSRemoteAlerting;
}
bool IsConferenceable(ESPCallState state) { return state == keSPCSAlerting || IsConnected(state); }
bool IsLive(ESPCallState state) { return IsConferenceable(state) || state == keSPCSLocalAlerting; }
// Alerting, active, held or remotely held: a call voice mail can take.
bool CanGoToVoiceMail(ESPCallState state) { return state >= keSPCSAlerting && state <= keSPCSRemoteHeld; }

// What the server's id is sent as.
_bstr_t Bstr(const std::string &text) { return _bstr_t(Utf8ToBstr(text), false); }

std::string Narrow(const _bstr_t &text) { return BstrToUtf8(static_cast<OLECHAR *>(text)); }

VARIANT Position(LONG index)
{
    VARIANT position;
    VariantInit(&position);
    position.vt = VT_I4;
    position.lVal = index;
    return position;
}

void Check(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

// The buttons' tags, as the bar's construction sets them.
enum class EAction { Answer, Hold, VoiceMailTransfer, Transfer, Conference, End };
const std::pair<const char *, EAction> kActionTags[] = {
    {"kiRo Call Control : ANSWER", EAction::Answer},
    {"kiRo Call Control : HOLD", EAction::Hold},
    {"kiRo Call Control : VM TRANSFER", EAction::VoiceMailTransfer},
    {"kiRo Call Control : TRANSFER", EAction::Transfer},
    {"kiRo Call Control : CONFERENCE", EAction::Conference},
    {"kiRo Call Control : END", EAction::End},
};

} // namespace

// --- The list and the drop-down ------------------------------------------------------------

_bstr_t CkiRoOLAddin::GetCallDisplayText(const CCall *call) const
{
    if (!call)
        return _bstr_t();
    std::u16string text = call->m_strName.empty() ? Utf8ToUtf16(call->m_strNumber) : call->m_strName;
    text += u" [";
    if (call->m_bInConference)
        text += std::u16string(BstrView(m_bstrConference)) + u" ";
    const bool known = call->m_eState >= 0 && call->m_eState < static_cast<LONG>(m_bstrStateNames.size());
    text += known ? std::u16string(BstrView(m_bstrStateNames[call->m_eState])) : u"Unknown";
    text += u"]";
    return _bstr_t(text.c_str());
}

bool CkiRoOLAddin::IsPlaceholder(const _bstr_t &item) const
{
    return VarBstrCmp(item, m_bstrNoCalls, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ;
}

std::optional<std::size_t> CkiRoOLAddin::FindCall(const std::string &callId) const
{
    const auto found = std::find_if(m_callList.begin(), m_callList.end(),
                                    [&](const CallPtr &call) { return call->m_strCallId == callId; });
    if (found == m_callList.end())
        return std::nullopt;
    return static_cast<std::size_t>(found - m_callList.begin());
}

bool CkiRoOLAddin::IsCallInList(const std::string &callId) const { return FindCall(callId).has_value(); }

std::string CkiRoOLAddin::GetCallNameById(const std::string &callId) const
{
    const std::optional<std::size_t> position = FindCall(callId);
    return position ? Utf16ToUtf8(m_callList[*position]->GetDisplayName()) : std::string();
}

void CkiRoOLAddin::UpdateLinesBox(bool enable, LONG index)
{
    _CommandBarComboBox *box = m_spLinesCombo;
    if (!box)
        return;
    if (!enable) {
        if (box->GetEnabled()) {
            const bool placeholderFirst = box->GetListCount() > 0 && IsPlaceholder(box->GetList(1));
            VARIANT first = Position(1);
            if (!placeholderFirst && SUCCEEDED(box->AddItem(m_bstrNoCalls, first)))
                box->PutListIndex(1);
        }
        box->PutEnabled(false);
        return;
    }

    box->PutEnabled(true);
    if (box->GetListCount() == 0)
        return;
    // Without the placeholder the items are the calls, one place further up.
    if (IsPlaceholder(box->GetList(1)) && SUCCEEDED(box->RemoveItem(1)) && index >= 1)
        --index;
    const LONG count = box->GetListCount();
    if (index > 0 && count >= index) {
        box->PutListIndex(index);
        return;
    }
    if (count == 0)
        return;
    // The server's selected line, or the first.
    LONG selected = 1;
    if (m_bstrSelectedCallId.length())
        if (const std::optional<std::size_t> position = FindCall(Narrow(m_bstrSelectedCallId)))
            selected = static_cast<LONG>(*position) + 1;
    box->PutListIndex(selected <= count ? selected : 1);
}

int CkiRoOLAddin::UpdateConferenceFlags()
{
    SAFEARRAY *array = nullptr;
    if (AskServer(&IQXTBProxy2::GetConferenceCallsIDs, &array) != S_OK) {
        SafeArrayDestroy(array);
        return 0;
    }
    // No array is no conference; an array of anything but texts is taken as a failed answer.
    if (array && !IsStringArray(array)) {
        TraceInfo("UpdateConferenceFlags", "The server's conference ids are no texts");
        SafeArrayDestroy(array);
        return 0;
    }
    const std::vector<std::string> ids = ServerStrings(array);
    SafeArrayDestroy(array);

    for (const CallPtr &call : m_callList)
        call->m_bInConference = false;
    for (const std::string &id : ids)
        if (const std::optional<std::size_t> position = FindCall(id))
            m_callList[*position]->m_bInConference = true;

    for (std::size_t position = 0; position < m_callList.size(); ++position) {
        const LONG item = static_cast<LONG>(position) + 1;
        BSTR shown = nullptr;
        if (FAILED(m_spLinesCombo->get_List(item, &shown))) {
            SysFreeString(shown);
            continue;
        }
        const _bstr_t text = GetCallDisplayText(m_callList[position].get());
        if (BstrView(shown) != BstrView(text))
            m_spLinesCombo->put_List(item, text);
        SysFreeString(shown);
    }
    return static_cast<int>(ids.size());
}

CkiRoOLAddin::CallPtr CkiRoOLAddin::GetSelectedCall()
{
    TraceBegin("GetSelectedCall");
    if (!m_spLinesCombo || !m_spLinesCombo->GetEnabled()) {
        TraceEnd("GetSelectedCall0");
        return nullptr;
    }
    LONG index = m_spLinesCombo->GetListIndex();
    if (index < 1) {
        TraceEnd("GetSelectedCall1");
        return nullptr;
    }
    if (IsPlaceholder(m_spLinesCombo->GetList(index))) {
        TraceEnd("GetSelectedCall2");
        return nullptr;
    }
    if (IsPlaceholder(m_spLinesCombo->GetList(1)))
        --index;
    if (index < 1 || static_cast<std::size_t>(index) > m_callList.size()) {
        TraceEnd("GetSelectedCall3");
        return nullptr;
    }
    TraceEnd("GetSelectedCall");
    return m_callList[index - 1];
}

std::string CkiRoOLAddin::GetActiveCallId(LONG position)
{
    BSTR id = nullptr;
    AskServer(&IQXTBProxy2::GetActiveCallHistory, position, &id);
    const std::string text = BstrToUtf8(id);
    SysFreeString(id);
    return text;
}

// Among three or more calls, the call `call` is transferred to: the most recently active call when
// that is another call, else the one active before it while it is still listed; "" for none.
std::string CkiRoOLAddin::TransferPartnerOf(const CCall &call)
{
    const std::string id = call.m_strCallId;
    const std::string mostRecent = GetActiveCallId(0);
    if (!mostRecent.empty() && id != mostRecent)
        return mostRecent;
    if (id == mostRecent) {
        const std::string before = GetActiveCallId(1);
        if (IsCallInList(before))
            return before;
    }
    return std::string();
}

void CkiRoOLAddin::FillLinesCombo()
{
    m_callList.clear();
    Check(m_spLinesCombo->Clear());
    BSTR selected = nullptr;
    AskServer(&IQXTBProxy2::LinesBoxGetSel, &selected);
    m_bstrSelectedCallId = _bstr_t(selected, false);

    SAFEARRAY *array = nullptr;
    std::vector<CallPtr> calls;
    if (AskServer(&IQXTBProxy2::GetCurrentCalls, &array) == S_OK)
        ReadServerRecords<SCallInfo>(array, GUID_SCallInfo, [&](const SCallInfo &record) {
            calls.push_back(std::make_shared<CCall>(record.bstrCallID, record.eCallState, record.bstrName,
                                                    record.bstrPhoneNumber, record.vbCanAnswer, record.vbCanHold,
                                                    record.vbCanUnhold));
        });
    SafeArrayDestroy(array);

    for (const CallPtr &call : calls) {
        m_callList.push_back(call);
        try {
            m_spLinesCombo->AddItem(GetCallDisplayText(call.get()));
        } catch (const _com_error &error) {
            m_callList.pop_back();
            LogComError("AddToolbarButtons", error);
            return;
        }
        UpdateLinesBox(true, -1);
    }
}

void CkiRoOLAddin::ForgetAllCalls()
{
    if (m_callList.empty())
        return;
    m_callList.clear();
    if (!m_spLinesCombo)
        return;
    m_spLinesCombo->PutListIndex(0);
    Check(m_spLinesCombo->Clear());
}

// --- The buttons' rules --------------------------------------------------------------------

void CkiRoOLAddin::EnableCallControlControls(bool focus)
{
    if (!m_spLinesCombo)
        return;
    if (m_bEnablingControls) {
        m_bEnableAgain = true;
        m_bEnableFocus = focus;
        return;
    }
    m_bEnablingControls = true;
    try {
        do {
            m_bEnableAgain = false;
            ApplyEnablingRules(focus);
            focus = m_bEnableFocus;
        } while (m_bEnableAgain);
    } catch (const _com_error &error) {
        LogComError("EnableCallControlControls", error);
    }
    m_bEnablingControls = false;
}

// Outlook redraws a bar when one of its controls is shown again, which shows that control even
// when it was hidden: the redraw goes through `preferred` while it is shown, else through another
// shown control of the bar, so that a control the server's features hide stays hidden.
void CkiRoOLAddin::RedrawCallControlBar(CommandBarControl *preferred, bool focus)
{
    CommandBarControl *const candidates[] = {preferred,          m_spAnswerButton,     m_spHoldButton,
                                             m_spVMTransferButton, m_spTransferButton, m_spConferenceButton,
                                             m_spEndButton,      m_spLinesCombo};
    for (CommandBarControl *control : candidates)
        if (control && control->GetVisible()) {
            UpdateToolbars(control, focus);
            return;
        }
}

void CkiRoOLAddin::SetVoiceMailTooltip(UINT text)
{
    m_spVMTransferButton->PutTooltipText(_bstr_t(LoadLocalizedString(text), false));
}

void CkiRoOLAddin::ApplyEnablingRules(bool focus)
{
    TraceBegin("EnableCallControlControls");
    if (m_eSessionState != SP_LOGGED_IN) {
        m_spAnswerButton->PutEnabled(false);
        m_spHoldButton->PutEnabled(false);
        m_spVMTransferButton->PutEnabled(false);
        SetVoiceMailTooltip(kVoiceMailTransferText);
        m_spTransferButton->PutEnabled(false);
        m_spEndButton->PutEnabled(false);
        m_spConferenceButton->PutEnabled(false);
        UpdateLinesBox(false, -1);
    } else {
        ApplyLoggedInRules();
    }
    SetTransferTooltip();
    RedrawCallControlBar(m_spAnswerButton, focus);
    TraceEnd("EnableCallControlControls");
}

bool CkiRoOLAddin::ConferenceAllowed(int conferenceCalls) const
{
    const auto conferenceable = [](const CallPtr &call) { return IsConferenceable(call->m_eState); };
    if ((!m_bNWayActive && !m_bThreeWayActive) || m_callList.size() < 2)
        return false;
    if (m_bNWayActive)
        return std::all_of(m_callList.begin(), m_callList.end(), conferenceable);
    return m_callList.size() == 2 && conferenceCalls != 2 &&
           std::all_of(m_callList.begin(), m_callList.end(), conferenceable);
}

bool CkiRoOLAddin::TwoConnectedCalls() const
{
    return m_callList.size() == 2 && IsConnected(m_callList[0]->m_eState) && IsConnected(m_callList[1]->m_eState);
}

void CkiRoOLAddin::ApplyLoggedInRules()
{
    UpdateLinesBox(!m_callList.empty(), -1);
    const int conferenceCalls = UpdateConferenceFlags();
    if (IsFeatureAvailable(keSPFAOLConference))
        m_spConferenceButton->PutEnabled(ConferenceAllowed(conferenceCalls));
    m_spTransferButton->PutEnabled(TwoConnectedCalls());

    const CallPtr selected = GetSelectedCall();
    if (!selected) {
        m_spAnswerButton->PutEnabled(false);
        m_spHoldButton->PutEnabled(false);
        m_spVMTransferButton->PutEnabled(true);
        SetVoiceMailTooltip(kDialVoiceMailText);
        m_spTransferButton->PutEnabled(false);
        m_spEndButton->PutEnabled(false);
        return;
    }
    const CCall &call = *selected;
    const ESPCallState state = call.m_eState;
    const bool answerable = (state == keSPCSAlerting || state == keSPCSLocalAlerting) && !call.m_bInConference &&
                            call.m_bCanAnswer;
    m_spAnswerButton->PutEnabled(answerable || (state == keSPCSHeld && call.m_bCanUnhold));
    m_spHoldButton->PutEnabled((state == keSPCSActive || state == keSPCSRemoteHeld) && call.m_bCanHold);
    m_spVMTransferButton->PutEnabled(CanGoToVoiceMail(state) && !call.m_bInConference);
    SetVoiceMailTooltip(kVoiceMailTransferText);
    if (!m_spTransferButton->GetEnabled() && m_callList.size() > 2)
        m_spTransferButton->PutEnabled(IsConnected(state) && !TransferPartnerOf(call).empty());
    m_spEndButton->PutEnabled(IsLive(state));
}

void CkiRoOLAddin::SetTransferTooltip()
{
    if (!IsOutlookUIAvailable())
        return;
    std::string tooltip = Narrow(_bstr_t(LoadLocalizedString(kTransferText), false));
    std::string from, to;
    if (m_spTransferButton->GetEnabled()) {
        if (m_callList.size() == 2) {
            if (TwoConnectedCalls()) {
                const std::size_t first = m_spLinesCombo->GetListIndex() == 1 ? 0 : 1;
                from = Utf16ToUtf8(m_callList[first]->GetDisplayName());
                to = Utf16ToUtf8(m_callList[1 - first]->GetDisplayName());
            }
        } else if (const CallPtr selected = GetSelectedCall()) {
            if (const std::string partner = TransferPartnerOf(*selected); !partner.empty()) {
                from = Utf16ToUtf8(selected->GetDisplayName());
                to = GetCallNameById(partner);
            }
        }
    }
    if (!from.empty()) {
        tooltip += " " + from;
        if (!to.empty())
            tooltip += " " + ResourceLoader::GetString(kToText) + " " + to;
    }
    m_spTransferButton->PutTooltipText(tooltip.c_str());
}

// --- The user's acts -----------------------------------------------------------------------

HRESULT CkiRoOLAddin::OnCCButtonClick(IDispatch *control, VARIANT_BOOL *)
{
    return RunHandler("OnCCButtonClick", [&]() -> std::string {
        if (!control)
            return "OnCCButtonClick0";
        const CComPtr<_CommandBarButton> button = Query<_CommandBarButton>(control);
        if (!button)
            return "OnCCButtonClick1";
        const std::string tag = Narrow(button->GetTag());
        SendCallAction(tag, GetSelectedCall());
        return "OnCCButtonClick2";
    });
}

void CkiRoOLAddin::SendCallAction(const std::string &tag, const CallPtr &selected)
{
    const auto tagged = std::find_if(std::begin(kActionTags), std::end(kActionTags),
                                     [&](const auto &row) { return tag == row.first; });
    if (tagged == std::end(kActionTags) || !m_spProxy)
        return;
    const EAction action = tagged->second;
    if (action == EAction::Transfer) {
        if (TwoConnectedCalls()) {
            const std::string first = m_callList[0]->m_strCallId, second = m_callList[1]->m_strCallId;
            AskServer(&IQXTBProxy2::XRefConsulted, Bstr(first), Bstr(second));
        } else if (m_callList.size() > 2 && selected) {
            if (const std::string partner = TransferPartnerOf(*selected); !partner.empty())
                AskServer(&IQXTBProxy2::XRefConsulted, Bstr(selected->m_strCallId), Bstr(partner));
        }
        return;
    }
    if (action == EAction::VoiceMailTransfer) {
        if (selected && CanGoToVoiceMail(selected->m_eState))
            AskServer(&IQXTBProxy2::TransferToVoiceMail, Bstr(selected->m_strCallId));
        else
            AskServer(&IQXTBProxy2::DialNumber, _bstr_t(""));
        return;
    }
    if (!selected)
        return;
    const _bstr_t id = Bstr(selected->m_strCallId);
    switch (action) {
    case EAction::Answer:
        if (selected->m_eState == keSPCSAlerting || selected->m_eState == keSPCSLocalAlerting)
            AskServer(&IQXTBProxy2::AnswerCall, id);
        else if (selected->m_eState == keSPCSHeld)
            AskServer(&IQXTBProxy2::UnholdCall, id);
        break;
    case EAction::Hold:
        AskServer(&IQXTBProxy2::HoldCall, id);
        break;
    case EAction::Conference:
        AskServer(&IQXTBProxy2::StartConference, id);
        RedrawCallControlBar(m_spConferenceButton, false);
        break;
    case EAction::End:
        AskServer(&IQXTBProxy2::EndCall, id);
        break;
    default:
        break;
    }
}

HRESULT CkiRoOLAddin::OnLinesChange(IDispatch *)
{
    return RunHandler("OnLinesChange", [&] {
        if (const CallPtr selected = GetSelectedCall())
            AskServer(&IQXTBProxy2::LinesBoxSetSel, Bstr(selected->m_strCallId));
        return std::string();
    });
}

// --- The server's call events --------------------------------------------------------------

HRESULT CkiRoOLAddin::OnTelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR phoneNumber, LONG)
{
    if (m_nAddinState == kQuitting)
        return S_OK;
    return RunHandler("OnTelephonyAddCall", [&]() -> std::string {
        if (!IsOutlookUIAvailable())
            return "OnTelephonyAddCall3";
        CallPtr call;
        try {
            call = std::make_shared<CCall>(callId, state, name, phoneNumber);
            m_callList.push_back(call);
        } catch (const std::bad_alloc &) {
            return "OnTelephonyAddCall0";
        }
        try {
            m_spLinesCombo->AddItem(GetCallDisplayText(call.get()));
        } catch (const _com_error &error) {
            // The drop-down refused it: the list takes it back, so both stay in step.
            LogComError("OnTelephonyAddCall", error);
            m_callList.pop_back();
            return "OnTelephonyAddCall1";
        }
        if (state == keSPCSRemoteAlerting)
            AskServer(&IQXTBProxy2::LinesBoxSetSel, Bstr(call->m_strCallId));
        m_bRefreshPending = true;
        return std::string();
    });
}

// Item `position` (from 1) shows `text`; on failure the item keeps its old text, except when a
// reinsertion fails after its removal: then its call leaves the list too.
bool CkiRoOLAddin::RewriteLinesItem(std::size_t position, const _bstr_t &text)
{
    const LONG item = static_cast<LONG>(position);
    if (m_nOutlookVersion < kReinsertingVersion)
        return SUCCEEDED(m_spLinesCombo->put_List(item, text));
    if (FAILED(m_spLinesCombo->RemoveItem(item)))
        return false;
    VARIANT at = Position(item);
    if (SUCCEEDED(m_spLinesCombo->AddItem(text, at)))
        return true;
    TraceInfo("OnTelephonyUpdateCall", "The drop-down lost the call's item: the call leaves the list");
    m_callList.erase(m_callList.begin() + static_cast<std::ptrdiff_t>(position - 1));
    return false;
}

HRESULT CkiRoOLAddin::OnTelephonyUpdateCall(BSTR callId, ESPCallState newState, BSTR newName, BSTR newPhoneNumber)
{
    if (m_nAddinState == kQuitting)
        return S_OK;
    return RunHandler("OnTelephonyUpdateCall", [&]() -> std::string {
        if (!IsOutlookUIAvailable())
            return "OnTelephonyUpdateCall3";
        const bool wasEnabled = m_spLinesCombo->GetEnabled();
        UpdateLinesBox(true, -1);
        const std::string id = BstrToUtf8(callId);
        const std::optional<std::size_t> position = FindCall(id);
        if (!position)
            return "OnTelephonyUpdateCall0";
        const CallPtr call = m_callList[*position];
        const ESPCallState oldState = call->m_eState;
        call->m_strName = std::u16string(BstrView(newName));
        call->m_strNumber = BstrToUtf8(newPhoneNumber);
        call->m_eState = newState;
        if (!RewriteLinesItem(*position + 1, GetCallDisplayText(call.get())))
            return "OnTelephonyUpdateCall1";

        const bool pickedUp = (oldState == keSPCSAlerting || oldState == keSPCSHeld ||
                               oldState == keSPCSRemoteAlerting) &&
                              newState == keSPCSActive;
        LONG item = 0;
        if (pickedUp) {
            AskServer(&IQXTBProxy2::LinesBoxSetSel, Bstr(id));
            // The server's events during that call may have moved it.
            if (const std::optional<std::size_t> now = FindCall(id))
                item = static_cast<LONG>(*now) + 1;
        }
        UpdateLinesBox(wasEnabled, item);
        EnableCallControlControls(true);
        m_bRefreshPending = true;
        return "OnTelephonyUpdateCall2";
    });
}

HRESULT CkiRoOLAddin::OnTelephonyRemoveCall(BSTR callId)
{
    if (m_nAddinState == kQuitting)
        return S_OK;
    return RunHandler("OnTelephonyRemoveCall", [&]() -> std::string {
        if (!IsOutlookUIAvailable())
            return "OnTelephonyRemoveCall2";
        const bool wasEnabled = m_spLinesCombo->GetEnabled();
        UpdateLinesBox(true, -1);
        if (const std::optional<std::size_t> position = FindCall(BstrToUtf8(callId))) {
            const LONG item = static_cast<LONG>(*position) + 1;
            if (m_spLinesCombo->GetListIndex() == item)
                m_spLinesCombo->PutListIndex(0);
            if (SUCCEEDED(m_spLinesCombo->RemoveItem(item)))
                m_callList.erase(m_callList.begin() + static_cast<std::ptrdiff_t>(*position));
        }
        if (m_spLinesCombo->GetListIndex() != 0 || m_callList.empty()) {
            UpdateLinesBox(wasEnabled, -1);
            EnableCallControlControls(false);
            RedrawCallControlBar(m_spLinesCombo, false);
        } else {
            // The selected call went: the first call becomes every client's selected line, and
            // the server's selection event updates the bar.
            const std::string first = m_callList.front()->m_strCallId;
            AskServer(&IQXTBProxy2::LinesBoxSetSel, Bstr(first));
        }
        m_bRefreshPending = true;
        return "OnTelephonyRemoveCall0";
    });
}

HRESULT CkiRoOLAddin::OnTelephonyCallControlInfo(BSTR callId, bool canAnswer, bool canHold, bool canUnhold)
{
    if (m_nAddinState == kQuitting)
        return S_OK;
    return RunHandler("OnTelephonyCallControlInfo", [&] {
        if (const std::optional<std::size_t> position = FindCall(BstrToUtf8(callId))) {
            CCall &call = *m_callList[*position];
            call.m_bCanAnswer = canAnswer;
            call.m_bCanHold = canHold;
            call.m_bCanUnhold = canUnhold;
        }
        EnableCallControlControls(false);
        m_bRefreshPending = true;
        return std::string();
    });
}

HRESULT CkiRoOLAddin::OnTelephonyClearSwitchboard()
{
    if (m_nAddinState == kQuitting)
        return S_OK;
    return RunHandler("OnTelephonyClearSwitchboard", [&]() -> std::string {
        if (m_callList.empty()) {
            m_bRefreshPending = true;
            return std::string();
        }
        m_callList.clear();
        if (!IsOutlookUIAvailable())
            return "RemoveAllCalls2";
        const bool wasEnabled = m_spLinesCombo->GetEnabled();
        UpdateLinesBox(true, -1);
        m_spLinesCombo->PutListIndex(0);
        Check(m_spLinesCombo->Clear());
        EnableCallControlControls(false);
        RedrawCallControlBar(m_spLinesCombo, false);
        UpdateLinesBox(wasEnabled, -1);
        m_bRefreshPending = true;
        return std::string();
    });
}

HRESULT CkiRoOLAddin::OnTelephonyUpdateTransferTarget(BSTR) { return TraceEvent("OnTelephonyUpdateTransferTarget"); }

HRESULT CkiRoOLAddin::OnLinesBoxSelectionChange(BSTR callId)
{
    return RunHandler("OnLinesBoxSelectionChange", [&] {
        m_bstrSelectedCallId = _bstr_t(callId, true);
        EnableCallControlControls(false);
        m_bRefreshPending = true;
        return std::string();
    });
}

HRESULT CkiRoOLAddin::OnTelephonyUpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL voiceMailActive)
{
    return RunHandler("OnTelephonyUpdateVoiceMail", [&] {
        if (!m_spVMTransferButton)
            return std::string();
        if (m_eSessionState != SP_LOGGED_IN) {
            m_spVMTransferButton->PutEnabled(false);
            return std::string();
        }
        if (!IsFeatureAvailable(keSPFAOLVoiceMail))
            return std::string();
        m_spVMTransferButton->PutEnabled(voiceMailActive == VARIANT_TRUE);
        m_faces->UpdateButtonIcon(m_spVMTransferButton,
                                  hasVoiceMail == VARIANT_TRUE ? kVoiceMailFace : kVoiceMailNormalFace);
        m_bRefreshPending = true;
        return std::string();
    });
}
