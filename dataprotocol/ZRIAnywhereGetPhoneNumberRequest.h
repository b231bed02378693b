#pragma once
// The details of every Anywhere location: one UserCalVoraAnywhereGetPhoneNumberRequest command
// per location phone number of the service configuration, in that record's order.

#include "connection/ZRIXMLMessage.h"

class CServiceConfig;

class CZRIAnywhereGetPhoneNumberRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                         const std::string &sessionId);
    // The process-wide service configuration (not owned).
    void SetServiceConfig(CServiceConfig *serviceConfig) { m_serviceConfig = serviceConfig; }

private:
    CServiceConfig *m_serviceConfig = nullptr;
};
