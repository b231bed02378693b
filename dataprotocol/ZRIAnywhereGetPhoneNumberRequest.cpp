/*
 * Builds one query per known location from a snapshot of the service configuration. Headers and
 * session id come first, then the commands, and the document is released last.
 */
#include "dataprotocol/ZRIAnywhereGetPhoneNumberRequest.h"

#include "core/ServiceConfig.h"
#include "dataprotocol/ZRICommandFrame.h"

void CZRIAnywhereGetPhoneNumberRequest::SetHeaderValues(const std::string &userId,
                                                        const std::string &serverVersion,
                                                        const std::string &sessionId)
{
    SetUserVersionSession(*this, userId, serverVersion, sessionId);
}

bool CZRIAnywhereGetPhoneNumberRequest::CreateXML()
{
    CServiceVYConfig::LocationMap locations;
    // With no configuration set, the map stays empty and no command is added.
    if (m_serviceConfig) {
        CSingleLock lock(&m_serviceConfig->GetLock());
        // Copied so that the XML is built from it outside the lock's scope.
        locations = m_serviceConfig->GetVYConfig().GetLocations();
    }
    CreateCommandHeaders();
    AddSessionId();
    for (const auto &[number, location] : locations) {
        if (location.phoneNumber.empty())
            continue;
        // The first command uses up a pending element if there is one; clearing it makes later
        // rounds create their own.
        XmlNode command = m_pendingCommand ? m_pendingCommand : m_document.createElement("command");
        m_pendingCommand = XmlNode();
        SetCommandAttributes(*this, command, "UserCalVoraAnywhereGetPhoneNumberRequest", true);
        AddUserId(command);
        AddChildElement(command, "phoneNumber", location.phoneNumber, "", "");
        m_documentElement.appendChild(command);
    }
    ReleaseDocument();
    return true;
}
