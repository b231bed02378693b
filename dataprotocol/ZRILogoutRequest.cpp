/*
 * Serves as both an outgoing and a received message. To send, SetHeaderValues precedes CreateXML;
 * on receipt ParseXML keeps the reason text.
 */
#include "dataprotocol/ZRILogoutRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

CZRILogoutRequest::CZRILogoutRequest()
{
    SetMessageType(0);
    SetMessageName("LogoutRequest");
}

bool CZRILogoutRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    SetCommandAttributes(*this, m_pendingCommand, "LogoutRequest", false);
    AddUserId(m_pendingCommand);
    ReleaseDocument();
    return true;
}

bool CZRILogoutRequest::ParseXML()
{
    // The result is not checked because the reason is optional: without it the logout still
    // parses.
    FindElement("reason", &m_reason, nullptr, nullptr, nullptr);
    return true;
}

void CZRILogoutRequest::SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                                        const std::string &sessionId)
{
    SetUserVersionSession(*this, userId, serverVersion, sessionId);
}
