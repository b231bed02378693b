#pragma once
// Event of the switchboard model (subject 6): one call of the line.
//
// Update types and the fields the switchboard fills: 3 added (call id, state, remote number and
// name, personality); 0 updated (the same and local alerting); 1 removed (call id,
// personality, state 5, remote number); 5 call-control information (call id, control flags);
// 6 all calls cleared (none; sent after one remove event per held call).

#include "core/StateChangedEvent.h"

#include <string>

class CCallUpdateEvent : public IStateChangedEvent {
public:
    enum { kUpdated = 0, kRemoved = 1, kAdded = 3, kControlInfo = 5, kCleared = 6 };

    int GetUpdateType() const { return m_updateType; }
    void SetUpdateType(int updateType) { m_updateType = updateType; }
    int GetCallState() const { return m_callState; }
    void SetCallState(int callState) { m_callState = callState; }
    std::string GetRemoteNumber() const { return m_remoteNumber; }
    void SetRemoteNumber(const std::string &remoteNumber) { m_remoteNumber = remoteNumber; }
    std::u16string GetRemoteName() const { return m_remoteName; }
    void SetRemoteName(const std::u16string &remoteName) { m_remoteName = remoteName; }
    int GetPersonality() const { return m_personality; }
    void SetPersonality(int personality) { m_personality = personality; }
    std::string GetCallId() const { return m_callId; }
    void SetCallId(const std::string &callId) { m_callId = callId; }
    bool IsLocalAlerting() const { return m_localAlerting; }
    void SetLocalAlerting(bool localAlerting) { m_localAlerting = localAlerting; }
    // Passed on unchanged: 2 answer, 4 hold, 8 retrieve.
    int GetControlFlags() const { return m_controlFlags; }
    void SetControlFlags(int controlFlags) { m_controlFlags = controlFlags; }

private:
    // Type and state are set by every sender; -1 until then.
    int m_updateType = -1;
    int m_callState = -1;
    std::string m_remoteNumber;
    std::u16string m_remoteName; // wide text, an owned copy
    int m_personality = 0;
    std::string m_callId;
    bool m_localAlerting = false;
    int m_controlFlags = 0;
};
