// The call-control toolbar's server events and the rules that enable its buttons. The rules keep
// no state of their own: each run derives the buttons from the session state, the three-way and
// n-way services, the lines box and the server's conference and active-call history.
#include "ie_toolbars/call_control/kiRoIECallControlToolbar.h"

#include "clients/ServerArrays.h"

#include "platform/com/SafeArray.h"
#include "platform/com/ComBSTR.h"

#include <initializer_list>

namespace {

bool In(ESPCallState state, std::initializer_list<ESPCallState> set)
{
    for (ESPCallState each : set)
        if (state == each)
            return true;
    return false;
}

// The state sets differ by single states: Transferable is this set without keSPCSAlerting,
// VoiceMailTransferable is this set without keSPCSRemoteAlerting, and Endable is this set with
// keSPCSLocalAlerting added. A call in keSPCSLocalAlerting can therefore be ended, but not
// conferenced, transferred or sent to voice mail.
bool Conferencable(const CLineEntry &call)
{
    return In(call.m_state, {keSPCSAlerting, keSPCSActive, keSPCSHeld, keSPCSRemoteHeld, keSPCSRemoteAlerting});
}

bool Transferable(const CLineEntry &call)
{
    return In(call.m_state, {keSPCSActive, keSPCSHeld, keSPCSRemoteHeld, keSPCSRemoteAlerting});
}

bool VoiceMailTransferable(const CLineEntry &call)
{
    return In(call.m_state, {keSPCSAlerting, keSPCSActive, keSPCSHeld, keSPCSRemoteHeld});
}

bool Endable(const CLineEntry &call)
{
    return In(call.m_state, {keSPCSAlerting, keSPCSActive, keSPCSHeld, keSPCSRemoteHeld, keSPCSRemoteAlerting,
                             keSPCSLocalAlerting});
}

// Ids and numbers are handed on as UTF-8, the form GetActiveCallId returns, so call ids can be
// compared as plain strings; names go to the lines box as UTF-16.
std::string Text(BSTR text) { return BstrToUtf8(text); }
std::u16string Name(BSTR text) { return std::u16string(BstrView(text)); }

} // namespace

void CkiRoIECallControlToolbar::EnableUnder(ESPFeatureAvailability feature, UINT command, bool enable)
{
    if (IsFeatureVisible(feature))
        EnableButton(static_cast<int>(command), enable);
}

void CkiRoIECallControlToolbar::UpdateIconState()
{
    Trace("UpdateIconState", "Begin");
    // The dial box depends on the session state and not on the calls, so it is enabled here.
    // Events that change only the calls can go straight to EnableCallControlControls.
    if (m_dialBox.GetSafeHwnd() && IsFeatureVisible(keSPFAIECCDialNumber))
        m_dialBox.EnableWindow(m_sessionState == SP_LOGGED_IN);
    EnableCallControlControls();
    ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Trace("UpdateIconState", "End");
}

int CkiRoIECallControlToolbar::UpdateInConference()
{
    Trace("UpdateInConference", "Begin");
    const int count = MarkConferenceCalls(m_linesBox);
    Trace("UpdateInConference", "End");
    return count;
}

bool CkiRoIECallControlToolbar::CanTransferToVM(CLineEntry &entry)
{
    // The selection is read into a local first, so a false result leaves the caller's entry as it
    // was. False covers a lines box without a window, no selection, and a state such as
    // keSPCSRemoteAlerting.
    CLineEntry selected;
    if (!m_linesBox.GetSafeHwnd() || !m_linesBox.GetSelectedCall(selected) || !VoiceMailTransferable(selected))
        return false;
    entry = selected;
    return true;
}

