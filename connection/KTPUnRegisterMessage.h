#pragma once
// "unRegister": ends the KTP registration. Sent by the client at logout (filled by the KTP
// manager) and received when the server ends the registration (dispatched to the session
// controller).
//   sent: <user userType="CallClient" [userUid] userLogoutReason="ClientLogout">
//         <applicationId>…</applicationId></user>

#include "connection/KTPXMLMessage.h"

class CKTPUnRegisterMessage : public CKTPXMLMessage {
public:
    CKTPUnRegisterMessage();

    std::string GetCommandName() const override { return "unRegister"; }
    bool BuildXML() override;
    // Reads the user uid and maps `userLogoutReason` (any letter case). Always true.
    bool ParseXML() override;

    // 0 "ClientLogout", 1 "ForceLogoutR", 2 "ForceLogoutD", 3 "ForceLogoutU", 4 "ForceLogoutL",
    // 5 "ForceLogoutC"; 0 for an unknown reason or none.
    int GetLogoutReason() const { return m_logoutReason; }
    // The lower-cased reason when it was not recognised, else "".
    std::string GetLogoutReasonText() const { return m_reasonText; }
    // The reason the session controller gives its session model: 0 for ClientLogout and
    // ForceLogoutR, 7 for D, 3 for U, 4 for L and C, -1 for an unknown reason.
    int GetSessionStateReason() const { return m_sessionReason; }

private:
    int m_logoutReason = 0;
    std::string m_reasonText;
    int m_sessionReason = 0;
};
