/*
 * Carries telephony state to listeners as a bundle of plain flags plus an update type that tells
 * the receiver which group to read. The type and the flags are set independently: no setter
 * changes the type, and no getter consults it. A sender therefore sets both, and a flag it leaves
 * out reads as false rather than as unknown.
 */
#pragma once
// Event of the telephony model (subject 12).
//
// Update types: 0 capabilities of the user's profile (voice messaging, call logs, three-way
// and n-way call, has voice messages); 1 service indications (the five indications);
// 2 message waiting (has voice messages). -1 after construction, never sent.

#include "core/StateChangedEvent.h"

class CTelephonyModelUpdated : public IStateChangedEvent {
public:
    // Unscoped, so the names convert to the int that SetUpdateType takes; the setter itself
    // accepts any int without a range check.
    enum { kProfile = 0, kIndications = 1, kMessageWaiting = 2 };

    int GetUpdateType() const { return m_updateType; }
    void SetUpdateType(int updateType) { m_updateType = updateType; }

    bool IsVoiceMessagingEnabled() const { return m_voiceMessaging; }
    void SetVoiceMessagingEnabled(bool value) { m_voiceMessaging = value; }
    bool IsCallLogsAvailable() const { return m_callLogs; }
    void SetCallLogsAvailable(bool value) { m_callLogs = value; }
    bool IsThreeWayCallEnabled() const { return m_threeWayCall; }
    void SetThreeWayCallEnabled(bool value) { m_threeWayCall = value; }
    bool IsNWayCallEnabled() const { return m_nWayCall; }
    void SetNWayCallEnabled(bool value) { m_nWayCall = value; }

    // The five service indications, in this order.
    void SetServiceIndications(bool callForwardingAlways, bool expressProfile, bool doNotDisturb,
                               bool remoteOffice, bool simultaneousRing)
    {
        // All five are overwritten together, so a caller passes the full state each time. The
        // parameters are adjacent bools, and a swapped pair would still compile.
        m_callForwardingAlways = callForwardingAlways;
        m_expressProfile = expressProfile;
        m_doNotDisturb = doNotDisturb;
        m_remoteOffice = remoteOffice;
        m_simultaneousRing = simultaneousRing;
    }
    bool IsCallForwardingAlways() const { return m_callForwardingAlways; }
    void SetCallForwardingAlways(bool value) { m_callForwardingAlways = value; }
    bool IsExpressProfile() const { return m_expressProfile; }
    void SetExpressProfile(bool value) { m_expressProfile = value; }
    bool IsDoNotDisturb() const { return m_doNotDisturb; }
    void SetDoNotDisturb(bool value) { m_doNotDisturb = value; }
    bool IsRemoteOffice() const { return m_remoteOffice; }
    void SetRemoteOffice(bool value) { m_remoteOffice = value; }
    bool IsSimultaneousRing() const { return m_simultaneousRing; }
    void SetSimultaneousRing(bool value) { m_simultaneousRing = value; }

    // Belongs to two update types, the profile (0) and message waiting (2).
    bool HasVoiceMessages() const { return m_hasVoiceMessages; }
    void SetHasVoiceMessages(bool value) { m_hasVoiceMessages = value; }

private:
    // Equals none of the enumerators, so an event whose type was not set cannot pass for a profile
    // update.
    int m_updateType = -1;
    bool m_voiceMessaging = false;
    bool m_callLogs = false;
    bool m_threeWayCall = false;
    bool m_nWayCall = false;
    bool m_callForwardingAlways = false;
    bool m_expressProfile = false;
    bool m_doNotDisturb = false;
    bool m_remoteOffice = false;
    bool m_simultaneousRing = false;
    bool m_hasVoiceMessages = false;
};