// Order matters in here: the conference marks are set before calls are copied, the two-call
// transfer rule runs before the rule for more calls, and the transfer text follows the buttons
// because it reads the transfer button's resulting state.
void CkiRoIECallControlToolbar::EnableCallControlControls()
{
    Trace("EnableCallControlControls", "Begin");
    // Without the lines box there are no calls to judge, so the buttons keep the state they
    // already have.
    if (!m_linesBox.GetSafeHwnd()) {
        Trace("EnableCallControlControls0", "End");
        return;
    }
    if (m_sessionState != SP_LOGGED_IN) {
        EnableUnder(keSPFAIEAnswer, kAnswer, false);
        EnableUnder(keSPFAIEHold, kHold, false);
        EnableUnder(keSPFAIEVoiceMail, kVoiceMail, false);
        EnableUnder(keSPFAIETransfer, kTransfer, false);
        EnableUnder(keSPFAIEEndCall, kEndCall, false);
        EnableUnder(keSPFAIECCConference, kConference, false);
        m_linesBox.EnableWindow(FALSE);
        // Run on this path too, so that the names of two parties disappear from the transfer
        // button once it is disabled.
        SetTransferTooltip();
        Trace("EnableCallControlControls1", "End");
        return;
    }
    const int count = m_linesBox.GetCallCount();
    m_linesBox.EnableWindow(count > 0);
    // The marks have to be in the box before entries are copied out of it, since the
    // m_bInConference of the selected copy decides below about answering and voice mail.
    const int inConference = UpdateInConference();
    const auto callAt = [this](int index) {
        CLineEntry call;
        m_linesBox.GetCallAt(index, call);
        return call;
    };

    if (IsFeatureVisible(keSPFAIECCConference)) {
        bool conference = false;
        // The n-way service takes precedence and accepts two or more calls if each is
        // conferencable. With the three-way service alone there must be exactly two, and the
        // server must not already count two in conference. One active and two held calls thus
        // enable the button under n-way and leave it disabled under three-way.
        if ((m_threeWayCall || m_nWayCall) && count > 1) {
            if (m_nWayCall) {
                conference = true;
                for (int index = 0; index < count; ++index)
                    conference = conference && Conferencable(callAt(index));
            } else if (inConference != 2 && count == 2) {
                conference = Conferencable(callAt(0)) && Conferencable(callAt(1));
            }
        }
        EnableButton(kConference, conference);
    }
    // With two transferable calls the selection plays no part in enabling. For another count this
    // disables the button, so the rule for more than two calls below starts from a disabled
    // button.
    EnableUnder(keSPFAIETransfer, kTransfer,
                count == 2 && Transferable(callAt(0)) && Transferable(callAt(1)));

    CLineEntry selected;
    if (m_linesBox.GetSelectedCall(selected)) {
        // The answer button has two uses: it answers an alerting call and takes back a held one.
        // OnCommandReflect picks the proxy call by the same states, so a state added here needs a
        // case there.
        const bool answerable = (In(selected.m_state, {keSPCSAlerting, keSPCSLocalAlerting}) &&
                                 !selected.m_bInConference && selected.m_bCanAnswer) ||
                                (selected.m_state == keSPCSHeld && selected.m_bCanUnhold);
        EnableUnder(keSPFAIEAnswer, kAnswer, answerable);
        EnableUnder(keSPFAIEHold, kHold,
                    In(selected.m_state, {keSPCSActive, keSPCSRemoteHeld}) && selected.m_bCanHold);
        EnableUnder(keSPFAIEVoiceMail, kVoiceMail, VoiceMailTransferable(selected) && !selected.m_bInConference);
        if (IsFeatureVisible(keSPFAIETransfer) && !(GetState(kTransfer) & TBSTATE_ENABLED) && count > 2) {
            // With more than two calls, the other party comes from the active-call history. If it
            // gives A at position 0 and B at position 1, selecting a transferable C enables the
            // button, while selecting A enables it only if B is still in the lines box. An empty
            // position 0 leaves it disabled.
            const std::string first = GetActiveCallId(0);
            const std::string second = GetActiveCallId(1);
            bool transfer = false;
            if (Transferable(selected)) {
                if (!first.empty() && selected.m_callId != first)
                    transfer = true;
                else if (selected.m_callId == first)
                    transfer = m_linesBox.ContainsCall(second);
            }
            EnableButton(kTransfer, transfer);
        }
        EnableUnder(keSPFAIEEndCall, kEndCall, Endable(selected));
    } else {
        EnableUnder(keSPFAIEAnswer, kAnswer, false);
        EnableUnder(keSPFAIEHold, kHold, false);
        EnableUnder(keSPFAIETransfer, kTransfer, false);
        EnableUnder(keSPFAIEEndCall, kEndCall, false);
        // Voice mail stays enabled without a selection because OnCommandReflect then calls
        // DialNumber instead of transferring a call.
        EnableUnder(keSPFAIEVoiceMail, kVoiceMail, true);
        if (m_proxy)
            m_proxy->StopCustomTransferOperation();
    }
    SetTransferTooltip();
    if (IsFeatureVisible(keSPFAIECCDialNumber) && m_dialBox.GetSafeHwnd())
        ::SetWindowPos(m_dialBox.m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (IsFeatureVisible(keSPFAIECallLines))
        m_linesBox.ShowWindow(SW_SHOW);
    Trace("EnableCallControlControls", "End");
}

// When no pair is found the strings are left untouched. The caller passes them in empty and takes
// an empty first party to mean that no names are to be shown.
void CkiRoIECallControlToolbar::TransferParties(std::string &first, std::string &second)
{
    const int count = m_linesBox.GetCallCount();
    CLineEntry call0, call1;
    if (count == 2 && m_linesBox.GetCallAt(0, call0) && m_linesBox.GetCallAt(1, call1) && Transferable(call0) &&
        Transferable(call1)) {
        // The selected call is named first: with index 1 selected the order is call1, call0. A
        // result other than 0, no selection included, gives that same order.
        const bool firstSelected = m_linesBox.GetCurSel() == 0;
        first = (firstSelected ? call0 : call1).GetDisplayName();
        second = (firstSelected ? call1 : call0).GetDisplayName();
        return;
    }
    CLineEntry selected;
    if (!m_linesBox.GetSelectedCall(selected))
        return;
    const std::string active0 = GetActiveCallId(0);
    const std::string active1 = GetActiveCallId(1);
    if (active0.empty())
        return;
    // The partner is found as in EnableCallControlControls and TransferConsulted. The three have
    // to change together, or the text would name another call than the one the transfer uses.
    if (selected.m_callId != active0) {
        first = selected.GetDisplayName();
        second = m_linesBox.GetCallDisplayName(active0);
    } else if (m_linesBox.ContainsCall(active1)) {
        first = selected.GetDisplayName();
        second = m_linesBox.GetCallDisplayName(active1);
    }
}

void CkiRoIECallControlToolbar::SetTransferTooltip()
{
    Trace("SetTransferTooltip", "Begin");
    if (!IsFeatureVisible(keSPFAIETransfer)) {
        Trace("SetTransferTooltip0", "End");
        return;
    }
    // The text is built anew from the caption the button was added with, so names from an earlier
    // pair do not linger. For parties A and B it becomes string 116, A, string 134 and B,
    // separated by blanks.
    std::string text = String(116);
    if (GetState(kTransfer) & TBSTATE_ENABLED) {
        std::string first, second;
        TransferParties(first, second);
        if (!first.empty()) {
            text += " " + first;
            if (!second.empty())
                text += " " + String(134) + " " + second;
        }
    }
    SetButtonText(kTransfer, text);
    Trace("SetTransferTooltip1", "End");
}

HRESULT CkiRoIECallControlToolbar::OnSessionStateChanged(ESPSessionState state)
{
    Trace("OnSessionStateChanged", "Begin");
    // Until ConnectProxy has seen Connect succeed, a reported state is dropped and m_sessionState
    // keeps its value.
    if (!m_bConnected) {
        Trace("OnSessionStateChanged0", "End");
        return S_OK;
    }
    // Stored first, because UpdateIconState and the rules it runs read the member, not the
    // parameter.
    m_sessionState = state;
    UpdateIconState();
    Trace("OnSessionStateChanged1", "End");
    return S_OK;
}

HRESULT CkiRoIECallControlToolbar::OnTelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR number,
                                                      LONG)
{
    Trace("OnTelephonyAddCall", "Begin");
    // The call has to be in the box before the server is asked to select it: the selection comes
    // back through OnLinesBoxSelectionChange, which selects by id in the box and then runs the
    // enabling rules.
    m_linesBox.AddCall(Text(callId), state, Name(name), Text(number), false, false, false);
    // A call this line places is selected for every client.
    if (state == keSPCSRemoteAlerting && m_proxy)
        m_proxy->LinesBoxSetSel(callId);
    Trace("OnTelephonyAddCall", "End");
    return S_OK;
}

