// What CkiRoOLAddin does when the user works the services bar, the Dial Contact buttons and the
// search and phone-number boxes, and how the bars follow the server's service events: buttons
// pressed and enabled by the services' states, the profile drop-down, the histories in the boxes,
// the Anywhere pop-up's locations and the login button's tooltip. The server's answers to the
// user's requests are not looked at: a server that is not there simply does nothing.

#include "outlook_addin/kiRoOLAddin.h"

#include "outlook_addin/AddinHandler.h"
#include "outlook_addin/AddinTrace.h"
#include "outlook_addin/HistoryList.h"

#include "platform/com/SafeArray.h"
#include "platform/win/Bstr.h"

#include <cwctype>
#include <vector>

namespace {

// Carries the user's clicks and typed text to the server and mirrors the server's events back onto
// the controls. A click handler runs its body in RunHandler and sends its request with AskServer;
// a service button's pressed look is left to the later OnServiceConfigChanged event, while an
// Anywhere location's button flips its own. The event handlers combine m_eSessionState and
// m_eServicesState to decide what is enabled, then set m_bRefreshPending, which the refresh timer
// turns into a repaint. The Anywhere menu is rebuilt whole from the server's list, and its update
// must withstand being called again while it is still running.
constexpr UINT kConfigureText = 261;
constexpr UINT kDialNumberText = 10026;
constexpr UINT kSearchText = 10076;
constexpr UINT kLoggedInText = 10070;
constexpr UINT kLoggedInAsText = 10071;
constexpr UINT kLogInText = 10072;
constexpr UINT kLogInAsText = 10073;
// A longer tag is ignored, not cut, since a shortened number would reach somebody else. The letter
// of the kind counts towards the limit.
constexpr std::size_t kMaxTagUnits = 64;
// One slot of the pop-up stays for "Configure...".
constexpr std::size_t kAnywhereLocationSlots = 9;

// Narrows a view from both ends and copies once at the end. Text of blanks only comes back empty,
// which OnHistoryBoxChange then does not send.
std::u16string Trimmed(std::u16string_view text)
{
    const auto blank = [](char16_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::u16string(text);
}

// One Anywhere location as the server lists it.
struct SLocation {
    std::u16string number, description;
    // True only when the record's bEnableLine is exactly 1; the menu shows such a location as a
    // pressed button.
    bool enabled;
};

// The locations of the server's list (an array of AnywhereLocationItem records); none for
// anything else.
std::vector<SLocation> Locations(SAFEARRAY *list)
{
    std::vector<SLocation> locations;
    VARTYPE type = VT_EMPTY;
    void *data = nullptr;
    // The checks come before the cast below: one dimension, records as elements, and an element
    // size equal to AnywhereLocationItem, so that indexing steps from record to record.
    // SafeArrayAccessData comes last because it locks the array, and a lock taken must be given
    // back.
    if (!list || SafeArrayGetDim(list) != 1 || FAILED(SafeArrayGetVartype(list, &type)) || type != VT_RECORD ||
        list->cbElements != sizeof(AnywhereLocationItem) || FAILED(SafeArrayAccessData(list, &data)))
        return locations;
    const auto *items = static_cast<const AnywhereLocationItem *>(data);
    // The strings are copied, so the result stays valid after BuildAnywhereMenu destroys the
    // array.
    for (ULONG i = 0; i < list->rgsabound[0].cElements; ++i)
        locations.push_back({std::u16string(BstrView(items[i].bstrPhoneNo)),
                             std::u16string(BstrView(items[i].bstrDescription)), items[i].bEnableLine == 1});
    // Must precede the caller's SafeArrayDestroy, which refuses an array that is still locked.
    SafeArrayUnaccessData(list);
    return locations;
}

} // namespace

HRESULT CkiRoOLAddin::RequestFromServer(const char *handler, HRESULT (IQXTBProxy2::*request)())
{
    return RunHandler(handler, [&] {
        AskServer(request);
        return std::string();
    });
}

// Sends only which service to flip, not the state wanted, and leaves the button alone:
// OnServiceConfigChanged sets its look when the server reports the new state.
HRESULT CkiRoOLAddin::ToggleService(const char *handler, ESPModifyServices service)
{
    return RunHandler(handler, [&] {
        AskServer(&IQXTBProxy2::ToggleService, service);
        return std::string();
    });
}

HRESULT CkiRoOLAddin::OnOptionButtonClick(IDispatch *, VARIANT_BOOL *)
{
    return RequestFromServer("OnOptionButtonClick", &IQXTBProxy2::RequestOptionDialog);
}
HRESULT CkiRoOLAddin::OnServiceButtonClick(IDispatch *, VARIANT_BOOL *)
{
    return RequestFromServer("OnServiceButtonClick", &IQXTBProxy2::RequestServicesDialog);
}
HRESULT CkiRoOLAddin::OnCallHistoryButtonClick(IDispatch *, VARIANT_BOOL *)
{
    return RequestFromServer("OnCallHistoryButtonClick", &IQXTBProxy2::RequestCallHistory);
}
HRESULT CkiRoOLAddin::OnSpeedDialButtonClick(IDispatch *, VARIANT_BOOL *)
{
    return RequestFromServer("OnSpeedDialButtonClick", &IQXTBProxy2::RequestSpeedDials);
}
HRESULT CkiRoOLAddin::OnDirectoryButtonClick(IDispatch *, VARIANT_BOOL *)
{
    return RequestFromServer("OnDirectoryButtonClick", &IQXTBProxy2::RequestPersonalDirectory);
}
HRESULT CkiRoOLAddin::OnGroupDirectoryButtonClick(IDispatch *, VARIANT_BOOL *)
{
    return RequestFromServer("OnGroupDirectoryButtonClick", &IQXTBProxy2::RequestGroupDirectory);
}
HRESULT CkiRoOLAddin::OnCFAButtonClick(IDispatch *, VARIANT_BOOL *) { return ToggleService("OnCFAButtonClick", keSPMSCFA); }
HRESULT CkiRoOLAddin::OnCFBButtonClick(IDispatch *, VARIANT_BOOL *) { return ToggleService("OnCFBButtonClick", keSPMSCFB); }
HRESULT CkiRoOLAddin::OnCFNAButtonClick(IDispatch *, VARIANT_BOOL *)
{
    return ToggleService("OnCFNAButtonClick", keSPMSCFNA);
}
HRESULT CkiRoOLAddin::OnDNDButtonClick(IDispatch *, VARIANT_BOOL *) { return ToggleService("OnDNDButtonClick", keSPMSDND); }
HRESULT CkiRoOLAddin::OnRemoteOfficeButtonClick(IDispatch *, VARIANT_BOOL *)
{
    return ToggleService("OnRemoteOfficeButtonClick", keSPMSRemoteOffice);
}
HRESULT CkiRoOLAddin::OnSRButtonClick(IDispatch *, VARIANT_BOOL *) { return ToggleService("OnSRButtonClick", keSPMSSimRing); }
// The blocking button is never shown.
HRESULT CkiRoOLAddin::OnCLIDBButtonClick(IDispatch *, VARIANT_BOOL *) { return TraceEvent("OnCLIDBButtonClick"); }

// Dials the number kept in the clicked button's tag. A tag "B5551234" dials "5551234", "5551234"
// goes as it stands, and a lone "B" leaves nothing to dial.
HRESULT CkiRoOLAddin::OnCallButtonClick(IDispatch *control, VARIANT_BOOL *)
{
    return RunHandler("OnCallButtonClick", [&]() -> std::string {
        if (!control)
            return "OnCallButtonClick0";
        const CComPtr<_CommandBarButton> button = Query<_CommandBarButton>(control);
        if (!button)
            return "OnCallButtonClick1";
        const _bstr_t tag = button->GetTag();
        // The view points into tag, which must therefore live until the number has been copied for
        // the request.
        std::u16string_view number = BstrView(tag);
        if (number.empty() || number.size() > kMaxTagUnits)
            return "";
        // The selection stores the contact's numbers behind the letter of their kind.
        if (number.front() == u'B' || number.front() == u'H' || number.front() == u'M')
            number.remove_prefix(1);
        if (!number.empty())
            AskServer(&IQXTBProxy2::DialNumber, _bstr_t(std::u16string(number).c_str()));
        return "";
    });
}

// Shared by the phone-number and search boxes: reads the typed text, sends it through the given
// request and puts the placeholder back. The trimmed flag also chooses the digit that ends the
// string returned for a missing control or a wrong kind of control.
HRESULT CkiRoOLAddin::OnHistoryBoxChange(const char *handler, IDispatch *control, bool trimmed, UINT placeholder,
                                         HRESULT (IQXTBProxy2::*send)(BSTR))
{
    return RunHandler(handler, [&]() -> std::string {
        if (!control)
            return std::string(handler) + (trimmed ? "0" : "1");
        const CComPtr<_CommandBarComboBox> box = Query<_CommandBarComboBox>(control);
        if (!box)
            return std::string(handler) + (trimmed ? "1" : "2");
        const _bstr_t typed = box->GetText();
        std::u16string text(BstrView(typed));
        if (trimmed)
            text = Trimmed(text);
        // Cut after trimming, so that leading blanks in a search do not use up the permitted
        // length.
        text = CutToUnits(std::move(text), kMaxHistoryItemUnits);
        // The false makes the _bstr_t take over the loaded string instead of copying it, so it is
        // freed here.
        const _bstr_t placeholderText(LoadLocalizedString(placeholder), false);
        // The placeholder is the box's resting text, not an entry; without this test it would be
        // dialled or searched for.
        if (!text.empty() && text != BstrView(placeholderText))
            AskServer(send, _bstr_t(text.c_str()));
        box->PutText(placeholderText);
        return "";
    });
}

HRESULT CkiRoOLAddin::OnDialChange(IDispatch *box)
{
    return OnHistoryBoxChange("OnDialChange", box, false, kDialNumberText, &IQXTBProxy2::DialNumber);
}

HRESULT CkiRoOLAddin::OnSearchContactsChange(IDispatch *box)
{
    return OnHistoryBoxChange("OnSearchContactsChange", box, true, kSearchText, &IQXTBProxy2::RequestSearch);
}

HRESULT CkiRoOLAddin::OnTarvekChange(IDispatch *)
{
    return RunHandler("OnTarvekChange", [&] {
        if (!m_spTarvexCombo)
            return std::string();
        const std::string text = BstrToUtf8(m_spTarvexCombo->GetText());
        // The profile is the name's position in TarvexProfileNames, counted from 0. A text that
        // matches no name sends profile 0.
        LONG profile = 0;
        for (std::size_t index = 0; index < TarvexProfileNames().size(); ++index)
            if (TarvexProfileNames()[index] == text)
                profile = static_cast<LONG>(index);
        AskServer(&IQXTBProxy2::ChangeTarvexProfile, profile);
        return std::string();
    });
}

HRESULT CkiRoOLAddin::OnAnywhereItemClick(IDispatch *control, VARIANT_BOOL *)
{
    return RunHandler("OnAnywhereItemClick", [&] {
        const CComPtr<_CommandBarButton> button = Query<_CommandBarButton>(control);
        if (!button)
            return std::string();
        const _bstr_t caption = button->GetCaption();
        const std::u16string_view text = BstrView(caption);
        if (text.empty())
            return std::string();
        const _bstr_t configure(LoadLocalizedString(kConfigureText), false);
        // Tested before the caption is split at a blank, because a translated "Configure..." text
        // may contain one and its first word would then be sent as a phone number.
        if (text == BstrView(configure)) {
            AskServer(&IQXTBProxy2::ToggleService, keSPMSAnywhere);
            return std::string();
        }
        // BuildAnywhereMenu writes captions as number, blank, description, so the number ends at
        // the first blank: in "5551234 Home" the blank is at 7 and the first 7 units are sent.
        const std::size_t blank = text.find(u' ');
        if (blank == std::u16string_view::npos)
            return std::string();
        // Read before the request, because the server can fire events during a call and these may
        // change the menu; the new look is the opposite of what the user clicked on.
        const LONG state = button->GetState();
        AskServer(&IQXTBProxy2::ToggleAnywhereLocation,
                  _bstr_t(std::u16string(text.substr(0, blank)).c_str()));
        button->PutState(state == msoButtonDown ? msoButtonUp : msoButtonDown);
        return std::string();
    });
}

// Shows an open dialog as a pressed button. For the options button the pressed state matters
// elsewhere too: ShowSessionState does not enable it while it is down.
HRESULT CkiRoOLAddin::ShowDialogVisible(const char *handler, _CommandBarButton *button, bool visible)
{
    return RunHandler(handler, [&] {
        if (m_nAddinState == kQuitting || !button)
            return std::string();
        button->PutState(visible ? msoButtonDown : msoButtonUp);
        UpdateToolbars(button, false);
        m_bRefreshPending = true;
        return std::string();
    });
}

HRESULT CkiRoOLAddin::OnOptionsDialogVisible(bool visible)
{
    return ShowDialogVisible("OnOptionsDialogVisible", m_spOptionsButton, visible);
}

HRESULT CkiRoOLAddin::OnServicesDialogVisible(bool visible)
{
    return ShowDialogVisible("OnServicesDialogVisible", m_spServicesButton, visible);
}

HRESULT CkiRoOLAddin::OnServiceStateChanged(ESPSessionState state)
{
    return RunHandler("OnServiceStateChanged", [&] {
        // Stored before the check of the bars, so that ShowSessionState finds the right value
        // later even if nothing can be shown now.
        m_eServicesState = state;
        if (!IsOutlookUIAvailable() || !m_spServicesButton)
            return std::string();
        m_spServicesButton->PutEnabled(m_eServicesState == SP_LOGGED_IN);
        // The search box and the directory and speed dial buttons need both logins: with the
        // services logged in but the session still logging in, only the services button is enabled
        // here.
        const bool bothLoggedIn = m_eSessionState == SP_LOGGED_IN && m_eServicesState == SP_LOGGED_IN;
        m_spSearchCombo->PutEnabled(bothLoggedIn);
        m_spSpeedDialButton->PutEnabled(bothLoggedIn);
        m_spPersonalDirButton->PutEnabled(bothLoggedIn);
        m_spGroupDirButton->PutEnabled(bothLoggedIn);
        m_bRefreshPending = true;
        return std::string();
    });
}

HRESULT CkiRoOLAddin::OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state)
{
    // Pairs each on/off service with the member holding its button. Services that need other
    // treatment are handled in the switch below.
    static const std::pair<ESPModifyServices, CComPtr<_CommandBarButton> CkiRoOLAddin::*> kToggles[] = {
        {keSPMSCFA, &CkiRoOLAddin::m_spCFAButton},
        {keSPMSCFB, &CkiRoOLAddin::m_spCFBButton},
        {keSPMSCFNA, &CkiRoOLAddin::m_spCFNAButton},
        {keSPMSDND, &CkiRoOLAddin::m_spDNDButton},
        {keSPMSRemoteOffice, &CkiRoOLAddin::m_spRemoteOfficeButton},
        {keSPMSSimRing, &CkiRoOLAddin::m_spSimRingButton}};
    return RunHandler("OnServiceConfigChanged", [&] {
        const bool active = state == keSPSSActive;
        // Independent of active: a service that is active while the session is logged out shows a
        // pressed but greyed button.
        const bool enabled = IsOutlookUIAvailable() && m_eSessionState == SP_LOGGED_IN && m_bConnected &&
                             state != keSPSSDisabled;
        for (const auto &[toggled, member] : kToggles)
            if (service == toggled && this->*member) {
                (this->*member)->PutState(active ? msoButtonDown : msoButtonUp);
                (this->*member)->PutEnabled(enabled);
            }
        switch (service) {
        case keSPMSCallHistory:
            if (m_spCallHistoryButton)
                m_spCallHistoryButton->PutEnabled(enabled);
            break;
        case keSPMS3WayCall:
            m_bThreeWayActive = active;
            break;
        case keSPMSNWayCall:
            m_bNWayActive = active;
            break;
        case keSPMSSpeedDial:
            // Leaves without asking for a repaint, as no control has been touched.
            if (!IsFeatureAvailable(keSPFAOLSpeedDial))
                return std::string();
            if (m_spSpeedDialButton)
                m_spSpeedDialButton->PutEnabled(enabled);
            break;
        case keSPMSAnywhere:
            if (!IsFeatureAvailable(keSPFAOLAnywhere))
                return std::string();
            // Comes before the pop-up is checked, since the rebuild also drops the old items'
            // sinks and slots when there is no pop-up.
            UpdateAnywhereMenu();
            if (m_spAnywherePopup)
                m_spAnywherePopup->PutEnabled(enabled);
            break;
        default:
            break;
        }
        m_bRefreshPending = true;
        return std::string();
    });
}

