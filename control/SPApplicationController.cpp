/*
 * Adds the caller's contact to the call reports: the contact is built for the call, handed with
 * the user's profile to the telephony callback, and then the call goes on to the toolbar clients.
 * New calls and locally alerting updates pass through ShowCallPopup first, and its false ends the
 * report there. Other updates go straight to the base class.
 */
#include "control/SPApplicationController.h"

#include "control/TelephonyCallback.h"
#include "control/ToolbarController.h"
#include "platform/win/TextConversion.h"

// The contact builder is given the base's contact and call controllers, which exist by then
// because the base is constructed before the members.
CSPApplicationController::CSPApplicationController(std::unique_ptr<CContactController> contacts,
                                                   std::unique_ptr<ILoginClock> clock)
    : CApplicationController(std::move(contacts), std::move(clock)),
      m_contactBuilder(GetContactController(), GetCallController())
{
    SetMode(0);
}

void CSPApplicationController::GetEnabledServices(SServiceFlags &flags) { flags.flags.fill(true); }

std::vector<CQXContact> CSPApplicationController::LookUpCallContact(const std::string &callId)
{
    return m_contactBuilder.LookUpCallContact(callId, GetOptionsConfig().GetOLConfig());
}

void CSPApplicationController::OpenContactForNumber(const std::string &countryCode, CQXContact &contact)
{
    m_contactBuilder.OpenContactForNumber(countryCode, contact);
}

bool CSPApplicationController::ShowCallPopup(const std::string &callId, int callState, const std::u16string &name,
                                             const std::string &number, int personality)
{
    ITelephonyCallback *telephony = TelephonyCallback();
    // Without a telephony callback there is no popup to show, but the result is true so that the
    // clients still hear of the call.
    if (telephony == nullptr)
        return true;
    std::optional<CQXContact> contact =
        m_contactBuilder.BuildCallContact(callId, name, number, personality, GetOptionsConfig().GetOLConfig());
    if (!contact)
        return false;
    SUserProfile profile = GetCallController().GetUserProfile();
    // Contact and profile are passed as pointers to locals, so they are valid only until this call
    // returns.
    telephony->OnCallAdded(callId, callState, &*contact, personality, &profile);
    return true;
}

void CSPApplicationController::OnCallAdded(const std::string &callId, int callState, const std::u16string &name,
                                           const std::string &number, int personality)
{
    if (!ShowCallPopup(callId, callState, name, number, personality))
        return;
    NotifyToolbar([&](IToolbarController &toolbar) {
        // The BSTR is made and freed inside the callback, so each run has its own.
        BSTR remoteName = Utf16ToBstr(name);
        toolbar.TelephonyAddCall(callId, callState, remoteName, number, personality);
        SysFreeString(remoteName);
    });
}

void CSPApplicationController::OnCallUpdated(const std::string &callId, int callState, const std::u16string &name,
                                             const std::string &number, int personality, bool localAlerting)
{
    if (localAlerting && !ShowCallPopup(callId, callState, name, number, personality))
        return;
    CApplicationController::OnCallUpdated(callId, callState, name, number, personality, localAlerting);
}
