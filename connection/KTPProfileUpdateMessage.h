#pragma once
// "profileUpdate": the user's profile, voice messaging state, assigned services and the call
// features the server offers. Sent by the server after registration and on every change of the
// profile. Received; dispatched to the call controller.

#include "connection/KTPXMLMessage.h"
#include "connection/UserProfile.h"

class CKTPProfileUpdateMessage : public CKTPXMLMessage {
public:
    CKTPProfileUpdateMessage();

    std::string GetCommandName() const override { return "profileUpdate"; }
    // Reads, from the first element of each name: the profile; the document's version; voice
    // messaging on when `voiceMessagingGroup` or `thirdPartyVMGroup` is exactly "On"; waiting
    // messages from `hasVMMessages`, else `hasThirdPartyVMMessages` ("true" in any case); a
    // service flag for each of `cfa`, `tpx`, `dnd`, `ro`, `simring` that is present (never reset);
    // call logs always below major version 12, else `callLogs` "On"; three-way calls always at
    // major version 12, else `threeWayCall` "On"; n-way calls from `nWayCall` "On". A missing
    // profile element leaves its field as it was. Always true.
    bool ParseXML() override;

    SUserProfile GetUserProfile() const { return m_profile; }
    bool HasVoiceMessages() const { return m_hasVoiceMessages; }
    bool IsVoiceMessagingEnabled() const { return m_voiceMessagingOn; }
    bool HasCallLogs() const { return m_hasCallLogs; }
    bool HasThreeWayCall() const { return m_threeWayCall; }
    bool HasNWayCall() const { return m_nWayCall; }
    bool HasCFA() const { return m_cfa; }
    bool HasTPX() const { return m_tpx; }
    bool HasDND() const { return m_dnd; }
    bool HasRO() const { return m_ro; }
    bool HasSimRing() const { return m_simRing; }

    // True when the first element of that name exists and its text is exactly "On".
    bool IsElementOn(const char *name);

private:
    // The element's text "true" in any letter case; `exists` tells whether it was there.
    bool IsElementTrue(const char *name, bool &exists);
    void ReadProfile();
    void ReadVoiceMessaging();

    bool m_hasVoiceMessages = false;
    bool m_voiceMessagingOn = false;
    bool m_hasCallLogs = false;
    int m_serverMajorVersion = 0;
    bool m_threeWayCall = false;
    bool m_nWayCall = false;
    bool m_cfa = false;
    bool m_tpx = false;
    bool m_dnd = false;
    bool m_ro = false;
    bool m_simRing = false;
    SUserProfile m_profile;
};
