#include "core/ServiceCFNAConfig.h"

void CServiceCFNAConfig::Reset()
{
    ResetBase();
    forwardToPhoneNumber.clear();
    numberOfRings = kDefaultNumberOfRings;
    maxNumberOfRings.clear();
}

bool CServiceCFNAConfig::IsEqual(const CServiceCFNAConfig &other) const
{
    return IsActive() == other.IsActive() && forwardToPhoneNumber == other.forwardToPhoneNumber &&
           numberOfRings == other.numberOfRings;
}
