#pragma once
// The details of the Anywhere locations, one location per answer command in document order, so
// that positions stay aligned with the request's locations (an error command adds an empty one).

#include "connection/ZRIXMLMessage.h"
#include "core/ServiceVYConfig.h"

#include <vector>

class CZRIAnywhereGetPhoneNumberResponse : public CZRIXMLMessage {
public:
    CZRIAnywhereGetPhoneNumberResponse();

    bool ParseXML() override;
    std::vector<SVYLocation> GetLocations() const { return m_locations; }

private:
    std::vector<SVYLocation> m_locations;
};
