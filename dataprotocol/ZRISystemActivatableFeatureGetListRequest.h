#pragma once
// "SystemActivatableFeatureGetListRequest": asks a release 14 server for its table of
// activatable features. Carries the server version and the session id, no user id.

#include "connection/ZRIXMLMessage.h"

class CZRISystemActivatableFeatureGetListRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &serverVersion, const std::string &sessionId);
};
