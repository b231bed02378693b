/*
 * Builds the password change message from the user id, session id and both passwords stored by
 * SetHeaderValues, which therefore has to run before CreateXML.
 */
#include "dataprotocol/ZRIPasswordModifyRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

bool CZRIPasswordModifyRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    // One test guards the attributes and all children, so the passwords are not written without
    // the user they belong to.
    if (!m_userId.empty()) {
        SetCommandAttributes(*this, m_pendingCommand, "PasswordModifyRequest", true);
        AddUserId(m_pendingCommand);
        AddChildElement(m_pendingCommand, "oldPassword", m_oldPassword, "", "");
        AddChildElement(m_pendingCommand, "newPassword", m_newPassword, "", "");
    }
    ReleaseDocument();
    return true;
}

void CZRIPasswordModifyRequest::SetHeaderValues(const std::string &userId, const std::string &sessionId,
                                                const std::string &oldPassword,
                                                const std::string &newPassword)
{
    SetUserId(userId);
    SetSessionId(sessionId);
    m_oldPassword = oldPassword;
    m_newPassword = newPassword;
}
