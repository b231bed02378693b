#pragma once
// "responseAuthentication": the server's answer to registerAuthentication, with its version and
// a nonce for the password digest, or a failure. Received; dispatched to the session controller.

#include "connection/KTPXMLMessage.h"

class CKTPResponseAuthentication : public CKTPXMLMessage {
public:
    CKTPResponseAuthentication();

    std::string GetCommandName() const override { return "responseAuthentication"; }
    // Reads the application id and its OEM text, the document's version, and either the nonce
    // and id or the failure cause. Always true.
    bool ParseXML() override;

    std::string GetNonce() const { return m_nonce; }
    // 0 when a nonce arrived; 1 for the cause "UnknownID" (exact case); 2 for any other cause or
    // none.
    int GetFailureCause() const { return m_failureCause; }

private:
    std::string m_nonce;
    int m_failureCause = 2;
};
