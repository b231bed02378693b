/*
 * Builds the request for the group's phone list, at user or group level as the flags from
 * SetHeaderValues decide. CreateXML checks the ids, fills the one pending command, optionally adds
 * the exact-group criterion through AddExactUserGroup, and releases the document last.
 */
#include "dataprotocol/ZRIGroupDirectoryRequest.h"

#include "core/Logger.h"
#include "dataprotocol/ZRICommandFrame.h"
#include "dataprotocol/ZRIProtocolValues.h"

namespace {
constexpr const char *kClass = "CZRIGroupDirectoryRequest";
constexpr const char *kMethod = "CreateXMLGroupOnly";
} // namespace

void CZRIGroupDirectoryRequest::SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                                                const std::string &sessionId, bool exactUserGroup,
                                                bool userLevel)
{
    // The service provider and group ids are not set here, yet CreateXML reads both, so they must
    // be in place before it runs.
    SetUserId(userId);
    SetVersion(serverVersion);
    SetSessionId(sessionId);
    m_exactUserGroup = exactUserGroup;
    m_userLevel = userLevel;
}

bool CZRIGroupDirectoryRequest::CreateXML()
{
    const std::string serviceProviderId = GetServiceProviderId();
    const std::string groupId = GetGroupId();
    // Checked before the headers are created, so a refusal adds nothing to the document. The
    // user-level command is refused too, although without the criterion it sends neither id.
    if (serviceProviderId.empty() || groupId.empty()) {
        LogEntryText(LOG_ERROR, kClass, kMethod,
                     "Either the SP or Gourp id is not available to create Group Directory request.");
        return false;
    }
    CreateCommandHeaders();
    AddSessionId();
    if (m_userLevel) {
        SetCommandAttributes(*this, m_pendingCommand, "UserPhoneDirectoryGetListRequest", true);
        AddChildElement(m_pendingCommand, "userId", m_userId, "", "");
        AddChildElement(m_pendingCommand, "includeCommonPhoneList", "true", "", "");
    } else {
        SetCommandAttributes(*this, m_pendingCommand, "GroupPhoneDirectoryGetListRequest18", true);
        AddChildElement(m_pendingCommand, "serviceProviderId", serviceProviderId, "", "");
        AddChildElement(m_pendingCommand, "groupId", groupId, "", "");
        AddChildElement(m_pendingCommand, "isExtendedInfoRequested", "false", "", "");
    }
    // The criterion goes in after the command's own fields. If it cannot be created, the method
    // returns before ReleaseDocument and the request is left unfinished.
    if (m_exactUserGroup && !AddExactUserGroup(serviceProviderId, groupId))
        return false;
    ReleaseDocument();
    return true;
}

bool CZRIGroupDirectoryRequest::AddExactUserGroup(const std::string &serviceProviderId,
                                                  const std::string &groupId)
{
    XmlNode criterion = CreateChildElement(m_pendingCommand, "searchCriteriaExactUserGroup", "", "", "");
    if (!criterion) {
        LogEntryText(LOG_ERROR, kClass, kMethod,
                     "Could not create child element for searchCriteriaExactUserGroup node");
        return false;
    }
    // CreateXML has already refused empty ids, so a call from there writes both children.
    if (!serviceProviderId.empty())
        AddChildElement(criterion, "serviceProviderId", serviceProviderId, "", "");
    if (!groupId.empty())
        AddChildElement(criterion, "groupId", groupId, "", "");
    return true;
}
