/*
 * Reads the login challenge into the message. Version and user id are set only when their element
 * is found, while the nonce and algorithm go straight into the members behind the getters.
 */
#include "dataprotocol/ZRIAuthenticationResponse.h"

CZRIAuthenticationResponse::CZRIAuthenticationResponse()
{
    SetMessageType(0);
    SetMessageName("AuthenticationResponse");
}

bool CZRIAuthenticationResponse::ParseXML()
{
    std::string text;
    if (FindElement("QRVL:QuorvelDocument", nullptr, "version", &text, nullptr))
        SetVersion(text);
    if (FindElement("userId", &text, nullptr, nullptr, nullptr))
        SetUserId(text);
    FindElement("nonce", &m_nonce, nullptr, nullptr, nullptr);
    FindElement("passwordAlgorithm", &m_passwordAlgorithm, nullptr, nullptr, nullptr);
    return true;
}
