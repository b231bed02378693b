/*
 * Restores and compares the remote office settings; numbers that differ only in letter case count
 * as equal.
 */
#include "core/ServiceROConfig.h"

void CServiceROConfig::Reset()
{
    ResetBase();
    remoteOfficePhoneNumber.clear();
}

bool CServiceROConfig::IsEqual(const CServiceROConfig &other) const
{
    return IsActive() == other.IsActive() &&
           TextEqualsNoCase(remoteOfficePhoneNumber, other.remoteOfficePhoneNumber);
}
