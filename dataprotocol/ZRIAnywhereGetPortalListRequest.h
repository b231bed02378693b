#pragma once
// The Anywhere portals the user may use: UserCalVoraAnywhereGetAvailablePortalListRequest.

#include "connection/ZRIXMLMessage.h"

class CServiceConfig;

class CZRIAnywhereGetPortalListRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                         const std::string &sessionId);
    // Kept for the manager's common fill; the build does not use it.
    void SetServiceConfig(CServiceConfig *serviceConfig) { m_serviceConfig = serviceConfig; }

private:
    CServiceConfig *m_serviceConfig = nullptr;
};
