#pragma once
// "SystemSoftwareVersionGetResponse": the server's software version text, kept as the
// process-wide value GetServerSoftwareVersion (ZRIProtocolValues.h). Making one empties that
// value. Message type -1: no controller handles it.

#include "connection/ZRIXMLMessage.h"

class CZRISystemSoftwareVersionGetResponse : public CZRIXMLMessage {
public:
    // Its message name (GetCommandName).
    static constexpr const char *kMessageName = "ZRISystemSoftwareVersionGetResponse";

    CZRISystemSoftwareVersionGetResponse();

    // The text of the first child of the first `version` element; a failure is shown in a
    // message box.
    bool ParseXML() override;
};