HRESULT CkiRoOLAddin::OnTarvexConfigChanged(ESPServiceState state, LONG profile)
{
    return RunHandler("OnTarvexConfigChanged", [&] {
        if (m_spTarvexCombo) {
            // The box is enabled while its selection is set and disabled only afterwards, so a
            // disabled service still shows its current profile.
            m_spTarvexCombo->PutEnabled(true);
            // Profiles count from 0 and the box's list from 1: profile 2 selects entry 3.
            m_spTarvexCombo->PutListIndex(profile + 1);
            if (state == keSPSSDisabled)
                m_spTarvexCombo->PutEnabled(false);
        }
        m_bRefreshPending = true;
        return std::string();
    });
}

HRESULT CkiRoOLAddin::RefillHistoryBox(const char *handler, _CommandBarComboBox *box, SAFEARRAY *list,
                                       UINT placeholder)
{
    return RunHandler(handler, [&] {
        if (!box)
            return std::string();
        box->Clear();
        for (const std::u16string &entry : HistoryEntries(list)) {
            // A refused entry ends the filling but not the handler: the entries already added stay
            // and the placeholder is still written.
            try {
                box->AddItem(_bstr_t(entry.c_str()));
            } catch (const _com_error &) {
                TraceInfo(handler, "The box refused a history entry");
                break;
            }
        }
        box->PutText(_bstr_t(LoadLocalizedString(placeholder), false));
        m_bRefreshPending = true;
        return std::string();
    });
}

