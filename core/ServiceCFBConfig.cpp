/*
 * Clears and compares forwarding settings; equality ignores the availability and state letters.
 */
#include "core/ServiceCFBConfig.h"

void CServiceCFBConfig::Reset()
{
    ResetBase();
    forwardToPhoneNumber.clear();
}

bool CServiceCFBConfig::IsEqual(const CServiceCFBConfig &other) const
{
    return IsActive() == other.IsActive() && forwardToPhoneNumber == other.forwardToPhoneNumber;
}
