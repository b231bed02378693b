#pragma once
// "UserGetLoginInfoResponse" (or an error answer to UserGetLoginInfoRequest): the last step of a
// ZRI login; the days until the password expires, when the server tells them. Received;
// dispatched to the session controller.

#include "connection/ZRIXMLMessage.h"

class CZRIUserGetLoginInfoResponse : public CZRIXMLMessage {
public:
    CZRIUserGetLoginInfoResponse();

    // Reads `passwordExpiresDays`; a failure is shown in a message box and the message is still
    // handed on with what was read.
    bool ParseXML() override;
    // The days as a number (0 when the text is empty or not a number).
    int GetPasswordExpiresDays() const;
    bool IsPasswordExpiresDaysMissing() const { return m_passwordExpiryMissing; }

private:
    std::string m_passwordExpiresDays;
    bool m_passwordExpiryMissing = false;
};
