/*
 * Restores and compares the do not disturb settings, leaving the shared part to the base class.
 */
#include "core/ServiceDNDConfig.h"

void CServiceDNDConfig::Reset()
{
    ResetBase();
    ringSplash = false;
}

bool CServiceDNDConfig::IsEqual(const CServiceDNDConfig &other) const
{
    return IsActive() == other.IsActive() && ringSplash == other.ringSplash;
}
