#pragma once
// "SystemSoftwareVersionGetRequest": asks the server for its software version text. Carries only
// the session id.

#include "connection/ZRIXMLMessage.h"

class CZRISystemSoftwareVersionGetRequest : public CZRIXMLMessage {
public:
    // Its message name (GetCommandName): the socket manager counts the ones sent, so that the
    // link test knows which answer is its own.
    static constexpr const char *kMessageName = "ZRISystemSoftwareVersionGetRequest";

    CZRISystemSoftwareVersionGetRequest() { SetMessageName(kMessageName); }
    bool CreateXML() override;
    void SetHeaderValues(const std::string &sessionId);
};
