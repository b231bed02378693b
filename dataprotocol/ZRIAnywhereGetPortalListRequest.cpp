/*
 * Builds the query for the user's Anywhere portals. SetHeaderValues has to run before CreateXML,
 * which writes the stored session id and user id into the command and releases the document once
 * the command is complete.
 */
#include "dataprotocol/ZRIAnywhereGetPortalListRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

void CZRIAnywhereGetPortalListRequest::SetHeaderValues(const std::string &userId,
                                                       const std::string &serverVersion,
                                                       const std::string &sessionId)
{
    SetUserVersionSession(*this, userId, serverVersion, sessionId);
}

bool CZRIAnywhereGetPortalListRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    SetCommandAttributes(*this, m_pendingCommand, "UserCalVoraAnywhereGetAvailablePortalListRequest", true);
    AddUserId(m_pendingCommand);
    ReleaseDocument();
    return true;
}
