// The services toolbar's server events and the three rules that turn the reported states into
// button states: UpdateIconState (session-dependent buttons and boxes), EnableCallControlControls
// (the conference button) and UpdateInConference (the conference marks of the hidden lines box).
// The proxy calls the events on the window's thread in the order the server fired them.
#include "ie_toolbars/services/kiRoIEServicesToolbar.h"

#include "clients/ServerArrays.h"

#include "core/Folders.h"

#include "platform/com/SafeArray.h"
#include "platform/win/Bstr.h"

#include <algorithm>

namespace {

constexpr int kLoginButton = 2000;
constexpr int kOptionsButton = 1001;
constexpr int kServicesButton = 106;
constexpr int kConferenceButton = 2102;
constexpr int kAnywhereButton = 2018;
// ShowProfile writes the current profile's name on this button and fixes its width.
constexpr int kProfilePlaceholder = 2015;
constexpr UINT kEnabled = TBSTATE_ENABLED;
constexpr UINT kChecked = TBSTATE_CHECKED;

// The index of each log-in image in m_loginImages.
constexpr int kLoggedInImage = 0;
constexpr int kLoginErrorImage = 1;
constexpr int kLoggedOutImage = 2;

// The buttons of the services that only the server's services state enables.
struct SReadyButton {
    int command;
    ESPFeatureAvailability feature;
};
// Button 2100 is also in kServiceRows, so both UpdateIconState and a speed dial report set it, and
// the later of the two decides.
constexpr SReadyButton kReadyButtons[] = {
    {2100, keSPFAIESpeedDial},
    {2011, keSPFAIEPersonalDirectory},
    {2012, keSPFAIEGroupDirectory},
};

// What a service's report changes: a button gets the toggle state (on/off services) or only the
// enabled part; the call flags and the Anywhere row are handled by name.
enum class EServiceEffect { Toggle, Enable, ThreeWay, NWay, Anywhere, Nothing };

// The feature is an int so that -1 fits; OnServiceConfigChanged casts it to the enum only after
// ruling out negative values.
struct SServiceRow {
    ESPModifyServices service;
    int feature; // -1: none to test
    // The two call rows hold 0 here because their effects store a flag and touch no button.
    int command;
    EServiceEffect effect;
};
// A service needs a single row, since the lookup stops at the first match. A service without a row
// is ignored.
constexpr SServiceRow kServiceRows[] = {
    {keSPMSCFA, keSPFAIECallForwardingAlways, 2006, EServiceEffect::Toggle},
    {keSPMSCFB, keSPFAIECallForwardingBusy, 2009, EServiceEffect::Toggle},
    {keSPMSCFNA, keSPFAIECallForwardingNoAnswer, 2007, EServiceEffect::Toggle},
    {keSPMSDND, keSPFAIEDoNotDisturb, 2008, EServiceEffect::Toggle},
    {keSPMSCLIBD, keSPFAIECLIDDeliveryBlocking, 2004, EServiceEffect::Toggle},
    {keSPMSRemoteOffice, keSPFAIERemoteOffice, 10013, EServiceEffect::Toggle},
    {keSPMSSimRing, keSPFAIESimultaneousRinging, 2005, EServiceEffect::Toggle},
    {keSPMSCallHistory, keSPFAIECallHistory, 2010, EServiceEffect::Enable},
    {keSPMS3WayCall, -1, 0, EServiceEffect::ThreeWay},
    {keSPMSNWayCall, -1, 0, EServiceEffect::NWay},
    {keSPMSSpeedDial, keSPFAIESpeedDial, 2100, EServiceEffect::Enable},
    {keSPMSAnywhere, keSPFAIEAnywhere, kAnywhereButton, EServiceEffect::Anywhere},
};

// A call in any state not listed here keeps CanConference from allowing a conference.
bool IsConferencable(ESPCallState state)
{
    switch (state) {
    case keSPCSAlerting:
    case keSPCSActive:
    case keSPCSHeld:
    case keSPCSRemoteHeld:
    case keSPCSRemoteAlerting:
        return true;
    default:
        return false;
    }
}

} // namespace

