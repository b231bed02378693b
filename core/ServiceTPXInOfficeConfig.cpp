/*
 * Compares and checks the in-office profile, whose busy and no-answer settings each pair an action
 * with a forwarding number.
 */
#include "core/ServiceTPXInOfficeConfig.h"

#include "core/TPXProfileRules.h"

bool CServiceTPXInOfficeConfig::IsEqual(const CServiceTPXInOfficeConfig &other) const
{
    using namespace tpx_profile;
    // An action of -1 matches 0 or 1, but the forwarding numbers are compared whatever the actions
    // are.
    return additionalPhoneNumberToRing == other.additionalPhoneNumberToRing &&
           ActionMatches(busySettingAction, other.busySettingAction) &&
           busySettingForwardingPhoneNumber == other.busySettingForwardingPhoneNumber &&
           ActionMatches(noAnswerSettingAction, other.noAnswerSettingAction) &&
           noAnswerSettingForwardingPhoneNumber == other.noAnswerSettingForwardingPhoneNumber;
}

bool CServiceTPXInOfficeConfig::IsValid() const
{
    using namespace tpx_profile;
    // Each action is checked against its own number: busy action 1 with an empty busy number gives
    // false even when the no-answer pair is complete.
    return !ForwardsWithoutNumber(busySettingAction, busySettingForwardingPhoneNumber) &&
           !ForwardsWithoutNumber(noAnswerSettingAction, noAnswerSettingForwardingPhoneNumber);
}