HRESULT CkiRoIECallControlToolbar::OnTelephonyUpdateCall(BSTR callId, ESPCallState state, BSTR name, BSTR number)
{
    Trace("OnTelephonyUpdateCall", "Begin");
    m_linesBox.UpdateCall(Text(callId), state, Name(name), Text(number));
    EnableCallControlControls();
    Trace("OnTelephonyUpdateCall", "End");
    return S_OK;
}

HRESULT CkiRoIECallControlToolbar::OnTelephonyRemoveCall(BSTR callId)
{
    Trace("OnTelephonyRemoveCall", "Begin");
    m_linesBox.RemoveCall(Text(callId));
    CLineEntry first, selected;
    // If calls remain but none is selected, the server is asked to select the first, and the rules
    // run when its selection event arrives. Otherwise, for instance with an empty box, no
    // selection is requested, so the rules run at once.
    if (m_linesBox.GetCallAt(0, first) && !m_linesBox.GetSelectedCall(selected) && m_proxy) {
        CComBSTR id(first.m_callId.c_str());
        m_proxy->LinesBoxSetSel(id);
    } else {
        EnableCallControlControls();
    }
    Trace("OnTelephonyRemoveCall", "End");
    return S_OK;
}

HRESULT CkiRoIECallControlToolbar::OnTelephonyCallControlInfo(BSTR callId, bool canAnswer, bool canHold,
                                                              bool canUnhold)
{
    Trace("OnTelephonyCallControlInfo", "Begin");
    m_linesBox.SetCallControlInfo(Text(callId), canAnswer, canHold, canUnhold);
    EnableCallControlControls();
    Trace("OnTelephonyCallControlInfo", "End");
    return S_OK;
}

