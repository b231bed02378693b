/*
 * Clears and compares forwarding settings; the availability and state letters take no part in
 * equality.
 */
#include "core/ServiceCFAConfig.h"

void CServiceCFAConfig::Reset()
{
    ResetBase();
    isRingSplashActive = false;
    forwardToPhoneNumber.clear();
}

bool CServiceCFAConfig::IsEqual(const CServiceCFAConfig &other) const
{
    return IsActive() == other.IsActive() && forwardToPhoneNumber == other.forwardToPhoneNumber &&
           isRingSplashActive == other.isRingSplashActive;
}
