/*
 * Turns a received profile document into the fields that the getters hand out. ParseXML drives it:
 * profile texts first, then the document's version and the major version taken from it, then voice
 * messaging, services and call features. Two of the call features depend on the major version, so
 * the version has to be read before them. A missing element clears some flags and leaves others as
 * they were, depending on which reader looks it up.
 */
#include "connection/KTPProfileUpdateMessage.h"

#include "connection/KTPFieldText.h"
#include "core/Utils.h"

#include <utility>

CKTPProfileUpdateMessage::CKTPProfileUpdateMessage() { SetMessageType(1); }

bool CKTPProfileUpdateMessage::IsElementOn(const char *name)
{
    std::string text;
    return FindElement(name, &text, nullptr, nullptr, nullptr) && text == "On";
}

bool CKTPProfileUpdateMessage::IsElementTrue(const char *name, bool &exists)
{
    std::string text;
    // Presence is reported apart from the text, so the caller can tell an element saying "false"
    // from one that is missing.
    exists = FindElement(name, &text, nullptr, nullptr, nullptr);
    return exists && LowerCaseAscii(text) == "true";
}

void CKTPProfileUpdateMessage::ReadProfile()
{
    const std::pair<const char *, std::string SUserProfile::*> fields[] = {
        {"firstName", &SUserProfile::firstName},
        {"lastName", &SUserProfile::lastName},
        {"phone", &SUserProfile::phone},
        {"extension", &SUserProfile::extension},
        {"email", &SUserProfile::email},
        {"groupName", &SUserProfile::groupName},
        {"serviceProviderName", &SUserProfile::serviceProviderName},
        {"nationalPrefix", &SUserProfile::nationalPrefix},
    };
    for (const auto &[name, field] : fields)
        FindElement(name, &(m_profile.*field), nullptr, nullptr, nullptr);
}

// Voice messaging is on with the server's own group or a third party's; messages wait when either
// says so ("true" in any letter case).
void CKTPProfileUpdateMessage::ReadVoiceMessaging()
{
    m_voiceMessagingOn = IsElementOn("voiceMessagingGroup");
    bool exists = false;
    const bool ownMessages = IsElementTrue("hasVMMessages", exists);
    if (exists)
        m_hasVoiceMessages = ownMessages;
    // The third party is asked only while the flag is not yet true: "False" in the first element
    // and "TRUE" in the second store false, then true.
    if (!m_hasVoiceMessages) {
        const bool thirdPartyMessages = IsElementTrue("hasThirdPartyVMMessages", exists);
        if (exists)
            m_hasVoiceMessages = thirdPartyMessages;
    }
    // This can only switch voice messaging on, so it never undoes an "On" found for the first
    // group.
    if (IsElementOn("thirdPartyVMGroup"))
        m_voiceMessagingOn = true;
}

bool CKTPProfileUpdateMessage::ParseXML()
{
    ReadProfile();
    std::string version;
    bool found = false;
    if (FindElement("QuorvelDocument", nullptr, "version", &version, &found) && found)
        SetVersion(version);
    m_serverMajorVersion = CUtils::GetMajorVersion(GetVersion());

    ReadVoiceMessaging();

    // A service is assigned when its element is there, whatever its text.
    const std::pair<const char *, bool CKTPProfileUpdateMessage::*> services[] = {
        {"cfa", &CKTPProfileUpdateMessage::m_cfa},         {"tpx", &CKTPProfileUpdateMessage::m_tpx},
        {"dnd", &CKTPProfileUpdateMessage::m_dnd},         {"ro", &CKTPProfileUpdateMessage::m_ro},
        {"simring", &CKTPProfileUpdateMessage::m_simRing},
    };
    for (const auto &[name, flag] : services) {
        if (FindElement(name, nullptr, nullptr, nullptr, nullptr))
            this->*flag = true;
    }

    // Servers before 12 always keep call logs; 12 always offers three-way calls.
    m_hasCallLogs = m_serverMajorVersion < 12 || IsElementOn("callLogs");
    // Major version 11 has call logs without any element but needs `threeWayCall` "On"; 12 is the
    // reverse; 13 needs both elements.
    m_threeWayCall = m_serverMajorVersion == 12 || IsElementOn("threeWayCall");
    m_nWayCall = IsElementOn("nWayCall");
    return true;
}
