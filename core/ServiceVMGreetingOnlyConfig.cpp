/*
 * Restores the greeting-only settings to their defaults and compares two records by those settings
 * alone; the comparison never consults the base class, so its letters cannot make records differ.
 */
#include "core/ServiceVMGreetingOnlyConfig.h"

void CServiceVMGreetingOnlyConfig::Reset()
{
    ResetBase();
    disableMessageDeposit = false;
    greetingOnlyForwardDestination.clear();
    disableMessageDepositAction = ACTION_NONE;
}

bool CServiceVMGreetingOnlyConfig::IsEqual(const CServiceVMGreetingOnlyConfig &other) const
{
    return disableMessageDeposit == other.disableMessageDeposit &&
           TextEqualsNoCase(greetingOnlyForwardDestination, other.greetingOnlyForwardDestination) &&
           disableMessageDepositAction == other.disableMessageDepositAction;
}
