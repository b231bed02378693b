#pragma once
// "sessionUpdate": the server reports end-point control and the state of the line's conference.
// Received; dispatched to the call controller.

#include "connection/KTPXMLMessage.h"

#include <memory>
#include <vector>

class CKTPSessionUpdateMessage : public CKTPXMLMessage {
public:
    CKTPSessionUpdateMessage();

    std::string GetCommandName() const override { return "sessionUpdate"; }
    // Reads `epControl` and the first `conference` with its `callIn` children. Every parse
    // starts the conference afresh: no list and state 0 unless this document names one.
    // Always true.
    bool ParseXML() override;

    bool HasEpControl() const { return m_hasEpControl; }
    // True only for the exact text "True".
    bool GetEpControl() const { return m_epControl; }
    // 2 active, 3 held, 5 released, 0 none or unknown.
    int GetConferenceState() const { return m_conferenceState; }
    // The call ids of the conference in document order, or null when the update named none. The
    // list stays owned by the message.
    const std::vector<std::string> *GetConferenceCalls() const { return m_conferenceCalls.get(); }

private:
    bool m_hasEpControl = false;
    bool m_epControl = false;
    std::unique_ptr<std::vector<std::string>> m_conferenceCalls;
    int m_conferenceState = 0;
};
