// What the clients ask of the application controller (IToolbarOperationsProvider), logged in to
// the simulator over TLS with a dial-out prefix, a profile with a voice mail extension and two
// calls on the line: each operation's effect is a search of the contact controller, a document
// the simulator receives, a call of the main window's callbacks or of the automation object, or
// what it hands back.

#include "tests/control/ApplicationControllerFixture.h"

#include "control/CallNode.h"
#include "control/ServiceCodes.h"
#include "platform/registry/Hives.h"
#include "testing/support/HeldHive.h"
#include "testing/telephony_server/KTPEvents.h"

#include <algorithm>
#include <list>

using namespace control_tests;
using testing_support::Eventually;
using testing_telephony::CallControlInfoDocument;
using testing_telephony::CallUpdateDocument;
using testing_telephony::ProfileUpdateDocument;
using testing_telephony::SCallUpdate;
using testing_telephony::SessionUpdateDocument;

namespace {

// The key that SeedSettings fills too, here without the hive. A test that seeds more user settings
// must use this same path, or its values land beside the key that holds the simulator's account.
constexpr const char *kProduct = "SOFTWARE\\QuorVel\\QX Vistrel";
// Written to the hive as a hexadecimal dword (20000 becomes 00004e20) and expected back unchanged
// as the time-out of a directory search.
constexpr int kSearchTimeout = 20000;

// The text of a call action with its parameters, as the simulator receives it.
std::string Action(const std::string &type, const std::vector<std::string> &callIds, const std::string &number = "")
{
    // The tests look for this text inside whole documents, so parameter order and spelling must
    // match exactly: call ids first, in the order given, then the number. As a number stands
    // between its tags, a search for 4567 does not match a dial of 94567.
    std::string params;
    for (const std::string &callId : callIds)
        params += "<actionParam actionParamName=\"CallId\">" + callId + "</actionParam>";
    if (!number.empty())
        params += "<actionParam actionParamName=\"Number\">" + number + "</actionParam>";
    // Without parameters the element closes itself: Action("ConfRelease", {}) gives an action
    // element with no content and no end tag, and the longer form would not match it.
    return params.empty() ? "<action actionType=\"" + type + "\"/>"
                          : "<action actionType=\"" + type + "\">" + params + "</action>";
}

// The process's service configuration, changed as the services dialog or the server would.
template <class Change> void ChangeServices(Change change)
{
    // The lock object lives until the function returns, so it spans the whole of `change`. Keep
    // `change` short and let it wait for nothing another thread must do under this lock. Tests
    // also read through it, by capturing a local variable by reference.
    CServiceConfig *config = CServiceConfig::GetInstance();
    CSingleLock lock(&config->GetLock());
    change(*config);
}

// The bits of services that were changed but not yet sent. A test expects 0 both when an operation
// was refused and when its change has gone out; a bit left over would travel with a later change.
std::uint32_t ModifiedMask()
{
    CServiceConfig *config = CServiceConfig::GetInstance();
    CSingleLock lock(&config->GetLock());
    return config->GetModifiedMask();
}

// Adds two ways of logging in and the state the operations work on. The helpers wait until the
// controller shows what was pushed, so a test may call an operation straight after them. A failed
// ASSERT in a helper leaves only that helper, and the test itself goes on.
class ApplicationControllerOperationsTest : public ApplicationControllerTest {
protected:
    // Logged in with the dial-out prefix "9" (extensions of up to 5 digits go without it), a
    // search time-out of its own and one Anywhere location, "0791234567", which is active.
    void LogInToDial(const testing_telephony::SAccount &account = {})
    {
        // The server comes first because SeedSettings takes the TLS port from the running
        // simulator when the settings name none.
        StartServer(account);
        // Scripted before the login thread starts, since the login itself asks for this service;
        // set later, the answer would miss that request and there would be no location to toggle.
        m_server->Scenario().Services().SetServiceAnswer(
            "UserCalVoraAnywhereGetRequest",
            "<alertAllLocationsForClickToDialCalls>true</alertAllLocationsForClickToDialCalls>"
            "<phoneNumberTable><colHeading>Phone Number</colHeading><row><col>0791234567</col></row>"
            "</phoneNumberTable>");
        SeedSettings();
        // Adds two values to the User Settings key that SeedSettings wrote, before the controller
        // is initialised. With the prefix, 0301234567 is dialled as 90301234567, while the
        // four-digit 4567 goes out as it is.
        testing_support::SeedRegistry(std::string("[HKCU\\") + kProduct + "\\User Settings]\n\"dialOutPrefix\"=\"9\"\n" +
                                      "\"DirectorySearchTimeout\"=dword:" + Hex(kSearchTimeout) + "\n");
        StartController();
        m_controller->StartLoginThread(false);
        ASSERT_TRUE(m_record.WaitFor("ServicesStateChanged(2)"));
        WaitUntilServicesRead();
        // Until a location has been read, AnywhereLocation returns a default one, so this single
        // wait covers both the arrival of the location and that of its description.
        ASSERT_TRUE(Eventually([&] { return AnywhereLocation().description == "Mobile"; }));
    }

    // Logged in as the fixture does, once the login's reading of the services has ended: no
    // answer arriving later overwrites what a test sets.
    void LogInAndReadServices()
    {
        // LogIn returns once the services session is up, which is before the answers about the
        // services have come in; hence the second wait.
        LogIn();
        WaitUntilServicesRead();
    }

    // The services come in two queries; Anywhere's portals are the last answer of the login.
    void WaitUntilServicesRead()
    {
        // The count runs from the start of the record or its last Clear, so this helper belongs
        // right after the login. Called after a Clear, it would wait for two further
        // announcements.
        ASSERT_TRUE(m_record.WaitFor("AllServicesChanged", 2));
        // The lock is taken anew for each poll and given back in between, so that the thread that
        // stores the portals can get at the configuration.
        ASSERT_TRUE(Eventually([] {
            CServiceConfig *config = CServiceConfig::GetInstance();
            CSingleLock lock(&config->GetLock());
            return !config->GetVYConfig().GetPortals().empty();
        }));
    }

