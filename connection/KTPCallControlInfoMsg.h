#pragma once
// "callControlInfo": the server says which controls the user may use on a call. Received;
// dispatched to the call controller.

#include "connection/KTPXMLMessage.h"

class CKTPCallControlInfoMsg : public CKTPXMLMessage {
public:
    CKTPCallControlInfoMsg();

    std::string GetCommandName() const override { return "callControlInfo"; }
    // Reads the call id and adds the bit of every `control` whose text is exactly "True". False
    // (flags 0) only when the controls cannot be selected.
    bool ParseXML() override;

    std::string GetCallId() const { return m_callId; }
    // Bits: 2 answer, 4 hold, 8 retrieve.
    int GetControlFlags() const { return m_controlFlags; }

private:
    std::string m_callId;
    int m_controlFlags = 0;
};
