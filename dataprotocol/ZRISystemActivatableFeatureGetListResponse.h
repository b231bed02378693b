#pragma once
// "SystemActivatableFeatureGetListResponse": the server's activatable features, one row per
// feature (id column first). Sets the process-wide flags of features 34345 and 51625
// (ZRIProtocolValues.h); features absent from the table keep their flags. Dispatched to the
// service controller.

#include "connection/ZRIXMLMessage.h"

class CZRISystemActivatableFeatureGetListResponse : public CZRIXMLMessage {
public:
    CZRISystemActivatableFeatureGetListResponse();

    // For a row of a known feature, the last column reading "true" or "false" (any case) sets
    // its flag. A failure is shown in a message box; flags set before it stay.
    bool ParseXML() override;
};
