#pragma once
// "LogoutRequest" in both directions: the client ends its ZRI login with it, and the server sends
// it to end the client's login (with an optional `reason`).
//   <command xsi:type="LogoutRequest" xmlns:xsi="…"><userId>…</userId></command>

#include "connection/ZRIXMLMessage.h"

class CZRILogoutRequest : public CZRIXMLMessage {
public:
    CZRILogoutRequest();

    bool CreateXML() override;
    bool ParseXML() override;
    void SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                         const std::string &sessionId);
    std::string GetReason() const { return m_reason; }

private:
    std::string m_reason;
};