// Replaces the whole state, so a bit missing from the new value is cleared. A negative current
// state means the toolbar has no such button, and an equal one needs no write.
void CkiRoIEServicesToolbar::SetStateIfChanged(int command, UINT state)
{
    const int current = GetState(command);
    if (current >= 0 && static_cast<UINT>(current) != state)
        SetState(command, state);
}

// Changes only the checked bit and keeps the others. An enabled button goes from 4 to 5 when
// checked and back to 4 when unchecked.
void CkiRoIEServicesToolbar::SetChecked(int command, bool checked)
{
    const int current = GetState(command);
    if (current < 0)
        return;
    SetState(command,
             checked ? (static_cast<UINT>(current) | kChecked) : (static_cast<UINT>(current) & ~kChecked));
}

HRESULT CkiRoIEServicesToolbar::OnOptionsDialogVisible(bool visible)
{
    return ShowDialogCheck("OnOptionsDialogVisible", kOptionsButton, visible);
}

HRESULT CkiRoIEServicesToolbar::OnServicesDialogVisible(bool visible)
{
    return ShowDialogCheck("OnServicesDialogVisible", kServicesButton, visible);
}

// The toolbar button shows as checked while its dialog is open. The operation name is passed in so
// the trace names the event that called.
HRESULT CkiRoIEServicesToolbar::ShowDialogCheck(const char *operation, int command, bool visible)
{
    Trace(operation, "Begin");
    if (GetSafeHwnd())
        SetChecked(command, visible);
    Trace(operation, "End");
    return S_OK;
}

HRESULT CkiRoIEServicesToolbar::OnSessionStateChanged(ESPSessionState state)
{
    Trace("OnSessionStateChanged", "Begin");
    // A repeated state stops here, so it causes no further full update request.
    if (!GetSafeHwnd() || state == m_sessionState) {
        Trace("OnSessionStateChanged", "End");
        return S_OK;
    }
    // The state is stored before the full update is asked for: a report that the window serves
    // while that request waits then sees the new state and asks no second time.
    m_sessionState = state;
    AskServer(&IQXTBProxy::RequestFullUpdate);
    switch (state) {
    case SP_NOT_LOGGED_IN:
        SetButtonImage(kLoginButton, m_loginImages[kLoggedOutImage]);
        // The locations belong to the session that ended. They are built again by an Anywhere
        // report that arrives while logged in.
        ClearAnywhereMenu();
        break;
    case SP_LOGGED_IN: {
        BSTR user = nullptr;
        // If the name cannot be had, only the profile folder is skipped; the log-in image below
        // still changes.
        if (m_proxy && SUCCEEDED(AskServer(&IQXTBProxy::GetUserName, &user)))
            CreateProfileFolder(BstrToUtf8(user));
        SysFreeString(user);
        SetButtonImage(kLoginButton, m_loginImages[kLoggedInImage]);
        break;
    }
    case SP_ATTEMPTING_LOGOUT:
        SetButtonImage(kLoginButton, m_loginImages[kLoggedOutImage]);
        break;
    case SP_LOG_IN_ERROR:
        SetButtonImage(kLoginButton, m_loginImages[kLoginErrorImage]);
        break;
    default: // attempting to log in or again: the image stays
        break;
    }
    // Runs after the switch for every new state, including those that keep the image, because the
    // buttons depend on the stored session state.
    UpdateIconState();
    Trace("OnSessionStateChanged", "End");
    return S_OK;
}

// Unlike the session event this has no test for a repeated state, so each report refreshes the
// buttons. Without a window the state is not stored.
HRESULT CkiRoIEServicesToolbar::OnServiceStateChanged(ESPSessionState state)
{
    Trace("OnServiceStateChanged", "Begin");
    if (GetSafeHwnd()) {
        m_servicesState = state;
        UpdateIconState();
    }
    Trace("OnServiceStateChanged", "End");
    return S_OK;
}