HRESULT CkiRoOLAddin::OnRefreshSearchMRU(SAFEARRAY *searchHistory)
{
    return RefillHistoryBox("OnRefreshSearchMRU", m_spSearchCombo, searchHistory, kSearchText);
}

HRESULT CkiRoOLAddin::OnRefreshDialMRU(SAFEARRAY *dialHistory)
{
    return RefillHistoryBox("OnRefreshDialMRU", m_spPhoneNumberCombo, dialHistory, kDialNumberText);
}

HRESULT CkiRoOLAddin::OnUpdateProfileDetails(LONG, LONG) { return TraceEvent("OnUpdateProfileDetails"); }

void CkiRoOLAddin::UpdateAnywhereMenu()
{
    // Reached when a server event arrives while BuildAnywhereMenu is waiting for its answer. The
    // inner call only leaves a note, since clearing the menu now would pull the items from under
    // the outer build.
    if (m_bAnywhereBuilding) {
        m_bAnywhereChanged = true;
        return;
    }
    m_bAnywhereBuilding = true;
    // Resets the flag when an exception leaves the loop as well; otherwise later updates would
    // take the early return and the menu would stay as it was.
    struct SDone {
        bool &building;
        ~SDone() { building = false; }
    } done{m_bAnywhereBuilding};
    do {
        // Cleared before the work, so that a change noted during it causes another pass. The
        // session state is read afresh in each pass, so a logout during a build ends with an empty
        // menu.
        m_bAnywhereChanged = false;
        if (m_eSessionState == SP_LOGGED_IN)
            BuildAnywhereMenu();
        else
            ClearAnywhereMenu();
    } while (m_bAnywhereChanged);
}

