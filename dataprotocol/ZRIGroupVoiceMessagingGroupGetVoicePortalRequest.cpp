/*
 * Builds the voice portal query in two steps that must run in this order. SetHeaderValues stores
 * the version, session id and the two ids, and CreateXML then writes them into the pending
 * command. The user id parameter is unnamed because nothing is done with it.
 */
#include "dataprotocol/ZRIGroupVoiceMessagingGroupGetVoicePortalRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

void CZRIGroupVoiceMessagingGroupGetVoicePortalRequest::SetHeaderValues(const std::string &,
                                                                        const std::string &serverVersion,
                                                                        const std::string &sessionId,
                                                                        const std::string &serviceProviderId,
                                                                        const std::string &groupId)
{
    SetVersion(serverVersion);
    SetSessionId(sessionId);
    m_serviceProviderId = serviceProviderId;
    m_groupId = groupId;
}

bool CZRIGroupVoiceMessagingGroupGetVoicePortalRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    SetCommandAttributes(*this, m_pendingCommand, "GroupVoiceMessagingGroupGetVoicePortalRequest17sp4", true);
    // Neither id is tested for emptiness here, so a caller that needs a meaningful answer has to
    // supply both.
    AddChildElement(m_pendingCommand, "serviceProviderId", m_serviceProviderId, "", "");
    AddChildElement(m_pendingCommand, "groupId", m_groupId, "", "");
    ReleaseDocument();
    return true;
}
