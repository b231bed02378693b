#pragma once
// "UserGetLoginInfoRequest": asked after the login; its answer tells when the password expires.
//   <command xsi:type="UserGetLoginInfoRequest" echo="UserGetLoginInfoRequest" xmlns:xsi="…">
//   <userId>…</userId></command>
// With an empty user id the command is written empty, without attributes.

#include "connection/ZRIXMLMessage.h"

class ZRIUserGetLoginInfoRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &userId, const std::string &sessionId);
};
