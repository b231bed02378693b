/*
 * Adds the mailing settings to the excluded-number checks of the base class; letter case counts in
 * the address.
 */
#include "core/ServiceTPXBusyConfig.h"

#include "core/TPXProfileRules.h"

bool CServiceTPXBusyConfig::IsEqual(const CServiceTPXBusyConfig &other) const
{
    return ExcludedNumbersEqual(other) && sendEmail == other.sendEmail && emailAddress == other.emailAddress;
}

bool CServiceTPXBusyConfig::IsValid() const
{
    return ExcludedNumbersValid() && !tpx_profile::MailsWithoutAddress(sendEmail, emailAddress);
}
