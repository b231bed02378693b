#pragma once
// The group's voice portal: its extension (serviceInstanceProfile/extension), empty when absent.

#include "connection/ZRIXMLMessage.h"

class CZRIGroupVoiceMessagingGroupGetVoicePortalResponse : public CZRIXMLMessage {
public:
    CZRIGroupVoiceMessagingGroupGetVoicePortalResponse();

    bool ParseXML() override;
    std::string GetExtension() const { return m_extension; }

private:
    std::string m_extension;
};