    // The first Anywhere location, as a client reads it.
    SVYLocation AnywhereLocation()
    {
        // Asks the controller, as a client does, and not the configuration. The location is
        // returned by value, because the map it comes from ends with this function; an empty map
        // gives a default location.
        CServiceVYConfig::LocationMap locations;
        m_controller->GetAnywhereLocations(locations);
        return locations.empty() ? SVYLocation() : locations.begin()->second;
    }

    // The profile: voice mail at extension 4567, call logs and voice messaging on.
    void PushProfile()
    {
        // The extension shows up twice later: a DialNumber with no number dials 4567, and
        // TransferToVoiceMail names it as its target. The awaited VoiceMailUpdated call carries
        // true for voice messaging, where a login without this profile reports false, so it proves
        // that the profile was taken in.
        testing_telephony::SProfileUpdate profile;
        profile.extension = "4567";
        profile.callLogs = true;
        profile.voiceMessaging = true;
        ASSERT_TRUE(m_server->Push(ProfileUpdateDocument(profile)));
        ASSERT_TRUE(m_record.WaitFor("VoiceMailUpdated(false, true)"));
    }

    // call-1 active (it may be answered and held), call-2 held (it may be retrieved).
    void PushTwoCalls()
    {
        // The control documents refer to the calls by id, so each call is added before its
        // permissions are sent. Only the last document is waited for, as the others were pushed
        // ahead of it. The order also decides that call-1 comes first in the list of current
        // calls.
        ASSERT_TRUE(m_server->Push(CallUpdateDocument(SCallUpdate{"call-1", 2, 0, "5550", "", "Bob", 0})));
        ASSERT_TRUE(m_server->Push(CallUpdateDocument(SCallUpdate{"call-2", 3, 0, "5551", "", "Ann", 0})));
        // The permissions are single bits added up: 2 | 4 is 6 for call-1, and call-2 gets 8
        // alone.
        ASSERT_TRUE(m_server->Push(CallControlInfoDocument({"call-1", 2 | 4})));
        ASSERT_TRUE(m_server->Push(CallControlInfoDocument({"call-2", 8})));
        ASSERT_TRUE(m_record.WaitFor("TelephonyCallControlInfo(call-2, 8)"));
    }

    // The cast is unchecked. It holds because StartController hands the controller a
    // CRecordingContactController; a fixture that passes another type must not use this method.
    testing_application::CRecordingContactController &Contacts()
    {
        return static_cast<testing_application::CRecordingContactController &>(m_controller->GetContactController());
    }

    // The last document the simulator received that holds `text`.
    // The first change the server received after its first `sent` documents, once one came (a
    // read the log-in started may still come in between); empty when none came.
    std::string FirstChangeAfter(std::size_t sent) const
    {
        // The result of Eventually is dropped on purpose: when the time runs out, the text is
        // still empty, and the callers check for that.
        std::string change;
        Eventually([&] {
            const std::vector<std::string> received = m_server->Received();
            // `sent` must be a size of Received() taken earlier in the same test. The list is
            // fetched afresh on each poll, and starting at that offset keeps changes of earlier
            // steps from being taken for the new one.
            const auto found = std::find_if(
                received.begin() + static_cast<std::ptrdiff_t>(sent), received.end(),
                [](const std::string &document) { return document.find("ModifyRequest") != std::string::npos; });
            if (found != received.end())
                change = *found;
            return !change.empty();
        });
        return change;
    }

    // Searches from the newest document back and gives an empty text when none matches. It does
    // not wait, so a caller first waits for the document to arrive.
    std::string LastSent(const std::string &text) const
    {
        const std::vector<std::string> received = m_server->Received();
        const auto found = std::ranges::find_if(received.rbegin(), received.rend(), [&](const std::string &document) {
            return document.find(text) != std::string::npos;
        });
        return found == received.rend() ? std::string() : *found;
    }

    // Reads the history through the controller, as a client would, with the newest number first.
    std::list<std::string> DialHistory()
    {
        std::list<std::string> numbers;
        m_controller->GetDialMRUList(numbers);
        return numbers;
    }

    // The counterpart for search texts, which the controller hands out as UTF-16.
    std::list<std::u16string> SearchHistory()
    {
        std::list<std::u16string> texts;
        m_controller->GetSearchMRUList(texts);
        return texts;
    }
};

// One operation of the clients: how it is called, and what it does. `recorded`: a call of the
// doubles it makes (once more than before); `sent`: the text of a document the simulator then
// receives; `absent`: a call it must not make. `check` runs after the effects, for what the
// operation hands back or changes.
struct SOperationCase {
    // Names the case in the trace of a failure and has no part in the run.
    const char *operation;
    std::function<void(CSPApplicationController &)> run;
    // An empty text here, in `sent` or in `absent` switches that check off, so a case fills in
    // just the effects it is about.
    std::string recorded;
    std::string sent;
    std::string absent;
    // Null when nothing is left to check. Otherwise it runs after the waits, so it may rely on the
    // recorded call or the document having come.
    std::function<void(CSPApplicationController &)> check;
};

} // namespace

