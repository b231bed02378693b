#pragma once
// The group's voice portal: GroupVoiceMessagingGroupGetVoicePortalRequest17sp4 with the service
// provider id and group id of the login (both written even when empty; no user id).

#include "connection/ZRIXMLMessage.h"

class CZRIGroupVoiceMessagingGroupGetVoicePortalRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    // The user id is not used by this request.
    void SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                         const std::string &sessionId, const std::string &serviceProviderId,
                         const std::string &groupId);

private:
    std::string m_serviceProviderId;
    std::string m_groupId;
};
