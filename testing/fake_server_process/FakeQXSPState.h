#pragma once
// What the fake server process answers, as scripts set it (FakeQXSPScript.h): the answer of each
// method, the lists and values its methods return, the state that RequestFullUpdate fires, and the
// events to fire before a method answers. A new fake starts with these defaults.

#include "server_process/contract/QXSPTypes.h"

#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace testing_fake_sp {

struct SFakeCall {
    std::string id;
    LONG state = keSPCSActive;
    std::string name;
    std::string number;
    LONG personality = 0;
    VARIANT_BOOL canAnswer = VARIANT_FALSE;
    VARIANT_BOOL canHold = VARIANT_FALSE;
    VARIANT_BOOL canUnhold = VARIANT_FALSE;
};

struct SFakeLocation {
    std::string phoneNumber;
    std::string description;
    VARIANT_BOOL enabled = 0; // 1 on, 0 off, as the server stores it
};

// The state fired by RequestFullUpdate, in the server's order.
struct SFakeFullState {
    LONG session = SP_NOT_LOGGED_IN;
    LONG services = SP_NOT_LOGGED_IN;
    bool optionsVisible = false;
    bool servicesVisible = false;
    std::array<LONG, 13> serviceStates{}; // ESPModifyServices 0-12
    LONG tarvexState = keSPSSDisabled;
    LONG tarvexProfile = 0;
    LONG callHistoryState = keSPSSDisabled;
    VARIANT_BOOL hasVoiceMail = VARIANT_FALSE;
    VARIANT_BOOL voiceMailActive = VARIANT_FALSE;
};

struct SFakeQXSPState {
    std::map<std::string, HRESULT> answers;       // by IQXSP method name; S_OK when not listed
    std::map<LONG, LONG> features;                // GetFeatureAvailability; see FeatureState
    std::string userName;
    std::vector<std::string> searchHistory;       // newest first
    std::vector<std::string> dialHistory;
    LONG historyLowerBound = 0;                   // the lower bound of both history arrays
    std::vector<SFakeCall> calls;
    bool callsAsLocations = false;                // GetCurrentCalls hands out location records
    std::vector<std::string> conference;          // GetConferenceCallsIDs
    // What kind of array GetConferenceCallsIDs hands out: the texts, none at all (null), or the
    // entries' positions as 32-bit numbers (an array of another element type).
    enum class EArrayKind { Texts, None, Numbers } conferenceArray = EArrayKind::Texts;
    std::map<LONG, std::string> activeCallHistory; // GetActiveCallHistory by position
    std::string selection;                        // LinesBoxGetSel, set by LinesBoxSetSel too
    std::vector<SFakeLocation> locations;
    std::map<LONG, std::string> strings;          // GetLocalizedString; E_FAIL for any other id
    SFakeFullState full;
    std::multimap<std::string, std::string> during; // method -> an event line fired once before it answers
    std::set<std::string> held;                     // methods whose next answer waits for the test's release

    HRESULT Answer(const std::string &method) const
    {
        const auto found = answers.find(method);
        return found == answers.end() ? S_OK : found->second;
    }
    // Scripted, or enabled for the 80 defined features and hidden for any other value.
    LONG FeatureState(LONG feature) const
    {
        const auto found = features.find(feature);
        if (found != features.end())
            return found->second;
        return feature >= keSPFAOptionsGeneral && feature <= keSPFAServicesVMGreetingOnly ? keSPFSEnabled : keSPFSHidden;
    }
};

} // namespace testing_fake_sp
