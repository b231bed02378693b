/*
 * Treats the selected profile and the four profile records as one, passing resets and comparisons
 * on to each.
 */
#include "core/ServiceTPXConfig.h"

void CServiceTPXConfig::Reset()
{
    SetState('D');
    inOffice.Reset();
    outOfOffice.Reset();
    busy.Reset();
    unavailable.Reset();
    profile = PROFILE_NONE;
}

bool CServiceTPXConfig::IsEqual(const CServiceTPXConfig &other) const
{
    // The state letter is not compared, so records that differ only in it are equal.
    return profile == other.profile && inOffice.IsEqual(other.inOffice) &&
           outOfOffice.IsEqual(other.outOfOffice) && busy.IsEqual(other.busy) &&
           unavailable.IsEqual(other.unavailable);
}
