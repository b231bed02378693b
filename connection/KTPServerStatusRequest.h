#pragma once
// "serverStatusRequest": the client asks for the server's status (keep-alive). Filled by the KTP
// manager; it has no user type, so its `user` element carries at most the user uid.

#include "connection/KTPXMLMessage.h"

class CKTPServerStatusRequest : public CKTPXMLMessage {
public:
    std::string GetCommandName() const override { return "serverStatusRequest"; }
    bool BuildXML() override;
};