// The cases share one controller and run in the order of the table, each building on the state the
// earlier ones left: a dialog opened by one is closed by a later one, the histories grow, Login
// needs the Logout before it, and Shutdown ends the session for good. Moving or removing a case
// can change what later ones expect.
TEST_F(ApplicationControllerOperationsTest, EveryOperationOfTheClientsHasItsEffect)
{
    LogInToDial();
    PushProfile();
    PushTwoCalls();
    // The speed-dial prefix arrives with the speed dials that the login searched for.
    ASSERT_TRUE(Eventually([&] { return Contacts().GetSpeedDialCode() == "#"; }));
    // The forwarding services and the remote office get their numbers here so that their toggles
    // send a change. Without its number, ToggleCFA opens the services page and sends nothing.
    ChangeServices([](CServiceConfig &c) {
        c.GetCFAConfig().SetForwardToPhoneNumber("0791112233");
        c.GetCFBConfig().SetForwardToPhoneNumber("0791112233");
        c.GetCFNAConfig().SetForwardToPhoneNumber("0791112233");
        c.GetROConfig().SetRemoteOfficePhoneNumber("0791112244");
    });

    // The argument says whether the logs are off, so the flag is stored inverted: noCallLogs(true)
    // disables them.
    const auto noCallLogs = [](bool off) {
        ChangeServices([&](CServiceConfig &c) { c.GetTelephonyConfig().SetCallLogsEnabled(!off); });
    };
    const SOperationCase cases[] = {
        {"Login while an error message is open",
         [&](CSPApplicationController &c) {
             // The flag makes the callbacks report an open message, and the login must then not
             // start. Waiting for the worker threads before clearing it keeps a login thread from
             // seeing the flag already lowered; left set, it would also spoil the Login case near
             // the end.
             m_callbacks.disconnectSuppressed = true;
             c.Login();
             c.WaitForWorkerThreads();
             m_callbacks.disconnectSuppressed = false;
         },
         "", "", "OnSessionStateChanged(1)", nullptr},
        {"RequestOptionDialog", [](CSPApplicationController &c) { c.RequestOptionDialog(); }, "ShowOptionsDialog(true)",
         "", "", [](CSPApplicationController &c) { EXPECT_TRUE(c.IsOptionsDialogVisible()); }},
        {"RequestOptionDialog again", [](CSPApplicationController &c) { c.RequestOptionDialog(); },
         "OptionsDialogVisible(false)", "", "", nullptr},
        {"RequestServicesDialog", [](CSPApplicationController &c) { c.RequestServicesDialog(); },
         "ServicesDialogVisible(true)", "", "", nullptr},
        {"ToggleDND while the services dialog is open", [](CSPApplicationController &c) { EXPECT_FALSE(c.ToggleDND()); },
         "", "", "",
         [](CSPApplicationController &) { EXPECT_EQ(ModifiedMask(), 0u); }},
        {"ChangeTarvexProfile while the services dialog is open",
         [](CSPApplicationController &c) { EXPECT_FALSE(c.ChangeTarvexProfile(0)); }, "", "", "",
         [](CSPApplicationController &) { EXPECT_EQ(ModifiedMask(), 0u); }},
        {"ToggleAnywhereLocation while the services dialog is open",
         [](CSPApplicationController &c) { EXPECT_FALSE(c.ToggleAnywhereLocation("0791234567")); }, "", "", "",
         [&](CSPApplicationController &) {
             // A refused toggle must leave no trace: no bit that a later change would carry along,
             // and the location still active as the login read it.
             EXPECT_EQ(ModifiedMask(), 0u);
             EXPECT_TRUE(AnywhereLocation().isActive);
         }},
        {"RequestServicesDialog again", [](CSPApplicationController &c) { c.RequestServicesDialog(); },
         "ShowServicesDialog(false)", "", "", nullptr},
        {"RequestCallHistory with call logs off",
         [&](CSPApplicationController &c) {
             // The logs are switched on again inside the same step, because the next case requests
             // the call history and expects it to be granted.
             noCallLogs(true);
             EXPECT_FALSE(c.RequestCallHistory(7)) << "refused: its client is told at once";
             noCallLogs(false);
         },
         "", "", "StartSearch(4, 7)", nullptr},
        {"RequestCallHistory", [](CSPApplicationController &c) { EXPECT_TRUE(c.RequestCallHistory(7)); },
         "StartSearch(4, 7)", "", "", nullptr},
        {"RequestGroupDirectory", [](CSPApplicationController &c) { EXPECT_TRUE(c.RequestGroupDirectory(7)); },
         "StartSearch(0, 7)", "", "",
         [&](CSPApplicationController &) {
             // The value seeded in the user's hive has travelled through the options to the search
             // itself.
             EXPECT_EQ(Contacts().LastSearchTimeout(), static_cast<DWORD>(kSearchTimeout));
         }},
        {"RequestPersonalDirectory",
         [](CSPApplicationController &c) { EXPECT_TRUE(c.RequestPersonalDirectory(7)); }, "StartSearch(1, 7)", "",
         "", nullptr},
        {"RequestSpeedDials", [](CSPApplicationController &c) { EXPECT_TRUE(c.RequestSpeedDials(7)); },
         "StartSearch(2, 7)", "", "", nullptr},
        {"RequestSearch", [](CSPApplicationController &c) { EXPECT_TRUE(c.RequestSearch(u"Smith", 7)); },
         "RefreshSearchMRUList", "", "",
         [&](CSPApplicationController &) {
             // The loop has already waited for RefreshSearchMRUList when this runs. The text must
             // have reached the contact controller, started one search of type 5 for client 7 and
             // become the newest entry of the history.
             EXPECT_EQ(Contacts().LastSearchText(), u"Smith");
             EXPECT_EQ(m_record.Count("StartSearch(5, 7)"), 1u);
             EXPECT_EQ(SearchHistory().front(), u"Smith");
         }},
        {"RequestSearch with no text",
         [](CSPApplicationController &c) { EXPECT_FALSE(c.RequestSearch(u"", 7)); }, "", "", "StartSearch(5, 7)",
         [&](CSPApplicationController &) {
             // The history still holds the one text of the case before, so a refused empty search
             // is not remembered.
             EXPECT_EQ(SearchHistory(), (std::list<std::u16string>{u"Smith"}));
         }},
        {"NoOperation", [](CSPApplicationController &c) { c.NoOperation(); }, "", "", "", nullptr},
        {"GetOptionsConfig",
         [](CSPApplicationController &c) {
             // The controller fills an object of the caller's, and the prefix in it is the one
             // seeded in the user's hive.
             COptionsConfig options;
             c.GetOptionsConfig(options);
             EXPECT_EQ(options.GetDialogRulesConfig().GetDialOutPrefix(), "9");
         },
         "", "", "", nullptr},
        {"GetCurrentCalls",
         [](CSPApplicationController &c) {
             // The calls come in the order in which PushTwoCalls added them. The ASSERT guards
             // front and back, which need a list that is not empty.
             std::list<std::shared_ptr<CCallNode>> calls;
             c.GetCurrentCalls(calls);
             ASSERT_EQ(calls.size(), 2u);
             EXPECT_EQ(calls.front()->GetCallId(), "call-1");
             EXPECT_EQ(calls.back()->GetCallId(), "call-2");
         },
         "", "", "", nullptr},
        {"GetActiveCallHistory",
         [](CSPApplicationController &c) {
             // The same variable is used twice on purpose: it holds call-1 when index 5 is asked
             // for, so the second expectation shows that an index past the last call empties the
             // text and does not leave the old one.
             std::u16string callId;
             c.GetActiveCallHistory(0, callId);
             EXPECT_EQ(callId, u"call-1");
             c.GetActiveCallHistory(5, callId);
             EXPECT_EQ(callId, u"");
         },
         "", "", "", nullptr},
        {"ToggleCFA", [](CSPApplicationController &c) { c.ToggleCFA(); }, "", "UserCallForwardingAlwaysModifyRequest",
         "", nullptr},
        {"ToggleCFB", [](CSPApplicationController &c) { c.ToggleCFB(); }, "", "UserCallForwardingBusyModifyRequest", "",
         nullptr},
        {"ToggleCFNA", [](CSPApplicationController &c) { c.ToggleCFNA(); }, "",
         "UserCallForwardingNoAnswerModifyRequest", "", nullptr},
        {"ToggleDND", [](CSPApplicationController &c) { c.ToggleDND(); }, "", "UserDoNotDisturbModifyRequest", "",
         nullptr},
        {"ToggleRemoteOffice", [](CSPApplicationController &c) { c.ToggleRemoteOffice(); }, "",
         "UserRemoteOfficeModifyRequest", "", nullptr},
        {"ToggleSimRing without a ring list", [](CSPApplicationController &c) { c.ToggleSimRing(); },
         "ServiceConfigChanged(16, 0)", "", "",
         [&](CSPApplicationController &c) {
             // With no ring list the toggle opens the services dialog at its page. The dialog is
             // closed again because the toggles that follow would be refused while it is open.
             EXPECT_EQ(m_record.Count("ShowServicePage(11)"), 1u);
             c.SetServicesDialogVisible(false);
         }},
        {"ToggleAnywhere", [](CSPApplicationController &c) { c.ToggleAnywhere(); }, "ShowServicePage(18)", "", "",
         [](CSPApplicationController &c) {
             // As above, the dialog must be closed, or the later cases that change a service would
             // be refused.
             EXPECT_TRUE(c.IsServicesDialogVisible());
             c.SetServicesDialogVisible(false);
         }},
        {"ToggleCLIDBlocking", [](CSPApplicationController &c) { c.ToggleCLIDBlocking(); }, "",
         "UserCallingLineIDDeliveryBlockingModifyRequest", "", nullptr},
        {"ChangeTarvexProfile", [](CSPApplicationController &c) { EXPECT_TRUE(c.ChangeTarvexProfile(3)); }, "",
         "UserTarvexExpressModifyRequest", "", nullptr},
        {"DialNumber", [](CSPApplicationController &c) { c.DialNumber("0301234567"); }, "RefreshDialMRUList",
         Action("Dial", {}, "90301234567"), "",
         [&](CSPApplicationController &) { EXPECT_EQ(DialHistory().front(), "0301234567"); }},
        {"DialNumber with no number", [](CSPApplicationController &c) { c.DialNumber(""); }, "",
         Action("Dial", {}, "4567"), "",
         [&](CSPApplicationController &) { EXPECT_EQ(DialHistory(), (std::list<std::string>{"0301234567"})); }},
        {"AnswerCall", [](CSPApplicationController &c) { c.AnswerCall("call-1"); }, "", Action("Answer", {"call-1"}), "",
         nullptr},
        {"HoldCall", [](CSPApplicationController &c) { c.HoldCall("call-1"); }, "", Action("Hold", {"call-1"}), "",
         nullptr},
        {"UnholdCall", [](CSPApplicationController &c) { c.UnholdCall("call-2"); }, "", Action("Answer", {"call-2"}),
         "", nullptr},
        {"XRefConsulted", [](CSPApplicationController &c) { c.XRefConsulted("call-1", "call-2"); }, "",
         Action("XferConsult", {"call-1", "call-2"}), "", nullptr},
        {"TransferBlind", [](CSPApplicationController &c) { c.TransferBlind("call-1", "0301234567"); }, "",
         Action("Xfer", {"call-1"}, "90301234567"), "", nullptr},
        {"TransferToVoiceMail", [](CSPApplicationController &c) { c.TransferToVoiceMail("call-1"); }, "",
         Action("XferVM", {"call-1"}, "4567"), "", nullptr},
        {"StartConference", [](CSPApplicationController &c) { c.StartConference("call-1"); }, "",
         Action("ConfStart", {"call-1", "call-2"}), "", nullptr},
        {"GetConferenceCallsIDs",
         [&](CSPApplicationController &c) {
             // The conference's members come from the server's session update, not from the
             // StartConference call before, so the case pushes one and polls until the controller
             // lists both ids.
             ASSERT_TRUE(m_server->Push(SessionUpdateDocument({std::nullopt, "Active", {"call-1", "call-2"}})));
             ASSERT_TRUE(Eventually([&] {
                 std::list<std::string> ids;
                 c.GetConferenceCallsIDs(ids);
                 return ids == std::list<std::string>{"call-1", "call-2"};
             }));
         },
         "", "", "", nullptr},
        {"EndConference", [](CSPApplicationController &c) { c.EndConference(); }, "", Action("ConfRelease", {}), "",
         nullptr},
        {"SpeedDial8", [](CSPApplicationController &c) { c.SpeedDial8("2"); }, "", Action("Dial", {}, "2"), "",
         [&](CSPApplicationController &) { EXPECT_EQ(DialHistory().front(), "2"); }},
        {"SpeedDial100", [](CSPApplicationController &c) { c.SpeedDial100("10"); }, "", Action("Dial", {}, "#10"), "",
         nullptr},
        {"RequestFullUpdate", [](CSPApplicationController &c) { c.RequestFullUpdate(); }, "VoiceMailUpdated(false, true)",
         "", "", nullptr},
        {"RemovesCallLog", [](CSPApplicationController &c) { EXPECT_TRUE(c.RemovesCallLog(false, "m1", "", "p1")); }, "",
         "UserCallLogsClearRequest14sp4", "", nullptr},
        {"GetCallLogsLocalized",
         [](CSPApplicationController &c) {
             // Seven texts joined by six separators. The first 16 characters are the first two
             // texts with their separators (5 + 1 + 9 + 1), and the last 7 are the final two, each
             // led by its separator (1 + 3 + 1 + 2).
             std::string text;
             c.GetCallLogsLocalized(text);
             EXPECT_EQ(std::ranges::count(text, '^'), 6);
             EXPECT_EQ(text.substr(0, 16), "Clear^Clear All^");
             EXPECT_EQ(text.substr(text.size() - 7), "^Yes^No");
         },
         "", "", "", nullptr},
        {"GetAnywhereLocations",
         [](CSPApplicationController &c) {
             // The map is keyed by the phone number, the same text that ToggleAnywhereLocation
             // takes.
             CServiceVYConfig::LocationMap locations;
             c.GetAnywhereLocations(locations);
             ASSERT_EQ(locations.size(), 1u);
             EXPECT_EQ(locations.begin()->first, "0791234567");
         },
         "", "", "", nullptr},
        {"ToggleAnywhereLocation",
         [](CSPApplicationController &c) { EXPECT_TRUE(c.ToggleAnywhereLocation("0791234567")); }, "",
         "UserCalVoraAnywhereModifyPhoneNumberRequest", "",
         [](CSPApplicationController &c) {
             // The location was active after the login, so one toggle must show it inactive to the
             // next client that reads it, without a new reading from the server.
             CServiceVYConfig::LocationMap locations;
             c.GetAnywhereLocations(locations);
             ASSERT_EQ(locations.size(), 1u);
             EXPECT_FALSE(locations.begin()->second.isActive);
         }},
        {"GetUserName",
         [](CSPApplicationController &c) {
             std::u16string name;
             c.GetUserName(name);
             EXPECT_EQ(name, u"alice@example.com");
         },
         "", "", "", nullptr},
        {"GetSearchMRUList", [](CSPApplicationController &) {}, "", "", "",
         [&](CSPApplicationController &) { EXPECT_EQ(SearchHistory(), (std::list<std::u16string>{u"Smith"})); }},
        {"GetDialMRUList", [](CSPApplicationController &) {}, "", "", "",
         [&](CSPApplicationController &) {
             // Newest first, over all the dials above. The number is kept as the client gave it,
             // without the prefix 9, while the SpeedDial100 entry includes its #. The dial with no
             // number added no entry.
             EXPECT_EQ(DialHistory(), (std::list<std::string>{"#10", "2", "0301234567"}));
         }},
        {"EndCall", [](CSPApplicationController &c) { c.EndCall("call-1"); }, "", Action("Release", {"call-1"}), "",
         nullptr},
        {"Logout", [](CSPApplicationController &c) { c.Logout(); }, "OnSessionStateChanged(0)", "", "", nullptr},
        {"Login", [](CSPApplicationController &c) { c.Login(); }, "ServicesStateChanged(2)", "", "", nullptr},
        {"Shutdown", [](CSPApplicationController &c) { c.Shutdown(); }, "Shutdown", "", "",
         [](CSPApplicationController &c) { EXPECT_FALSE(c.GetSocketAdapter().IsConnected()); }},
    };
    for (const SOperationCase &c : cases) {
        SCOPED_TRACE(c.operation);
        // The record and the simulator keep everything since the login, so a case counts
        // beforehand and then asks for one more. Without this, the Login case would be satisfied
        // by the ServicesStateChanged(2) of the first login.
        const std::size_t recorded = c.recorded.empty() ? 0 : m_record.Count(c.recorded);
        const std::size_t absent = c.absent.empty() ? 0 : m_record.Count(c.absent);
        const std::size_t sent = c.sent.empty() ? 0 : Sent(c.sent);
        c.run(*m_controller);
        if (!c.recorded.empty()) {
            EXPECT_TRUE(m_record.WaitFor(c.recorded, recorded + 1));
        }
        if (!c.sent.empty()) {
            EXPECT_TRUE(Eventually([&] { return Sent(c.sent) > sent; }));
        }
        // Compared once and not waited for, so it covers what happened up to now. The cases that
        // use it either get their refusal from the call itself or wait for the worker threads
        // first.
        if (!c.absent.empty()) {
            EXPECT_EQ(m_record.Count(c.absent), absent);
        }
        if (c.check)
            c.check(*m_controller);
    }
}

