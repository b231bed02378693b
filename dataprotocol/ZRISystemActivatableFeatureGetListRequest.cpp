/*
 * Builds the command that asks the server for its activatable feature table. SetHeaderValues has
 * to run before CreateXML, because CreateXML takes no arguments and works from the values stored
 * in the message.
 */
#include "dataprotocol/ZRISystemActivatableFeatureGetListRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

bool CZRISystemActivatableFeatureGetListRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    SetCommandAttributes(*this, m_pendingCommand, "SystemActivatableFeatureGetListRequest", true);
    ReleaseDocument();
    return true;
}

void CZRISystemActivatableFeatureGetListRequest::SetHeaderValues(const std::string &serverVersion,
                                                                 const std::string &sessionId)
{
    SetVersion(serverVersion);
    SetSessionId(sessionId);
}
