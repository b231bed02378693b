/*
 * Builds the command that asks for a user's basic call log list. SetHeaderValues stores the user
 * id, version and session id, and has to be called before CreateXML puts the command together.
 */
#include "dataprotocol/ZRIUserCallLogsRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

void CZRIUserCallLogsRequest::SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                                              const std::string &sessionId)
{
    SetUserVersionSession(*this, userId, serverVersion, sessionId);
}

bool CZRIUserCallLogsRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    SetCommandAttributes(*this, m_pendingCommand, "UserBasicCallLogsGetListRequest14sp4", true);
    AddUserId(m_pendingCommand);
    ReleaseDocument();
    return true;
}
