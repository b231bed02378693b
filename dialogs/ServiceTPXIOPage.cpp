/*
 * Shows and stores the in-office profile: a number to ring as well, and for busy and no answer a
 * choice between voice mail and forwarding. The static row gives the base class the template and
 * the switches; LoadFields fills the controls, Validate checks and cleans the numbers, and Save
 * reads the controls again. In each radio pair index 0 is voice mail and 1 is forwarding, and
 * LoadFields reads the stored action the same way.
 */
#include "dialogs/ServiceTPXIOPage.h"

#include "platform/ui/Controls.h"

namespace {

constexpr int kAlsoRingId = 1051;
constexpr int kBusyMailId = 1052, kBusyForwardId = 1053, kBusyNumberId = 1054;
constexpr int kNoAnswerMailId = 1020, kNoAnswerForwardId = 1021, kNoAnswerNumberId = 1055;
constexpr int kBusyNumberMissing = 121;
constexpr int kNoAnswerNumberMissing = 122;

const CServiceTPXProfilePage::SProfileRow &Row()
{
    constexpr DWORD kTab = WS_TABSTOP;
    // Each pair lists voice mail before forwarding, to match that numbering. In the template the
    // edit after each pair carries WS_GROUP, which ends the radio group, so the busy and no-answer
    // choices do not uncheck each other.
    static const CServiceTPXProfilePage::SProfileRow row{
        244,
        10075,
        CServiceTPXConfig::PROFILE_IN_OFFICE,
        SERVICE_MODIFIED_TPX_IN_OFFICE,
        63,
        {kAlsoRingId, kBusyNumberId, kNoAnswerNumberId},
        {{kBusyMailId, kBusyForwardId, {kBusyNumberId},
          [](const CServiceTPXConfig &record) { return record.GetInOfficeConfig().GetBusySettingAction(); }},
         {kNoAnswerMailId, kNoAnswerForwardId, {kNoAnswerNumberId},
          [](const CServiceTPXConfig &record) { return record.GetInOfficeConfig().GetNoAnswerSettingAction(); }}},
        TPXPageTemplate(
            244, "Available-In Office",
            {{"Static", -1, "Also ring this phone number:", SS_LEFT, {15, 35, 140, 45}},
             {"Edit", kAlsoRingId, "", ES_AUTOHSCROLL | WS_BORDER | kTab, {145, 33, 285, 45}},
             {"Static", -1, "If Busy:", SS_LEFT, {15, 60, 140, 70}},
             {"Button", kBusyMailId, "Have Voice Messaging take the call", BS_AUTORADIOBUTTON | WS_GROUP | kTab,
              {25, 72, 285, 82}},
             {"Button", kBusyForwardId, "Forward to this Phone Number:", BS_AUTORADIOBUTTON, {25, 86, 140, 96}},
             {"Edit", kBusyNumberId, "", ES_AUTOHSCROLL | WS_BORDER | WS_GROUP | kTab, {145, 84, 285, 96}},
             {"Static", -1, "If No Answer:", SS_LEFT, {15, 110, 140, 120}},
             {"Button", kNoAnswerMailId, "Have Voice Messaging take the call", BS_AUTORADIOBUTTON | WS_GROUP | kTab,
              {25, 122, 285, 132}},
             {"Button", kNoAnswerForwardId, "Forward to this Phone Number:", BS_AUTORADIOBUTTON, {25, 136, 140, 146}},
             {"Edit", kNoAnswerNumberId, "", ES_AUTOHSCROLL | WS_BORDER | WS_GROUP | kTab, {145, 134, 285, 146}}},
            "Tarvex Express - Available : In the office profile is used when you are working from your desk where "
            "your phone is located")};
    return row;
}

} // namespace

CServiceTPXIOPage::CServiceTPXIOPage() : CServiceTPXProfilePage(Row()) {}

void CServiceTPXIOPage::LoadFields(const CServiceTPXConfig &record)
{
    const CServiceTPXInOfficeConfig &profile = record.GetInOfficeConfig();
    SetDlgItemText(kAlsoRingId, profile.GetAdditionalPhoneNumberToRing());
    SetDlgItemText(kBusyNumberId, profile.GetBusyForwardingPhoneNumber());
    SetDlgItemText(kNoAnswerNumberId, profile.GetNoAnswerForwardingPhoneNumber());
    // Only 1 checks forwarding; any other action shows voice mail.
    CheckRadioButton(kBusyMailId, kBusyForwardId, profile.GetBusySettingAction() == 1 ? kBusyForwardId : kBusyMailId);
    CheckRadioButton(kNoAnswerMailId, kNoAnswerForwardId,
                     profile.GetNoAnswerSettingAction() == 1 ? kNoAnswerForwardId : kNoAnswerMailId);
}

CServiceTPXProfilePage::SFailure CServiceTPXIOPage::Validate()
{
    // The profile in use must be complete; one the user only prepares may wait.
    if (!IsSelectedProfile())
        return {};
    // This number is optional, so there is no test for an empty text.
    const SCleaned alsoRing = CleanNumber(kAlsoRingId, true);
    // These stay empty and not shortened when their forwarding radio is off, so an unused number
    // cannot fail the last loop.
    SCleaned busy{"", false}, noAnswer{"", false};
    if (IsChecked(kBusyForwardId)) {
        busy = CleanNumber(kBusyNumberId, true);
        if (busy.text.empty())
            return {kBusyNumberId, kBusyNumberMissing};
    }
    if (IsChecked(kNoAnswerForwardId)) {
        noAnswer = CleanNumber(kNoAnswerNumberId, true);
        if (noAnswer.text.empty())
            return {kNoAnswerNumberId, kNoAnswerNumberMissing};
    }
    // Shortened numbers are reported after the missing ones and in this order: if the ringing
    // number and the no-answer number both lost characters, the failure names the ringing number.
    for (const auto &[id, number] : {std::pair{kAlsoRingId, alsoRing}, std::pair{kBusyNumberId, busy},
                                     std::pair{kNoAnswerNumberId, noAnswer}})
        if (number.shortened)
            return {id, kTruncated};
    return {};
}

void CServiceTPXIOPage::Save(CServiceConfig &config)
{
    // Starts from a new profile and takes its fields from the controls. A forwarding number is
    // stored even when voice mail is chosen, so LoadFields can show it again.
    CServiceTPXInOfficeConfig profile;
    profile.SetAdditionalPhoneNumberToRing(GetDlgItemText(kAlsoRingId));
    profile.SetBusySettingAction(RadioIndex(kBusyMailId, kBusyForwardId));
    profile.SetBusyForwardingPhoneNumber(GetDlgItemText(kBusyNumberId));
    profile.SetNoAnswerSettingAction(RadioIndex(kNoAnswerMailId, kNoAnswerForwardId));
    profile.SetNoAnswerForwardingPhoneNumber(GetDlgItemText(kNoAnswerNumberId));
    StoreProfile(config, &CServiceTPXConfig::GetInOfficeConfig, profile);
}
