/*
 * Builds a request with a single command whose only parameter is the user id; SetHeaderValues
 * supplies the identity values and has to run before CreateXML writes them out.
 */
#include "dataprotocol/ZRIPersonalDirectoryRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

void CZRIPersonalDirectoryRequest::SetHeaderValues(const std::string &userId,
                                                   const std::string &serverVersion,
                                                   const std::string &sessionId)
{
    SetUserVersionSession(*this, userId, serverVersion, sessionId);
}

bool CZRIPersonalDirectoryRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    SetCommandAttributes(*this, m_pendingCommand, "UserPersonalPhoneListGetListRequest", true);
    AddUserId(m_pendingCommand);
    ReleaseDocument();
    return true;
}
