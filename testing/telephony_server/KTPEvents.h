#pragma once
// The KTP events the server sends on its own about the line, as documents to push to a client:
// callUpdate, sessionUpdate (end-point control, conference), callControlInfo and profileUpdate.
// Texts are UTF-8 here; the documents carry them as the server does, in ISO-8859-1 with a
// character reference for anything beyond ASCII.

#include <optional>
#include <string>
#include <vector>

namespace testing_telephony {

inline constexpr const char *kEventVersion = "17.0";

struct SCallUpdate {
    std::string callId;
    int state = 0;       // 0 idle ... 6 detached (7 and 8 are never sent by a real server)
    // 0 the call rings here, 1 it was placed from here, 2 a caller's terminating call to this
    // line (the server process offers it to voice mail and looks its caller up in Outlook)
    int personality = 0;
    std::string number;
    std::string countryCode;
    std::string name;
    int releaseCause = 0;
};

struct SSessionUpdate {
    std::optional<bool> epControl;         // no element when unset
    std::optional<std::string> conference; // conferenceState ("Active", "Held", "Released"); none when unset
    std::vector<std::string> conferenceCalls;
};

// Bits: 2 answer, 4 hold, 8 retrieve; each control is written, "True" or "False".
struct SCallControlInfo {
    std::string callId;
    int controlFlags = 0;
};

struct SProfileUpdate {
    std::string firstName, lastName, phone, extension, email, groupName, serviceProviderName, nationalPrefix;
    bool voiceMessaging = false;
    bool hasVoiceMessages = false;
    bool callLogs = false;
    bool threeWayCall = false;
    bool nWayCall = false;
    // The service indications present in the document.
    bool cfa = false, tpx = false, dnd = false, ro = false, simring = false;
};

std::string CallUpdateDocument(const SCallUpdate &update, const std::string &version = kEventVersion);
std::string SessionUpdateDocument(const SSessionUpdate &update, const std::string &version = kEventVersion);
std::string CallControlInfoDocument(const SCallControlInfo &info, const std::string &version = kEventVersion);
std::string ProfileUpdateDocument(const SProfileUpdate &update, const std::string &version = kEventVersion);

// UTF-8 text escaped for an ISO-8859-1 document: markup characters as entities, anything beyond
// ASCII as a character reference.
std::string EscapeWireText(const std::string &text);

} // namespace testing_telephony
