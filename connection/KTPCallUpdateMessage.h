#pragma once
// "callUpdate": the server reports a change of one call of the line. Received; dispatched to the
// call controller, whose call state machine gives the numbers their meaning.

#include "connection/KTPXMLMessage.h"

class CKTPCallUpdateMessage : public CKTPXMLMessage {
public:
    CKTPCallUpdateMessage();

    std::string GetCommandName() const override { return "callUpdate"; }
    // Reads the first of each element anywhere in the document; a missing element leaves an
    // empty text or 0, a number is read from its leading digits. Always true.
    bool ParseXML() override;

    int GetState() const { return m_state; }
    int GetReleaseCause() const { return m_releaseCause; }
    int GetPersonality() const { return m_personality; }
    std::string GetRemoteCountryCode() const { return m_remoteCountryCode; }
    std::string GetRemoteNumber() const { return m_remoteNumber; }
    // Wide, so that names outside the narrow code page survive.
    std::u16string GetRemoteName() const { return m_remoteName; }
    std::string GetCallId() const { return m_callId; }

private:
    // The leading integer of the element's text; 0 when it is missing.
    int ReadInteger(const char *name);

    int m_state = 0;
    int m_releaseCause = 0;
    int m_personality = 0;
    std::string m_remoteCountryCode;
    std::string m_remoteNumber;
    std::u16string m_remoteName;
    std::string m_callId;
};