void CkiRoIEServicesToolbar::UpdateIconState()
{
    Trace("UpdateIconState", "Begin");
    if (!GetSafeHwnd()) {
        Trace("UpdateIconState0", "End");
        return;
    }
    // Both reports must say logged in. A session that is logged in while its services are not yet
    // ready leaves the service buttons and the boxes disabled.
    const bool ready = m_sessionState == SP_LOGGED_IN && m_servicesState == SP_LOGGED_IN;
    const UINT readyState = ready ? kEnabled : 0;
    // The button stays enabled while logged in; only a lost connection or a first log-in attempt
    // in progress disables it.
    SetState(kLoginButton, m_sessionState != SP_ATTEMPTING_LOGIN && m_bConnected ? kEnabled : 0);
    const int options = GetState(kOptionsButton);
    // Keeps the check that marks an open options dialog: a state of 1 becomes 5. Without a
    // connection, or without the button, the state written is 0, which drops the check too.
    SetState(kOptionsButton, m_bConnected && options >= 0 ? static_cast<UINT>(options) | kEnabled : 0);
    SetState(kServicesButton, readyState);
    for (const SReadyButton &button : kReadyButtons)
        if (IsFeatureVisible(button.feature))
            SetState(button.command, readyState);
    // A search box whose feature is hidden is disabled here, while the dial box below is left as
    // it is in that case.
    if (m_searchBox.GetSafeHwnd())
        m_searchBox.EnableWindow(IsFeatureVisible(keSPFAIESearch) && ready);
    if (m_dialBox.GetSafeHwnd() && IsFeatureVisible(keSPFAIESDialNumber))
        m_dialBox.EnableWindow(ready);
    // The conference button depends on the session state as well as on the calls, so it is judged
    // again here.
    EnableCallControlControls();
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    Trace("UpdateIconState1", "End");
}

HRESULT CkiRoIEServicesToolbar::OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state)
{
    Trace("OnServiceConfigChanged", "Begin");
    const auto row = std::find_if(std::begin(kServiceRows), std::end(kServiceRows),
                                  [service](const SServiceRow &each) { return each.service == service; });
    // The end test must come before the row is read, as an unknown service has no row to look at.
    if (GetSafeHwnd() && row != std::end(kServiceRows) &&
        (row->feature < 0 || IsFeatureVisible(static_cast<ESPFeatureAvailability>(row->feature)))) {
        // The conditions joined by && form the test of the ?: as a whole. An active service gives
        // a toggle of 4 | 1 = 5 when logged in and connected, and 1 when the connection is lost.
        const UINT enabled =
            state != keSPSSDisabled && m_sessionState == SP_LOGGED_IN && m_bConnected ? kEnabled : 0;
        // A service that is on shows checked even while its button is disabled.
        const UINT toggle = enabled | (state == keSPSSActive ? kChecked : 0);
        switch (row->effect) {
        case EServiceEffect::Toggle:
            SetStateIfChanged(row->command, toggle);
            break;
        case EServiceEffect::Enable:
            SetStateIfChanged(row->command, enabled);
            break;
        case EServiceEffect::ThreeWay:
            // Only the flag is stored here. CanConference reads it when EnableCallControlControls
            // next runs, after a call event or an update of the icons.
            m_threeWayCall = state == keSPSSActive;
            break;
        case EServiceEffect::NWay:
            m_nWayCall = state == keSPSSActive;
            break;
        case EServiceEffect::Anywhere:
            // Clearing comes first because BuildAnywhereMenu only appends; without it each report
            // would add the locations again. When not logged in the menu stays empty.
            ClearAnywhereMenu();
            if (m_sessionState == SP_LOGGED_IN)
                BuildAnywhereMenu();
            SetStateIfChanged(row->command, enabled);
            break;
        case EServiceEffect::Nothing:
            break;
        }
    }
    Trace("OnServiceConfigChanged", "End");
    return S_OK;
}