TEST_F(ApplicationControllerOperationsTest, AToggleThatLacksItsNumberOpensItsPageAndSendsNothing)
{
    // The services must have been read before they are changed here; an answer arriving afterwards
    // could bring back the server's values.
    LogInAndReadServices();
    // Inactive and without a number: the toggle would have to switch the service on, which needs
    // the number.
    ChangeServices([](CServiceConfig &c) {
        c.GetCFAConfig().SetActive(false);
        c.GetCFAConfig().SetForwardToPhoneNumber("");
    });
    // The number of documents so far, and so the index of the first one that either toggle below
    // could send.
    const std::size_t changes = m_server->Received().size();
    m_controller->ToggleCFA();
    EXPECT_EQ(m_record.Count("ShowServicesDialog(true)"), 1u);
    EXPECT_EQ(m_record.Count("ShowServicePage(0)"), 1u);
    EXPECT_EQ(m_record.Count("ServiceConfigChanged(2, 0)"), 1u);
    // No bit may stay behind. Otherwise the ToggleDND further down would send the forwarding
    // change along with its own.
    EXPECT_EQ(ModifiedMask(), 0u);

    // Closed again, a toggle that needs nothing sends its own change, and only that.
    m_controller->SetServicesDialogVisible(false);
    // This change also serves as a marker: once it has arrived, a forwarding change sent by the
    // first toggle would be expected among the documents too.
    m_controller->ToggleDND();
    ASSERT_TRUE(m_server->WaitForReceived("UserDoNotDisturbModifyRequest"));
    const std::vector<std::string> received = m_server->Received();
    const std::vector<std::string> later(received.begin() + changes, received.end());
    // Reads started by the login may still be among the later documents, so only those with
    // ModifyRequest are counted.
    EXPECT_EQ(std::ranges::count_if(later, [](const std::string &d) { return d.find("ModifyRequest") != std::string::npos; }),
              1);
    EXPECT_EQ(std::ranges::count_if(later, [](const std::string &d) {
                  return d.find("UserCallForwardingAlwaysModifyRequest") != std::string::npos;
              }),
              0);
}