HRESULT CkiRoIECallControlToolbar::OnTelephonyClearSwitchboard()
{
    Trace("OnTelephonyClearSwitchboard", "Begin");
    // With the box empty the rules take their branch without a selection: while logged in, voice
    // mail is the one call button left enabled.
    m_linesBox.ClearCalls();
    EnableCallControlControls();
    Trace("OnTelephonyClearSwitchboard", "End");
    return S_OK;
}

HRESULT CkiRoIECallControlToolbar::OnTelephonyUpdateTransferTarget(BSTR)
{
    Trace("OnTelephonyUpdateTransferTarget", "Begin");
    Trace("OnTelephonyUpdateTransferTarget", "End");
    return S_OK;
}

HRESULT CkiRoIECallControlToolbar::OnShowHTML(BSTR address)
{
    Trace("OnShowHTML", "Begin");
    Navigate(Text(address));
    Trace("OnShowHTML", "End");
    return S_OK;
}

HRESULT CkiRoIECallControlToolbar::OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state)
{
    Trace("OnServiceConfigChanged", "Begin");
    // State 1 turns a service on and another state turns it off; a different service changes
    // neither flag. EnableCallControlControls reads the flags on its next run.
    if (service == keSPMS3WayCall)
        m_threeWayCall = state == 1;
    else if (service == keSPMSNWayCall)
        m_nWayCall = state == 1;
    Trace("OnServiceConfigChanged", "End");
    return S_OK;
}

HRESULT CkiRoIECallControlToolbar::OnLinesBoxSelectionChange(BSTR callId)
{
    Trace("OnLinesBoxSelectionChange", "Begin");
    m_linesBox.SelectCall(Text(callId), false);
    // Has to follow the selection, since answer, hold, voice mail and end call are judged by the
    // selected call.
    EnableCallControlControls();
    Trace("OnLinesBoxSelectionChange", "End");
    return S_OK;
}

HRESULT CkiRoIECallControlToolbar::OnTelephonyUpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL voiceMailActive)
{
    if (m_sessionState != SP_LOGGED_IN) {
        EnableButton(kVoiceMail, FALSE);
        return S_OK;
    }
    // VARIANT_TRUE is -1, so another nonzero value such as 1 counts as false in both tests. The
    // next run of EnableCallControlControls sets the enabled state again from the selection but
    // does not touch the image.
    EnableButton(kVoiceMail, voiceMailActive == VARIANT_TRUE);
    SetButtonImage(kVoiceMail, hasVoiceMail == VARIANT_TRUE ? m_voiceMailWaitingImage : m_voiceMailImage);
    return S_OK;
}
