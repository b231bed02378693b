/*
 * Builds the command that asks for the server's software version. The session id has to be stored
 * through SetHeaderValues before CreateXML runs.
 */
#include "dataprotocol/ZRISystemSoftwareVersionGetRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

bool CZRISystemSoftwareVersionGetRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    SetCommandAttributes(*this, m_pendingCommand, "SystemSoftwareVersionGetRequest", true);
    ReleaseDocument();
    return true;
}

void CZRISystemSoftwareVersionGetRequest::SetHeaderValues(const std::string &sessionId)
{
    SetSessionId(sessionId);
}