// The state is compared with what it was just before the toggle, not with a fixed value, so the
// test does not depend on which services the simulator's account has switched on.
TEST_F(ApplicationControllerOperationsTest, APassingToggleSwitchesTheServiceAndSendsItsChange)
{
    struct SToggleCase {
        const char *operation;
        // Pointers to members of the base class, called on the derived controller through ->* in
        // the loop.
        bool (CApplicationController::*toggle)();
        bool (*active)(CServiceConfig &);
        const char *request;
    };
    const SToggleCase cases[] = {
        {"ToggleCFA", &CApplicationController::ToggleCFA, [](CServiceConfig &c) { return c.GetCFAConfig().IsActive(); },
         "UserCallForwardingAlwaysModifyRequest"},
        {"ToggleDND", &CApplicationController::ToggleDND, [](CServiceConfig &c) { return c.GetDNDConfig().IsActive(); },
         "UserDoNotDisturbModifyRequest"},
        {"ToggleCLIDBlocking", &CApplicationController::ToggleCLIDBlocking,
         [](CServiceConfig &c) { return c.GetCLIDBConfig().IsActive(); },
         "UserCallingLineIDDeliveryBlockingModifyRequest"},
    };
    LogInAndReadServices();
    // Lets ToggleCFA pass; the other two services in the table need no number.
    ChangeServices([](CServiceConfig &c) { c.GetCFAConfig().SetForwardToPhoneNumber("0791112233"); });
    for (const SToggleCase &c : cases) {
        SCOPED_TRACE(c.operation);
        bool before = false;
        ChangeServices([&](CServiceConfig &config) { before = c.active(config); });
        // Taken before the toggle. The previous round waited for its own change, so that one lies
        // in front of this offset and cannot be mistaken for the new one.
        const std::size_t sent = m_server->Received().size();
        (m_controller.get()->*c.toggle)();
        // Read straight after the toggle returns, without waiting for the server: the switch takes
        // effect locally at once.
        bool after = before;
        ChangeServices([&](CServiceConfig &config) { after = c.active(config); });
        EXPECT_NE(after, before);
        const std::string change = FirstChangeAfter(sent);
        ASSERT_FALSE(change.empty());
        EXPECT_NE(change.find(c.request), std::string::npos) << change;
        EXPECT_EQ(ModifiedMask(), 0u) << "the bit goes out with the change";
    }
}

