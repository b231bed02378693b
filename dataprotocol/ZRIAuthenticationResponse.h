#pragma once
// "AuthenticationResponse": the nonce the login request signs the password with, and the
// document's version. Received; dispatched to the session controller.

#include "connection/ZRIXMLMessage.h"

class CZRIAuthenticationResponse : public CZRIXMLMessage {
public:
    CZRIAuthenticationResponse();

    bool ParseXML() override;
    std::string GetNonce() const { return m_nonce; }
    std::string GetPasswordAlgorithm() const { return m_passwordAlgorithm; }

private:
    std::string m_nonce;
    std::string m_passwordAlgorithm;
};