HRESULT CkiRoIEServicesToolbar::OnTarvexConfigChanged(ESPServiceState state, LONG profile)
{
    Trace("OnTarvexConfigChanged", "Begin");
    // A profile number the toolbar does not know changes nothing.
    if (profile >= 0 && profile < kProfileCount && GetSafeHwnd() && IsFeatureVisible(keSPFAIETarvexExpress)) {
        const std::string name = ProfileName(static_cast<int>(profile));
        if (m_profileBox.GetSafeHwnd()) {
            // The -1 makes the search start at the top of the list.
            m_profileBox.SelectString(-1, name);
            m_profileBox.EnableWindow(state != keSPSSDisabled);
        }
        // Outside the test for the box, so the button's text follows the server even when there is
        // no profile box.
        ShowProfile(name);
    }
    Trace("OnTarvexConfigChanged", "End");
    return S_OK;
}

// The width is set after the text, so the button ends up at m_profileWidth whatever the length of
// the name.
void CkiRoIEServicesToolbar::ShowProfile(const std::string &name)
{
    SetButtonText(kProfilePlaceholder, name);
    SetButtonWidth(kProfilePlaceholder, m_profileWidth);
}

// The id and the number are kept as UTF-8 and the name as UTF-16. The last argument is not used.
HRESULT CkiRoIEServicesToolbar::OnTelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR number,
                                                   LONG)
{
    Trace("OnTelephonyAddCall", "Begin");
    // The lines box keeps its calls in its window: without one there is nothing to keep, and an
    // entry handed to it would never be freed.
    if (m_linesBox.GetSafeHwnd())
        m_linesBox.AddCall(BstrToUtf8(callId), state, std::u16string(BstrView(name)), BstrToUtf8(number),
                           false, false, false);
    // Each call event ends with this step, since adding, changing or removing a call can change
    // the count or the states that the conference button depends on.
    EnableCallControlControls();
    Trace("OnTelephonyAddCall", "End");
    return S_OK;
}

HRESULT CkiRoIEServicesToolbar::OnTelephonyUpdateCall(BSTR callId, ESPCallState state, BSTR name, BSTR number)
{
    Trace("OnTelephonyUpdateCall", "Begin");
    if (m_linesBox.GetSafeHwnd())
        m_linesBox.UpdateCall(BstrToUtf8(callId), state, std::u16string(BstrView(name)), BstrToUtf8(number));
    EnableCallControlControls();
    Trace("OnTelephonyUpdateCall", "End");
    return S_OK;
}

HRESULT CkiRoIEServicesToolbar::OnTelephonyRemoveCall(BSTR callId)
{
    Trace("OnTelephonyRemoveCall", "Begin");
    if (m_linesBox.GetSafeHwnd())
        m_linesBox.RemoveCall(BstrToUtf8(callId));
    EnableCallControlControls();
    Trace("OnTelephonyRemoveCall", "End");
    return S_OK;
}

HRESULT CkiRoIEServicesToolbar::OnTelephonyCallControlInfo(BSTR callId, bool canAnswer, bool canHold,
                                                           bool canUnhold)
{
    Trace("OnTelephonyCallControlInfo", "Begin");
    // The call is found by its id, in the same UTF-8 form that OnTelephonyAddCall gave the box.
    if (m_linesBox.GetSafeHwnd())
        m_linesBox.SetCallControlInfo(BstrToUtf8(callId), canAnswer, canHold, canUnhold);
    EnableCallControlControls();
    Trace("OnTelephonyCallControlInfo", "End");
    return S_OK;
}

