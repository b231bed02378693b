#pragma once
// "acknowledgement": the client confirms a received message (the session controller acknowledges
// "registerResponse"). Filled by the KTP manager. Here the id is an attribute of `user`:
//   <user userType="CallClient" [userUid] id="…"><message messageName="…"/>
//   <applicationId>…</applicationId></user>

#include "connection/KTPXMLMessage.h"

class CKTPAcknowledgementMessage : public CKTPXMLMessage {
public:
    CKTPAcknowledgementMessage();

    std::string GetCommandName() const override { return "acknowledgement"; }
    bool BuildXML() override;

    void SetAcknowledgedMessage(std::string name) { m_acknowledgedMessage = std::move(name); }

private:
    std::string m_acknowledgedMessage;
};
