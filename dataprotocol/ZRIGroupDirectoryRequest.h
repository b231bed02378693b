#pragma once
// The phone list of the user's group: the user-level command
//   UserPhoneDirectoryGetListRequest: userId, includeCommonPhoneList "true"
// or the group-level command
//   GroupPhoneDirectoryGetListRequest18: serviceProviderId, groupId, isExtendedInfoRequested "false"
// each optionally followed by searchCriteriaExactUserGroup (serviceProviderId, groupId). Both need
// the service provider id and group id of the login; without them nothing is built.

#include "connection/ZRIXMLMessage.h"

class CZRIGroupDirectoryRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                         const std::string &sessionId, bool exactUserGroup, bool userLevel);

private:
    bool AddExactUserGroup(const std::string &serviceProviderId, const std::string &groupId);

    bool m_exactUserGroup = false;
    bool m_userLevel = true;
};