void CkiRoOLAddin::ClearAnywhereMenu()
{
    // The sinks go first, while the buttons they are connected to still exist.
    m_anywhereSinks.UnadviseAll();
    if (m_spAnywherePopup) {
        const CComPtr<CommandBarControls> items = m_spAnywherePopup->GetControls();
        // Backwards, because a deletion moves the later items down: going forwards through three
        // items, the second would survive and index 3 would no longer exist.
        for (LONG index = items->GetCount(); index >= 1; --index)
            items->GetItem(index)->Delete();
    }
    for (CComPtr<_CommandBarButton> &slot : m_spAnywhereItems)
        slot.Release();
}

void CkiRoOLAddin::BuildAnywhereMenu()
{
    ClearAnywhereMenu();
    if (!m_spAnywherePopup)
        return;
    SAFEARRAY *list = nullptr;
    AskServer(&IQXTBProxy2::GetAnywhereLocations, &list);
    const std::vector<SLocation> locations = Locations(list);
    SafeArrayDestroy(list);

    // Lives on after the loop to give "Configure..." the next free slot: 3 locations fill slots 0
    // to 2 and it takes 3; 12 locations fill 0 to 8, it takes 9, and 3 are traced as left out.
    std::size_t slot = 0;
    for (; slot < locations.size() && slot < kAnywhereLocationSlots; ++slot) {
        const SLocation &location = locations[slot];
        AddAnywhereItem(slot, _bstr_t((location.number + u" " + location.description).c_str()), location.enabled);
    }
    if (locations.size() > kAnywhereLocationSlots)
        TraceInfo("BuildAnywhereMenu", std::to_string(locations.size() - kAnywhereLocationSlots) +
                                           " Anywhere locations left out of the menu");
    AddAnywhereItem(slot, _bstr_t(LoadLocalizedString(kConfigureText), false), false);
}

