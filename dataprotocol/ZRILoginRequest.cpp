/*
 * Builds the login command from a password that arrives already signed; the plain password is not
 * seen here. SetHeaderValues must run before CreateXML, which picks the command name from the
 * stored version.
 */
#include "dataprotocol/ZRILoginRequest.h"

#include "connection/KTPFieldText.h"
#include "dataprotocol/ZRICommandFrame.h"

bool CZRILoginRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    // The match is on the whole text, so "14" or "14.0.1" gets LoginRequest14sp4.
    const bool release14 = LowerCaseAscii(GetVersion()) == "14.0";
    SetCommandAttributes(*this, m_pendingCommand, release14 ? "LoginRequest" : "LoginRequest14sp4", false);
    AddUserId(m_pendingCommand);
    if (!m_signedPassword.empty())
        AddChildElement(m_pendingCommand, "signedPassword", m_signedPassword, "", "");
    ReleaseDocument();
    return true;
}

void CZRILoginRequest::SetHeaderValues(const std::string &userId, const std::string &signedPassword,
                                       const std::string &serverVersion, const std::string &sessionId)
{
    SetUserId(userId);
    m_signedPassword = signedPassword;
    SetVersion(serverVersion);
    SetSessionId(sessionId);
}