// A service a client switches, the express profile it picks and the Anywhere location it switches
// are told to the main window and to every client as they now stand, at once: the server answers
// the change with its success alone.
TEST_F(ApplicationControllerOperationsTest, AChangeAClientMakesIsToldToTheMainWindowAndEveryClient)
{
    // The two profile cases build on each other, first selecting a profile and then none, so both
    // really change the selection.
    const struct {
        const char *operation;
        std::function<bool(CSPApplicationController &)> change;
        const char *request;
    } cases[] = {
        {"ToggleDND", [](CSPApplicationController &c) { return c.ToggleDND(); }, "UserDoNotDisturbModifyRequest"},
        {"ToggleCLIDBlocking", [](CSPApplicationController &c) { return c.ToggleCLIDBlocking(); },
         "UserCallingLineIDDeliveryBlockingModifyRequest"},
        {"ChangeTarvexProfile to the busy profile", [](CSPApplicationController &c) { return c.ChangeTarvexProfile(3); },
         "UserTarvexExpressModifyRequest"},
        {"ChangeTarvexProfile to none", [](CSPApplicationController &c) { return c.ChangeTarvexProfile(0); },
         "UserTarvexExpressModifyRequest"},
        {"ToggleAnywhereLocation", [](CSPApplicationController &c) { return c.ToggleAnywhereLocation("0791234567"); },
         "UserCalVoraAnywhereModifyPhoneNumberRequest"},
    };
    // This login is needed for the Anywhere location in the last case. It also waits for the
    // login's own announcements, which would otherwise upset the exact counts below.
    LogInToDial();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operation);
        const std::size_t told = m_record.Count("AllServicesChanged");
        const std::size_t shown = m_record.Count("OnServiceConfigData");
        const std::size_t sent = m_server->Received().size();
        ASSERT_TRUE(c.change(*m_controller));
        // Checked without a wait, so both announcements must be made before the operation returns,
        // and exactly one of each: a doubled call fails as well as a missing one.
        EXPECT_EQ(m_record.Count("AllServicesChanged"), told + 1);
        EXPECT_EQ(m_record.Count("OnServiceConfigData"), shown + 1);
        EXPECT_NE(FirstChangeAfter(sent).find(c.request), std::string::npos);
    }
}