// Expects an existing pop-up and an empty slot: QueryInterface writes straight into the slot's
// pointer, so a button still held there would not be released. BuildAnywhereMenu ensures both by
// clearing first and checking the pop-up.
void CkiRoOLAddin::AddAnywhereItem(std::size_t slot, const _bstr_t &caption, bool down)
{
    CComPtr<_CommandBarButton> &item = m_spAnywhereItems[slot];
    // The true marks the button as temporary, so Office does not keep it after it closes.
    const CComPtr<CommandBarControl> added = m_spAnywherePopup->GetControls()->Add(msoControlButton, true);
    if (FAILED(added->QueryInterface(_CommandBarButton::Iid, reinterpret_cast<void **>(&item))))
        _com_issue_error(E_NOINTERFACE);
    item->PutCaption(caption);
    item->PutVisible(true);
    item->PutEnabled(true);
    item->PutStyle(msoButtonIconAndCaption);
    item->PutState(down ? msoButtonDown : msoButtonUp);
    m_anywhereSinks.Advise(new CAddinEventSink<CkiRoOLAddin, _CommandBarButtonEvents, DISPID_CommandBarButtonClick,
                                               IDispatch *, VARIANT_BOOL *>(43, this, &CkiRoOLAddin::OnAnywhereItemClick),
                           item, CAddinSinks::ELife::UntilQuit);
}

void CkiRoOLAddin::SetLogButtonTooltip()
{
    const auto step = [](const char *text) { TraceInfo("SetLogButtonTooltip", text); };
    step("1");
    _bstr_t name;
    if (!m_spProxy) {
        step("2.1");
    } else {
        step("2.2");
        BSTR asked = nullptr;
        AskServer(&IQXTBProxy2::GetUserName, &asked);
        // Takes ownership of the returned string. With no answer it stays null, its length is 0,
        // and the tooltip without a name is used.
        name.Attach(asked);
    }
    const bool loggedIn = m_eSessionState == SP_LOGGED_IN;
    _bstr_t tooltip;
    if (name.length()) {
        step("3");
        // The name is appended directly, so any separating blank must be part of the localized
        // text.
        tooltip = _bstr_t(LoadLocalizedString(loggedIn ? kLoggedInAsText : kLogInAsText), false) + name;
    } else {
        step("4");
        tooltip = _bstr_t(LoadLocalizedString(loggedIn ? kLoggedInText : kLogInText), false);
    }
    step("5");
    if (m_spLoginButton)
        m_spLoginButton->PutTooltipText(tooltip);
    step("6");
}
