/*
 * Shows and stores the out-of-office profile: incoming calls go to voice mail or to a number, with
 * an optional e-mail notice. The static row describes the page to the base class. LoadFields sets
 * the controls, Validate checks them and writes back the cleaned number, and Save builds a new
 * profile from what the controls then hold.
 */
#include "dialogs/ServiceTPXOOPage.h"

#include "platform/ui/Controls.h"

namespace {

constexpr int kMailId = 1056, kForwardId = 1057, kNumberId = 1058;
constexpr int kSendEmailId = 1059, kEmailId = 1028;
constexpr int kNumberMissing = 123;
constexpr int kEmailMissing = 125;

const CServiceTPXProfilePage::SProfileRow &Row()
{
    constexpr DWORD kTab = WS_TABSTOP;
    static const CServiceTPXProfilePage::SProfileRow row{
        167,
        10076,
        CServiceTPXConfig::PROFILE_OUT_OF_OFFICE,
        SERVICE_MODIFIED_TPX_OUT_OF_OFFICE,
        0,
        {kNumberId, kEmailId},
        {{kMailId, kForwardId, {kNumberId},
          [](const CServiceTPXConfig &record) { return record.GetOutOfOfficeConfig().GetIncomingCallsAction(); }},
         {kSendEmailId, 0, {kEmailId}, nullptr}},
        TPXPageTemplate(
            167, "Available-Out of Office",
            {{"Static", -1, "When a call comes in:", SS_LEFT, {15, 35, 285, 45}},
             {"Button", kMailId, "Have Voice Messaging take the call", BS_AUTORADIOBUTTON | WS_GROUP | kTab,
              {25, 48, 285, 58}},
             {"Button", kForwardId, "Forward to this Phone Number", BS_AUTORADIOBUTTON, {25, 62, 140, 72}},
             {"Edit", kNumberId, "", ES_AUTOHSCROLL | WS_BORDER | WS_GROUP | kTab, {145, 60, 285, 72}},
             {"Button", kSendEmailId, "Also email me when a call comes in at:", BS_AUTOCHECKBOX | kTab,
              {15, 90, 285, 100}},
             {"Static", -1, "Email Address:", SS_LEFT, {25, 106, 140, 116}},
             {"Edit", kEmailId, "", ES_AUTOHSCROLL | WS_BORDER | kTab, {145, 104, 285, 116}}},
            "Tarvex Express - Available : Out of office profile is used when you are working away from your desk "
            "for an extended period of time.")};
    return row;
}

} // namespace

CServiceTPXOOPage::CServiceTPXOOPage() : CServiceTPXProfilePage(Row()) {}

void CServiceTPXOOPage::LoadFields(const CServiceTPXConfig &record)
{
    const CServiceTPXOutOfOfficeConfig &profile = record.GetOutOfOfficeConfig();
    // Action 1 is forwarding and everything else shows as voice mail; setting both radios from one
    // flag keeps exactly one checked.
    const bool forward = profile.GetIncomingCallsAction() == 1;
    Check(kForwardId, forward);
    Check(kMailId, !forward);
    SetDlgItemText(kNumberId, profile.GetIncomingCallsForwardingPhoneNumber());
    SetDlgItemText(kEmailId, profile.GetEmailAddress());
    Check(kSendEmailId, profile.GetSendEmail());
}

CServiceTPXProfilePage::SFailure CServiceTPXOOPage::Validate()
{
    // Cleaned whichever radio is chosen, but an empty number fails only with forwarding.
    const SCleaned number = CleanNumber(kNumberId, false);
    if (IsChecked(kForwardId) && number.text.empty())
        return {kNumberId, kNumberMissing};
    SetDlgItemText(kNumberId, number.text);
    // Called even when the box is clear, with the box's state as the second argument; the busy
    // page skips the call instead.
    if (AddressRejected(kEmailId, IsChecked(kSendEmailId)))
        return {kEmailId, kEmailMissing};
    // Reported last, when the edit already holds the cleaned number; a rejected address therefore
    // comes first.
    if (number.shortened)
        return {kNumberId, kTruncated};
    return {};
}

void CServiceTPXOOPage::Save(CServiceConfig &config)
{
    CServiceTPXOutOfOfficeConfig profile;
    profile.SetIncomingCallsForwardingPhoneNumber(GetDlgItemText(kNumberId));
    // Neither radio (a cleared page) is no choice, which keeps the stored action.
    profile.SetIncomingCallsAction(RadioIndex(kMailId, kForwardId));
    // The address is stored even while the box is clear, so it is still there when the box is
    // checked later.
    profile.SetSendEmail(IsChecked(kSendEmailId));
    profile.SetEmailAddress(GetDlgItemText(kEmailId));
    StoreProfile(config, &CServiceTPXConfig::GetOutOfOfficeConfig, profile);
}