TEST_F(ApplicationControllerOperationsTest, ChangingTheExpressProfileSendsItOrOpensAnIncompleteProfile)
{
    LogInAndReadServices();
    // Starts from another profile, so that choosing the busy one is a real change.
    ChangeServices([](CServiceConfig &c) { c.GetTPXConfig().SetSelectedProfile(CServiceTPXConfig::PROFILE_IN_OFFICE); });

    // A complete busy profile: selected and sent with its settings.
    m_controller->ChangeTarvexProfile(3);
    ASSERT_TRUE(m_server->WaitForReceived("<busy>"));
    // The wait above makes sure there is a document to find; LastSent on its own would return an
    // empty text if called too early.
    std::string change = LastSent("<busy>");
    EXPECT_NE(change.find("UserTarvexExpressModifyRequest"), std::string::npos) << change;
    EXPECT_NE(change.find(">Busy<"), std::string::npos) << change;

    // An incomplete out-of-office profile (forwarding without a number): its page, nothing sent,
    // and the express profile bit left for the next change.
    ChangeServices([](CServiceConfig &c) { c.GetTPXConfig().GetOutOfOfficeConfig().SetIncomingCallsAction(1); });
    // Used only after the selection of no profile further down. If the incomplete profile were
    // sent after all, its document would come first after this offset and be the one examined
    // there.
    const std::size_t sent = m_server->Received().size();
    m_controller->ChangeTarvexProfile(2);
    EXPECT_EQ(m_record.Count("ShowServicePage(6)"), 1u);
    EXPECT_TRUE(m_controller->IsServicesDialogVisible());
    // The bit stays set although nothing was sent, and it goes out with the next express profile
    // change, as the last expectation on the mask shows.
    EXPECT_EQ(ModifiedMask(), SERVICE_MODIFIED_TPX);
    // The incomplete profile was not taken over: the busy one, chosen before, is still active.
    ChangeServices([](CServiceConfig &c) {
        EXPECT_EQ(c.GetTPXConfig().GetActiveProfile(), CServiceTPXConfig::PROFILE_BUSY);
    });
    // Needed before the next selection, because ChangeTarvexProfile refuses while the dialog is
    // open.
    m_controller->SetServicesDialogVisible(false);

    // None: no profile selected, the profile service alone sent.
    m_controller->ChangeTarvexProfile(0);
    change = FirstChangeAfter(sent);
    ASSERT_FALSE(change.empty());
    EXPECT_NE(change.find("UserTarvexExpressModifyRequest"), std::string::npos) << change;
    // Neither the name of the busy profile nor its settings may appear, although it was the
    // selected one until now.
    EXPECT_EQ(change.find(">Busy<"), std::string::npos) << change;
    EXPECT_EQ(change.find("<busy>"), std::string::npos) << change;
    EXPECT_EQ(ModifiedMask(), 0u);
    ChangeServices([](CServiceConfig &c) { EXPECT_EQ(c.GetTPXConfig().GetActiveProfile(), CServiceTPXConfig::PROFILE_NONE); });
}

TEST_F(ApplicationControllerOperationsTest, AnUnknownAnywhereNumberChangesNoLocation)
{
    LogInToDial();
    m_controller->ToggleAnywhereLocation("0790000000");
    // Both the state and the mark for pending changes are checked, since a location could look the
    // same and still be queued for sending.
    EXPECT_TRUE(AnywhereLocation().isActive);
    EXPECT_EQ(AnywhereLocation().changeState, SVYLocation::UNCHANGED);
}

// Before any session no removal reaches the server, and the caller hears so.
TEST_F(ApplicationControllerOperationsTest, ACallLogRemovalWithoutASessionIsNotSent)
{
    // The controller is initialised but no login thread is started, so there is no session to send
    // through.
    StartServer();
    SeedSettings();
    StartController();
    EXPECT_FALSE(m_controller->RemovesCallLog(true, "", "", ""));
    // The text is also the beginning of UserCallLogsClearRequest14sp4, so the count covers that
    // form of the request as well.
    EXPECT_EQ(Sent("UserCallLogsClearRequest"), 0u);
}

TEST_F(ApplicationControllerOperationsTest, SpeedDial100BeforeTheSpeedDialsArriveDialsTheCodeAlone)
{
    testing_telephony::SAccount account;
    StartServer(account);
    // Must be set before the login, which asks for the speed dials by itself. With that request
    // unanswered, the controller does not learn the prefix that comes with them.
    m_server->Scenario().SilenceNext("UserSpeedDial8GetListRequest");
    SeedSettings();
    StartController();
    m_controller->StartLoginThread(false);
    ASSERT_TRUE(m_record.WaitFor("ServicesStateChanged(2)"));
    // Shows that the speed dials have been asked for, so the dial below falls between the request
    // and an answer that does not come.
    ASSERT_TRUE(m_record.WaitFor("StartSearch(2, 0)"));
    m_controller->SpeedDial100("10");
    // With the prefix known, the same call sends #10, as in the table of operations above.
    EXPECT_TRUE(m_server->WaitForReceived(Action("Dial", {}, "10")));
}

