/*
 * Compares and checks the out-of-office profile through the rules in tpx_profile that the other
 * profiles use too.
 */
#include "core/ServiceTPXOutOfOfficeConfig.h"

#include "core/TPXProfileRules.h"

bool CServiceTPXOutOfOfficeConfig::IsEqual(const CServiceTPXOutOfOfficeConfig &other) const
{
    // The number and the address count even when forwarding or mailing is off.
    return tpx_profile::ActionMatches(incomingCallsAction, other.incomingCallsAction) &&
           incomingCallsForwardingPhoneNumber == other.incomingCallsForwardingPhoneNumber &&
           sendEmail == other.sendEmail && emailAddress == other.emailAddress;
}

bool CServiceTPXOutOfOfficeConfig::IsValid() const
{
    // The two conditions are independent: a complete forwarding pair does not make up for mailing
    // without an address.
    return !tpx_profile::ForwardsWithoutNumber(incomingCallsAction, incomingCallsForwardingPhoneNumber) &&
           !tpx_profile::MailsWithoutAddress(sendEmail, emailAddress);
}
