#pragma once
// The ZRI login with the password signed by the authentication nonce. Its command is
// "LoginRequest" for a "14.0" server and "LoginRequest14sp4" for any other version:
//   <command xsi:type="LoginRequest14sp4" xmlns:xsi="…"><userId>…</userId>
//   <signedPassword>…</signedPassword></command>
// (userId left out when empty, signedPassword when empty).

#include "connection/ZRIXMLMessage.h"

class CZRILoginRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &userId, const std::string &signedPassword,
                         const std::string &serverVersion, const std::string &sessionId);

private:
    std::string m_signedPassword;
};
