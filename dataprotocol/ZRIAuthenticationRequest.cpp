/*
 * Builds the first message of a login from the user id and session id that SetHeaderValues stored
 * beforehand.
 */
#include "dataprotocol/ZRIAuthenticationRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

bool CZRIAuthenticationRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    if (!m_userId.empty()) {
        // Written one by one because this command has an empty xmlns, which SetCommandAttributes
        // does not write.
        AddAttribute(m_pendingCommand, "xsi:type", "AuthenticationRequest");
        AddAttribute(m_pendingCommand, "xmlns", "");
        AddAttribute(m_pendingCommand, "xmlns:xsi", kXsiNamespace);
        AddUserId(m_pendingCommand);
    }
    ReleaseDocument();
    return true;
}

void CZRIAuthenticationRequest::SetHeaderValues(const std::string &userId, const std::string &sessionId)
{
    SetUserId(userId);
    SetSessionId(sessionId);
}
