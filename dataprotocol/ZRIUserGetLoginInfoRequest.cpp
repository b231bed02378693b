/*
 * Builds the command that asks for a user's login information. SetHeaderValues comes before
 * CreateXML, where the stored user id decides whether the attributes and the userId element are
 * written.
 */
#include "dataprotocol/ZRIUserGetLoginInfoRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

bool ZRIUserGetLoginInfoRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    if (!m_userId.empty()) {
        SetCommandAttributes(*this, m_pendingCommand, "UserGetLoginInfoRequest", true);
        AddUserId(m_pendingCommand);
    }
    ReleaseDocument();
    return true;
}

void ZRIUserGetLoginInfoRequest::SetHeaderValues(const std::string &userId, const std::string &sessionId)
{
    SetUserId(userId);
    SetSessionId(sessionId);
}