TEST_F(ApplicationControllerOperationsTest, ACallHandedToAClientStaysReadableAfterTheServerRemovesIt)
{
    LogIn();
    ASSERT_TRUE(m_server->Push(CallUpdateDocument(SCallUpdate{"call-1", 2, 0, "5550", "", "Bob", 0})));
    ASSERT_TRUE(m_record.WaitFor("TelephonyAddCall(call-1, 2, 5550, 0)"));
    // The list holds shared pointers, so the client owns a share of the call that outlives the
    // controller's own.
    std::list<std::shared_ptr<CCallNode>> calls;
    m_controller->GetCurrentCalls(calls);
    ASSERT_EQ(calls.size(), 1u);

    // The same call id with state 5 instead of 2 makes the controller drop the call, and the
    // recorded TelephonyRemoveCall shows that it has done so.
    ASSERT_TRUE(m_server->Push(CallUpdateDocument(SCallUpdate{"call-1", 5, 0, "5550", "", "Bob", 0})));
    ASSERT_TRUE(m_record.WaitFor("TelephonyRemoveCall(call-1, true)"));
    // The controller has no call left, so what is read below comes from the node the client holds.
    EXPECT_EQ(m_controller->GetCallController().GetCallCount(), 0);
    EXPECT_EQ(calls.front()->GetCallId(), "call-1");
    EXPECT_EQ(calls.front()->GetPhoneNumber(), "5550");
}

TEST_F(ApplicationControllerOperationsTest, AFullUpdateGivesTheWholeStateInOrderOnlyToAnAttachedClient)
{
    LogInAndReadServices();
    // A null pointer detaches the client. The record is cleared afterwards, so a single entry from
    // the full update would make the next expectation fail.
    m_controller->SetToolbarController(nullptr);
    m_record.Clear();
    m_controller->RequestFullUpdate();
    EXPECT_TRUE(m_record.Calls().empty());

    m_controller->SetToolbarController(&m_toolbar);
    m_controller->RequestFullUpdate();
    // A directory page of the login's speed-dial search may be announced around them.
    std::vector<std::string> calls = m_record.Calls();
    // The login's search runs on its own and may add such pages at any moment, so they are removed
    // before the exact order is compared.
    std::erase_if(calls, [](const std::string &call) { return call.starts_with("ShowHTML("); });
    // The order is part of the contract: sessions first, then the dialogs, the services and the
    // voice mail. No profile was pushed in this test, hence the false for voice messaging, which
    // is true in the table of operations.
    EXPECT_EQ(calls, (std::vector<std::string>{"SessionStateChanged(2)", "ServicesStateChanged(2)",
                                                           "OptionsDialogVisible(false)", "ServicesDialogVisible(false)",
                                                           "AllServicesChanged", "ServiceConfigChanged(12, 3)",
                                                           "VoiceMailUpdated(false, false)"}));
}

TEST_F(ApplicationControllerOperationsTest, TheDialledNumberHistoryKeepsTenNewestFirst)
{
    LogIn();
    // Eleven different numbers, 5550001 to 55500011, one more than the history holds, so the first
    // one has to drop out.
    for (int n = 1; n <= 11; ++n)
        m_controller->DialNumber("555000" + std::to_string(n));
    // Read without waiting for the refresh calls: the history already shows the new numbers while
    // they are still being saved on the writer thread.
    std::list<std::string> numbers;
    m_controller->GetDialMRUList(numbers);
    ASSERT_EQ(numbers.size(), 10u);
    EXPECT_EQ(numbers.front(), "55500011");
    EXPECT_EQ(numbers.back(), "5550002") << "the first number dropped out";

    // The third dialled again moves to the front; the length stays.
    const std::string third = *std::next(numbers.begin(), 2);
    // The third of 55500011, 55500010 and 5550009 is 5550009. It was copied out of the list
    // beforehand, so emptying the list next does no harm.
    m_controller->DialNumber(third);
    numbers.clear();
    m_controller->GetDialMRUList(numbers);
    EXPECT_EQ(numbers.size(), 10u);
    EXPECT_EQ(numbers.front(), third);
    // Each dial's refresh is told once its number is saved, on the history's writer thread.
    EXPECT_TRUE(m_record.WaitFor("RefreshDialMRUList", 12));
}


// Another process of the user holds the settings hive's write lock. A client's dial goes out and
// returns at once, and another client's question is answered while the lock is still held: no
// client call waits out the hive's busy time-out. The dialled number is saved once the hive is
// free, and only then are the clients told to refresh their dial history.
TEST_F(ApplicationControllerOperationsTest, ADialWhileAnotherProcessHoldsTheSettingsWaitsForNoClient)
{
    LogInToDial();
    PushProfile();
    // Held through a pointer so that the test chooses the moment of release: the lock lasts until
    // reset, not until the end of the test.
    auto held = std::make_unique<testing_support::CHeldHive>(platform::registry::UserHiveFile());
    m_controller->DialNumber("0301234567");
    EXPECT_TRUE(m_server->WaitForReceived(Action("Dial", {}, "90301234567")));
    std::list<std::shared_ptr<CCallNode>> calls;
    m_controller->GetCurrentCalls(calls);
    // The test puts its own marks into the record the doubles write to. That gives one common
    // order for events of different threads, which is compared at the end.
    m_record.Add("GetCurrentCalls answered");
    EXPECT_EQ(m_record.Count("RefreshDialMRUList"), 0u) << "nothing is saved while the hive is held";
    held.reset();
    m_record.Add("hive released");
    ASSERT_TRUE(m_record.WaitFor("RefreshDialMRUList"));
    const std::vector<std::string> order = m_record.Calls();
    // The position of the first entry with that text, or the length of the record if there is
    // none, so a missing left-hand mark makes the comparison fail.
    const auto at = [&](const std::string &call) { return std::ranges::find(order, call) - order.begin(); };
    EXPECT_LT(at("GetCurrentCalls answered"), at("hive released"));
    EXPECT_LT(at("hive released"), at("RefreshDialMRUList"));
    // Kept as the client gave it, without the dial-out prefix that the server received.
    EXPECT_EQ(DialHistory(), (std::list<std::string>{"0301234567"})) << "the dial is kept";
}
