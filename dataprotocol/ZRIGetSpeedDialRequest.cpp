/*
 * Builds one document that asks for both speed-dial lists, so a single answer can carry both.
 */
#include "dataprotocol/ZRIGetSpeedDialRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

void CZRIGetSpeedDialRequest::SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                                              const std::string &sessionId)
{
    SetUserVersionSession(*this, userId, serverVersion, sessionId);
}

bool CZRIGetSpeedDialRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    SetCommandAttributes(*this, m_pendingCommand, "UserSpeedDial8GetListRequest", true);
    AddUserId(m_pendingCommand);
    // The first command must be appended before m_pendingCommand is reassigned to the second one,
    // which is still pending when ReleaseDocument runs.
    m_documentElement.appendChild(m_pendingCommand);
    m_pendingCommand = m_document.createElement("command");
    SetCommandAttributes(*this, m_pendingCommand, "UserSpeedDial100GetListRequest17sp1", true);
    AddUserId(m_pendingCommand);
    ReleaseDocument();
    return true;
}
