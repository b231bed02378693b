#pragma once
// "SystemSoftwareVersionGetRequest": asks the server for its software version text. Carries only
// the session id.

#include "connection/ZRIXMLMessage.h"

class CZRISystemSoftwareVersionGetRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &sessionId);
};