HRESULT CkiRoIEServicesToolbar::OnTelephonyClearSwitchboard()
{
    Trace("OnTelephonyClearSwitchboard", "Begin");
    if (m_linesBox.GetSafeHwnd())
        m_linesBox.ClearCalls();
    EnableCallControlControls();
    Trace("OnTelephonyClearSwitchboard", "End");
    return S_OK;
}

void CkiRoIEServicesToolbar::EnableCallControlControls()
{
    Trace("EnableCallControlControls", "Begin");
    // Without the window there is no button to judge and no reason to ask the server.
    if (GetSafeHwnd()) {
        // Outside a session the button is disabled without looking at the calls, and their
        // conference marks are left alone.
        if (m_sessionState != SP_LOGGED_IN) {
            if (IsFeatureVisible(keSPFAIESConference))
                EnableButton(kConferenceButton, FALSE);
        } else {
            // Done even when the conference button is hidden, so that the marks in the lines box
            // stay current. Its count is then passed to CanConference.
            const int inConference = UpdateInConference();
            if (IsFeatureVisible(keSPFAIESConference))
                EnableButton(kConferenceButton, CanConference(inConference));
        }
    }
    Trace("EnableCallControlControls", "End");
}

// Needs one of the two services on, at least two calls, and every call in a state that can be
// joined. With both services on, the N-way rule decides.
bool CkiRoIEServicesToolbar::CanConference(int inConference) const
{
    if (!m_threeWayCall && !m_nWayCall)
        return false;
    const int calls = m_linesBox.GetCallCount();
    if (calls < 2)
        return false;
    const auto allConferencable = [this, calls] {
        for (int index = 0; index < calls; ++index) {
            CLineEntry call;
            // An entry that cannot be read counts against the conference, just like one in an
            // unsuitable state.
            if (!m_linesBox.GetCallAt(index, call) || !IsConferencable(call.m_state))
                return false;
        }
        return true;
    };
    // N-way sets no upper limit and ignores how many calls are already joined: four calls pass if
    // all four states allow it.
    if (m_nWayCall)
        return allConferencable();
    // Three-way: two calls not yet joined.
    return inConference != 2 && calls == 2 && allConferencable();
}

// Marks the calls in the lines box and returns how many are in a conference, which the three-way
// rule compares with 2.
int CkiRoIEServicesToolbar::UpdateInConference()
{
    Trace("UpdateInConference", "Begin");
    const int count = MarkConferenceCalls(m_linesBox);
    Trace("UpdateInConference", "End");
    return count;
}

HRESULT CkiRoIEServicesToolbar::OnShowHTML(BSTR url)
{
    Trace("OnShowHTML", "Begin");
    // The proxy passes on only the pages of this toolbar's display cookie.
    if (GetSafeHwnd())
        Navigate(BstrToUtf8(url));
    Trace("OnShowHTML", "End");
    return S_OK;
}

HRESULT CkiRoIEServicesToolbar::OnRefreshSearchMRU(SAFEARRAY *list)
{
    RefreshRecentList(m_searchBox, keSPFAIESearch, list, "OnRefreshSearchMRU");
    return S_OK;
}

HRESULT CkiRoIEServicesToolbar::OnRefreshDialMRU(SAFEARRAY *list)
{
    RefreshRecentList(m_dialBox, keSPFAIESDialNumber, list, "OnRefreshDialMRU");
    return S_OK;
}

// Fills the box from a list that came with the event. The array is not destroyed here, unlike the
// one SetupRecentList asks the server for.
void CkiRoIEServicesToolbar::RefreshRecentList(CHintComboBox &box, ESPFeatureAvailability feature,
                                               SAFEARRAY *list, const char *operation)
{
    Trace(operation, "Begin");
    // The array's type is checked first, so FillRecentBox receives only an array of strings;
    // anything else leaves the box as it was.
    if (IsStringArray(list) && GetSafeHwnd() && box.GetSafeHwnd() && IsFeatureVisible(feature))
        FillRecentBox(box, list);
    Trace(operation, "End");
}
