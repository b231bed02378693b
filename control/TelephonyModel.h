#pragma once
// What the server's profileUpdate events say about the user's line: the profile, the call
// capabilities (three-way and n-way calling, call logs, voice messaging), message waiting and
// the group's voice portal extension. Observers receive CTelephonyModelUpdated: 0 profile
// capabilities, 1 service indications, 2 message waiting.
//
// Written on the socket reader thread (the call controller), read on the user-interface thread:
// the flags are atomic, the profile and the extension sit under the model's lock, and getters
// return copies. Notifications run on the writer's thread after the lock is released.

#include "connection/UserProfile.h"
#include "core/Subject.h"

#include <atomic>
#include <mutex>
#include <string>

class CTelephonyModel : public CSubject {
public:
    static constexpr int kSubjectId = 12;

    CTelephonyModel();

    void SetUserProfile(const SUserProfile &profile);
    SUserProfile GetUserProfile() const;

    // Store the flag without notifying.
    void SetVoiceMessagingEnabled(bool enabled) { m_voiceMessagingEnabled = enabled; }
    void SetCallLogsAvailable(bool available) { m_callLogsAvailable = available; }
    void SetThreeWayCallEnabled(bool enabled) { m_threeWayCallEnabled = enabled; }
    void SetNWayCallEnabled(bool enabled) { m_nWayCallEnabled = enabled; }
    void SetHasVoiceMessages(bool hasMessages) { m_hasVoiceMessages = hasMessages; }

    bool IsVoiceMessagingEnabled() const { return m_voiceMessagingEnabled; }
    bool IsCallLogsAvailable() const { return m_callLogsAvailable; }
    bool IsThreeWayCallEnabled() const { return m_threeWayCallEnabled; }
    bool IsNWayCallEnabled() const { return m_nWayCallEnabled; }
    bool HasVoiceMessages() const { return m_hasVoiceMessages; }

    void SetVoicePortalExtension(const std::string &extension);
    std::string GetVoicePortalExtension() const;

    // Notifies type 0 with the five capability flags.
    void NotifyProfile();
    // For every profileUpdate after the first: a service indication notifies type 1 with the five
    // indications (message waiting is left as it was); otherwise a changed message-waiting flag
    // is stored and notified as type 2; otherwise nothing.
    void UpdateIndications(bool callForwardingAlways, bool expressProfile, bool doNotDisturb,
                           bool remoteOffice, bool simultaneousRing, bool hasVoiceMessages);
    // Voice messaging and call logs off, no extension, an empty profile. Message waiting and the
    // three-way and n-way flags keep their values.
    void Reset();

private:
    std::atomic<bool> m_hasVoiceMessages{false};
    std::atomic<bool> m_voiceMessagingEnabled{false};
    std::atomic<bool> m_callLogsAvailable{false};
    std::atomic<bool> m_threeWayCallEnabled{false};
    std::atomic<bool> m_nWayCallEnabled{false};
    mutable std::mutex m_lock;
    std::string m_voicePortalExtension; // guarded by m_lock
    SUserProfile m_profile;             // guarded by m_lock
};
