#pragma once
// The user's telephony capabilities, as the profile updates of the call-control protocol report
// them, and the message-waiting state. A service reset leaves them alone.

class CServiceTelephonyConfig {
public:
    virtual ~CServiceTelephonyConfig() = default;

    bool IsThreeWayCallEnabled() const { return threeWayCallEnabled; }
    void SetThreeWayCallEnabled(bool enabled) { threeWayCallEnabled = enabled; }
    bool IsNWayCallEnabled() const { return nWayCallEnabled; }
    void SetNWayCallEnabled(bool enabled) { nWayCallEnabled = enabled; }
    bool IsVoiceMessagingEnabled() const { return voiceMessagingEnabled; }
    void SetVoiceMessagingEnabled(bool enabled) { voiceMessagingEnabled = enabled; }
    bool IsCallLogsEnabled() const { return callLogsEnabled; }
    void SetCallLogsEnabled(bool enabled) { callLogsEnabled = enabled; }
    bool HasVoiceMessages() const { return hasVoiceMessages; }
    void SetHasVoiceMessages(bool waiting) { hasVoiceMessages = waiting; }
    // The voice messaging flag as last passed to the message-waiting indicator.
    bool GetVoiceMessagingAvailable() const { return voiceMessagingAvailable; }
    void SetVoiceMessagingAvailable(bool available) { voiceMessagingAvailable = available; }

private:
    bool threeWayCallEnabled = false;
    bool nWayCallEnabled = false;
    bool voiceMessagingEnabled = false;
    bool callLogsEnabled = false;
    bool hasVoiceMessages = false;
    bool voiceMessagingAvailable = false;
};
