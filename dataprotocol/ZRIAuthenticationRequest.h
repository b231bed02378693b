#pragma once
// "AuthenticationRequest": the first step of a ZRI login, asking the server for a nonce.
//   <command xsi:type="AuthenticationRequest" xmlns="" xmlns:xsi="…"><userId>…</userId></command>
// With an empty user id the command is written empty, without attributes.

#include "connection/ZRIXMLMessage.h"

class CZRIAuthenticationRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &userId, const std::string &sessionId);
};
