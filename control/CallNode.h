#pragma once
// One call of the user's line: its identity and remote party, its display state (the
// ESPCallState numbering: 0 idle, 1 alerting, 2 active, 3 held, 4 remotely held, 5 released,
// 6 detached, 7 remotely alerting, 8 locally alerting), the controls the server allows on it and
// the controls the user asked for before the server allowed them (bits 2 answer, 4 hold,
// 8 retrieve).
//
// The reader thread updates a record while the user-interface thread reads it and asks for
// controls, so every field sits under the record's own lock and every getter returns a copy.
// Records are shared (std::shared_ptr): one taken out of the switchboard stays readable for
// whoever still holds it.

#include <mutex>
#include <string>

class CCallNode {
public:
    static constexpr int kAnswer = 2;
    static constexpr int kHold = 4;
    static constexpr int kRetrieve = 8;

    // Empty texts, state 0, hold and retrieve allowed (answer not yet), nothing pending.
    CCallNode();
    virtual ~CCallNode();
    CCallNode(const CCallNode &) = delete;
    CCallNode &operator=(const CCallNode &) = delete;

    void SetPhoneNumber(const std::string &number) { Write(m_phoneNumber, number); }
    std::string GetPhoneNumber() const { return Read(m_phoneNumber); }
    void SetCountryCode(const std::string &countryCode) { Write(m_countryCode, countryCode); }
    std::string GetCountryCode() const { return Read(m_countryCode); }
    void SetCallId(const std::string &callId) { Write(m_callId, callId); }
    std::string GetCallId() const { return Read(m_callId); }
    void SetName(const std::u16string &name) { Write(m_name, name); }
    std::u16string GetName() const { return Read(m_name); }

    // The previous state takes the current one, then the state takes `state`.
    void SetState(int state);
    // Corrects the state of the change just made, leaving the previous state as it was: the
    // state machine refines the state of one update in two steps.
    void ReplaceState(int state) { Write(m_state, state); }
    int GetState() const { return Read(m_state); }
    int GetPreviousState() const { return Read(m_previousState); }
    // The previous personality takes the current one, then the personality takes `personality`.
    void SetPersonality(int personality);
    int GetPersonality() const { return Read(m_personality); }
    int GetPreviousPersonality() const { return Read(m_previousPersonality); }
    void SetReleaseCause(int releaseCause) { Write(m_releaseCause, releaseCause); }
    int GetReleaseCause() const { return Read(m_releaseCause); }

    // Pending actions: OR the bits in; true when any of the bits is set; clear the bits.
    void SetPendingAction(int mask) { ChangeBits(m_pendingActions, mask, 0); }
    bool IsActionPending(int mask) const { return (Read(m_pendingActions) & mask) != 0; }
    void ClearPendingAction(int mask) { ChangeBits(m_pendingActions, 0, mask); }
    // Allowed controls: OR the bits in; true when any of the bits is set; set to 0; read.
    void AllowControl(int mask) { ChangeBits(m_allowedControls, mask, 0); }
    bool IsControlAllowed(int mask) const { return (Read(m_allowedControls) & mask) != 0; }
    void ClearControl() { Write(m_allowedControls, 0); }
    int GetControlFlags() const { return Read(m_allowedControls); }

    // Whether the call was locally alerting with personality 0 before the latest update.
    void SetLocalAlerting(bool wasLocalAlerting) { Write(m_wasLocalAlerting, wasLocalAlerting); }
    bool IsLocalAlerting() const { return Read(m_wasLocalAlerting); }

    // The user asks for a control. True when the server allows it now: its pending bit is
    // cleared and the caller sends the action. Otherwise the request is remembered (pending bit
    // set) and false is returned. One step under the lock, so that a request racing
    // ReplaceAllowedControls is neither lost nor performed twice.
    bool PerformOrMarkPending(int mask);
    // The server says which controls it allows: the allowed mask becomes `flags`. Returns the
    // pending bits that are allowed now and clears them; the caller performs those actions.
    int ReplaceAllowedControls(int flags);

private:
    template <class T> T Read(const T &field) const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return field;
    }
    template <class T> void Write(T &field, const T &value)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        field = value;
    }
    // Changes bits of a mask under the lock: ORs `set` in, then clears `clear`.
    void ChangeBits(int &mask, int set, int clear);

    mutable std::mutex m_lock;
    std::string m_phoneNumber;
    std::string m_countryCode;
    std::string m_callId;
    std::u16string m_name;
    int m_state = 0;
    int m_personality = 0;
    int m_previousState = 0;
    int m_previousPersonality = 0;
    int m_releaseCause = 0;
    int m_pendingActions = 0;
    int m_allowedControls = kHold | kRetrieve;
    bool m_wasLocalAlerting = false;
};
