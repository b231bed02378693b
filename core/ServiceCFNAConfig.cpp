#include "core/ServiceCFNAConfig.h"

void CServiceCFNAConfig::Reset()
{
    ResetBase();
    forwardToPhoneNumber.clear();
    // Moved in as a new string: gcc 12 reports a false overlapping copy (-Wrestrict) when the
    // literal is assigned in place.
    numberOfRings = std::string(kDefaultNumberOfRings);
    maxNumberOfRings.clear();
}

bool CServiceCFNAConfig::IsEqual(const CServiceCFNAConfig &other) const
{
    return IsActive() == other.IsActive() && forwardToPhoneNumber == other.forwardToPhoneNumber &&
           numberOfRings == other.numberOfRings;
}
