#pragma once
// "registerResponse": the server accepts a registration (with the user uid it gives the client)
// or refuses it. Received; dispatched to the session controller.

#include "connection/KTPXMLMessage.h"

class CKTPRegisterResponse : public CKTPXMLMessage {
public:
    CKTPRegisterResponse();

    std::string GetCommandName() const override { return "registerResponse"; }
    // Accepted when `user` carries a `userUid` attribute (even an empty one); reads the
    // application id, OEM text and id; maps the failure cause of a refusal. Always true.
    bool ParseXML() override;

    bool IsSuccess() const { return m_accepted; }
    // For a refusal, by failure cause in any letter case: "UnknownID" and "IncorrectPassword" 1,
    // "UnauthorizedClientCallControl" 3, "UnsupportedVersion" 6, anything else (or none) -1.
    int GetFailureReason() const { return m_failureReason; }

private:
    bool m_accepted = false;
    int m_failureReason = 0;
};
