/*
 * Drives the toolbar proxy object against a fake server, first one inside the test process, then a
 * separate program that can be killed. A test scripts the fake through its control, calls the
 * object or fires server events, and compares the calls the fake recorded, the returned values,
 * the log, or the events a registered window callback received. One table of methods serves both
 * the refusals without a connection and the forwarding with one. Settings are seeded in the
 * registry before the call that reads them. An object must be connected before it is initialized,
 * and the log is closed before it is read.
 */
#include "firefox_proxy/QXTBProxyFireFox.h"
#include "firefox_proxy/FirefoxProxyModule.h"
#include "firefox_proxy/ToolbarEventCallbacks.h"

#include "testing/client_events/ClientProxyTesting.h"
#include "testing/fake_server_process/FakeServerProgramFixture.h"
#include "testing/fake_server_process/InProcessFakeFixture.h"
#include "testing/loopback/LoopbackHttpServer.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"
#include "testing/support/TaskState.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "core/SecurityManager.h"
#include "platform/com/SafeArray.h"
#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>

namespace firefox_proxy_test {

using Lines = std::vector<std::string>;
using testing_clients::EOutput;
using testing_clients::SText;
using SOutputs = testing_clients::SOutputs<ESPFeatureState>;

// Carries no hive, because the same path is seeded under both HKLM and HKCU; each caller puts the
// hive in front.
constexpr const char *kProductKey = "SOFTWARE\\QuorVel\\QX Vistrel";

// A method of IQXTBProxyFireFox with what it answers not connected (and the log's entry for that)
// and what the fake server records of it connected ("%w" the cookie of the requesting toolbar;
// lines joined by "\n"; "" none; null: not run connected).
struct SMethod {
    // Also the method's name in the log, where it follows the class name.
    const char *name;
    // Gets a set of output variables, from which each row passes the one its method writes to.
    // Methods without an output ignore them.
    std::function<HRESULT(IQXTBProxyFireFox &, SOutputs &)> call;
    HRESULT notConnected;
    // What a refused call does to its output: there is none, it is left untouched, or it receives
    // a new empty text.
    EOutput output;
    const char *refusedEntry; // null: no log entry at all
    const char *recorded;
    HRESULT connected;
};

// The rows shared by the refusal tests and the forwarding test. The helper for refusals takes the
// whole table, while the forwarding test passes over rows whose record is null.
const std::vector<SMethod> &Methods()
{
    using P = IQXTBProxyFireFox;
    using O = SOutputs;
    constexpr const char *refused = "return with S_FALSE";
    constexpr EOutput none = EOutput::None;
    constexpr EOutput untouched = EOutput::Untouched;
    // Built once and kept, and its order matters, because the forwarding test runs the rows on one
    // object. RequestCallHistory is the first page request of toolbar 3, so it alone also records
    // the fetching of that toolbar's cookie, and later page requests reuse it. Disconnect has a
    // null record, so it cannot cut the connection for other rows.
    static const std::vector<SMethod> methods{
        {"Login", [](P &p, O &) { return p.Login(); }, S_FALSE, none, refused, "Login", S_OK},
        {"Logout", [](P &p, O &) { return p.Logout(); }, S_FALSE, none, refused, "Logout", S_OK},
        {"GetUserName", [](P &p, O &o) { return p.GetUserName(&o.text); }, S_FALSE, untouched, refused,
         "GetUserName", S_OK},
        {"RequestOptionDialog", [](P &p, O &) { return p.RequestOptionDialog(); }, S_FALSE, none, refused,
         "RequestOptionDialog", S_OK},
        {"RequestServicesDialog", [](P &p, O &) { return p.RequestServicesDialog(); }, S_FALSE, none, refused,
         "RequestServicesDialog", S_OK},
        {"RequestFullUpdate", [](P &p, O &) { return p.RequestFullUpdate(); }, S_FALSE, none, refused,
         "RequestFullUpdate", S_OK},
        // The page requests pass the requesting toolbar's own cookie, not the toolbar id: the
        // server gives it with the toolbar's first request.
        {"RequestCallHistory", [](P &p, O &) { return p.RequestCallHistory(3); }, S_FALSE, none, refused,
         "GetHTMLDisplayCookie\nRequestCallHistory %w", S_OK},
        {"RequestGroupDirectory", [](P &p, O &) { return p.RequestGroupDirectory(3); }, S_FALSE, none, refused,
         "RequestGroupDirectory %w", S_OK},
        {"RequestPersonalDirectory", [](P &p, O &) { return p.RequestPersonalDirectory(3); }, S_FALSE, none,
         refused, "RequestPersonalDirectory %w", S_OK},
        {"RequestSpeedDials", [](P &p, O &) { return p.RequestSpeedDials(3); }, S_FALSE, none, refused,
         "RequestSpeedDials %w", S_OK},
        {"RequestSearch", [](P &p, O &) { return p.RequestSearch(SText("Ann"), 3); }, S_FALSE, none, refused,
         "RequestSearch Ann|%w", S_OK},
        {"ToggleService", [](P &p, O &) { return p.ToggleService(static_cast<ESPModifyServices>(99)); }, S_FALSE,
         none, refused, "ToggleService 99", S_OK},
        {"ChangeTarvexProfile", [](P &p, O &) { return p.ChangeTarvexProfile(4); }, S_FALSE, none, refused,
         "ChangeTarvexProfile 4", S_OK},
        {"DialNumber", [](P &p, O &) { return p.DialNumber(SText("555")); }, S_FALSE, none, refused,
         "DialNumber 555", S_OK},
        {"AnswerCall", [](P &p, O &) { return p.AnswerCall(SText("c1")); }, S_FALSE, none, refused,
         "AnswerCall c1", S_OK},
        {"EndCall", [](P &p, O &) { return p.EndCall(SText("c1")); }, S_FALSE, none, refused, "EndCall c1", S_OK},
        {"HoldCall", [](P &p, O &) { return p.HoldCall(SText("c1")); }, S_FALSE, none, refused, "HoldCall c1",
         S_OK},
        {"UnholdCall", [](P &p, O &) { return p.UnholdCall(SText("c1")); }, S_FALSE, none, refused,
         "UnholdCall c1", S_OK},
        {"XRefConsulted", [](P &p, O &) { return p.XRefConsulted(SText("c1"), SText("c2")); }, S_FALSE, none,
         refused, "XRefConsulted c1|c2", S_OK},
        {"TransferBlind", [](P &p, O &) { return p.TransferBlind(SText("c1"), SText("556")); }, S_FALSE, none,
         refused, "TransferBlind c1|556", S_OK},
        {"TransferToVoiceMail", [](P &p, O &) { return p.TransferToVoiceMail(SText("c1")); }, S_FALSE, none,
         refused, "TransferToVoiceMail c1", S_OK},
        {"StartConference", [](P &p, O &) { return p.StartConference(SText("c2")); }, S_FALSE, none, refused,
         "StartConference c2", S_OK},
        {"EndConference", [](P &p, O &) { return p.EndConference(); }, S_FALSE, none, refused, "EndConference",
         S_OK},
        {"GetFeatureAvailability",
         [](P &p, O &o) { return p.GetFeatureAvailability(static_cast<ESPFeatureAvailability>(66), &o.state); },
         S_FALSE, untouched, refused, "GetFeatureAvailability 66", S_OK},
        {"GetSearchMRUList", [](P &p, O &o) { return p.GetSearchMRUList(&o.array); }, S_FALSE, untouched, refused,
         "GetSearchMRUList", S_OK},
        {"GetDialMRUList", [](P &p, O &o) { return p.GetDialMRUList(&o.array); }, S_FALSE, untouched, refused,
         "GetDialMRUList", S_OK},
        {"SpeedDial8", [](P &p, O &) { return p.SpeedDial8(SText("8")); }, S_FALSE, none, refused, "SpeedDial8 8",
         S_OK},
        {"SpeedDial100", [](P &p, O &) { return p.SpeedDial100(SText("100")); }, S_FALSE, none, refused,
         "SpeedDial100 100", S_OK},
        {"KeepSPAlive", [](P &p, O &) { return p.KeepSPAlive(); }, S_FALSE, none, refused, "GetUserName", S_OK},
        {"GetConferenceCallsIDs", [](P &p, O &o) { return p.GetConferenceCallsIDs(&o.array); }, S_FALSE,
         untouched, refused, "GetConferenceCallsIDs", S_OK},
        {"GetActiveCallHistory", [](P &p, O &o) { return p.GetActiveCallHistory(0, &o.text); }, S_FALSE,
         untouched, refused, "GetActiveCallHistory 0", S_OK},
        // The stubs: S_FALSE and no log entry, connected or not.
        {"SmartTransfer", [](P &p, O &) { return p.SmartTransfer(SText("556")); }, S_FALSE, none, nullptr, "",
         S_FALSE},
        {"OLAllContacts", [](P &p, O &o) { return p.OLAllContacts(&o.flag); }, S_FALSE, untouched, nullptr, "",
         S_FALSE},
        {"CustomTransfer", [](P &p, O &) { return p.CustomTransfer(SText("c1")); }, S_FALSE, none, nullptr, "",
         S_FALSE},
        {"StartCustomTransferOperation", [](P &p, O &) { return p.StartCustomTransferOperation(); }, S_FALSE,
         none, nullptr, "", S_FALSE},
        {"StopCustomTransferOperation", [](P &p, O &) { return p.StopCustomTransferOperation(); }, S_FALSE, none,
         nullptr, "", S_FALSE},
        // The special forwarders.
        {"LinesBoxSetSel", [](P &p, O &) { return p.LinesBoxSetSel(SText("c1")); }, S_OK, none,
         "return with S_OK", "LinesBoxSetSel c1", S_OK},
        {"LinesBoxGetSel", [](P &p, O &o) { return p.LinesBoxGetSel(&o.text); }, S_FALSE, EOutput::NewEmptyText,
         refused, "LinesBoxGetSel", S_OK},
        {"RemovesCallLog",
         [](P &p, O &) { return p.RemovesCallLog(1, SText("m1"), SText("r1"), SText("p1")); }, S_OK, none, "End",
         "RemovesCallLog 1|m1|r1|p1\nRequestCallHistory %w", S_OK},
        {"GetCallLogsLocalized", [](P &p, O &o) { return p.GetCallLogsLocalized(&o.text); }, S_OK, untouched,
         "End", "GetCallLogsLocalized", S_OK},
        {"ToggleAnywhereLocation", [](P &p, O &) { return p.ToggleAnywhereLocation(SText("555")); }, S_OK, none,
         "End", "ToggleAnywhereLocation 555", S_OK},
        // The local answers that need the connection.
        {"GetLinksNameList", [](P &p, O &o) { return p.GetLinksNameList(&o.text); }, S_FALSE, untouched, refused,
         "", S_OK},
        {"GetLinksURLList", [](P &p, O &o) { return p.GetLinksURLList(&o.text); }, S_FALSE, untouched, refused,
         "", S_OK},
        {"GetLinksSeparatorList", [](P &p, O &o) { return p.GetLinksSeparatorList(&o.text); }, S_FALSE, untouched,
         refused, "", S_OK},
        {"GetLinksImageList", [](P &p, O &o) { return p.GetLinksImageList(&o.text); }, S_FALSE, untouched,
         refused, "", S_OK},
        {"GetLinksButtonText", [](P &p, O &o) { return p.GetLinksButtonText(&o.text); }, S_FALSE, untouched,
         refused, "", S_OK},
        {"GetLinksButtonTooltip", [](P &p, O &o) { return p.GetLinksButtonTooltip(&o.text); }, S_FALSE, untouched,
         refused, "", S_OK},
        {"GetPostString", [](P &p, O &o) { return p.GetPostString(&o.text); }, S_FALSE, untouched, refused, "",
         S_OK},
        {"GetPortalAddress", [](P &p, O &o) { return p.GetPortalAddress(&o.text); }, S_FALSE, untouched, refused,
         "", S_OK},
        // The flattened lists answer the empty text not connected.
        {"GetCurrentCalls", [](P &p, O &o) { return p.GetCurrentCalls(&o.text); }, S_FALSE, EOutput::NewEmptyText,
         "End", "GetCurrentCalls", S_OK},
        {"GetAnywhereLocations", [](P &p, O &o) { return p.GetAnywhereLocations(&o.text); }, S_OK,
         EOutput::NewEmptyText, "End", "GetAnywhereLocations", S_OK},
        {"Disconnect", [](P &p, O &) { return p.Disconnect(); }, S_OK, none, "return with S_OK", nullptr, S_OK},
    };
    return methods;
}

// The search goes on one character after the start of each match, so overlapping occurrences would
// be counted separately.
std::size_t Count(const std::string &text, const std::string &entry)
{
    std::size_t found = 0;
    for (std::size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1))
        ++found;
    return found;
}

// Builds a log entry from its level to its final line feed. That line feed makes the text match as
// a whole, and whatever the line holds before the level plays no part in the comparison.
std::string Entry(const std::string &method, const std::string &text)
{
    return "| DEBUG   | CQXTBProxyFireFox." + method + "\n0: " + text + "\n";
}

// The product installed, the user's settings as the installed version left them (so that no
// first-run copy resets them), and the log at DEBUG level.
void SeedInstalledProduct()
{
    // Both hives get the same version and revision, since the user's copy is compared with the
    // installed product's to tell a first run.
    for (const char *hive : {"HKLM", "HKCU"})
        testing_support::SeedRegistry(std::string("[") + hive + "\\" + kProductKey +
                                      "]\n\"version\"=\"20.0.29\"\n\"revision\"=dword:00000000\n");
    testing_support::SeedRegistry(std::string("[HKCU\\") + kProductKey + "\\User Settings]\n\"logLevel\"=dword:0\n");
}

// The fake server process in the test's own process (a first client has taken cookie 1).
class QXTBProxyFireFoxTest : public testing_fake_sp::InProcessFakeTest {
protected:
    // The seeds are written after the base is set up and before any test makes its object. Because
    // a first client already took cookie 1, the object under test gets 2, which cannot be mistaken
    // for a first or default value.
    void SetUp() override
    {
        InProcessFakeTest::SetUp();
        SeedInstalledProduct();
        TakeTheFirstCookie();
    }
    // The log file is closed before the base takes its environment down, the reverse of the order
    // in SetUp.
    void TearDown() override
    {
        CloseLogFile();
        InProcessFakeTest::TearDown();
    }

    // Makes an object that has not connected yet, for tests of the refusals and of the methods
    // that need no connection.
    static CComPtr<CQXTBProxyFireFox> NewObject()
    {
        return testing_clients::NewClientProxy<CQXTBProxyFireFox>();
    }
    // Uses EXPECT_EQ because the fatal ASSERT macros only work in functions that return void.
    // After a failed connection the object is still returned and the test goes on.
    static CComPtr<CQXTBProxyFireFox> Connected()
    {
        CComPtr<CQXTBProxyFireFox> object = NewObject();
        EXPECT_EQ(object->Connect(), S_OK);
        return object;
    }
    // Closes the log before reading it, so it is called once the object has written everything
    // that the test wants to check.
    static std::string LogText()
    {
        CloseLogFile();
        return testing_support::ReadFileText(GetLogFilePath(kFirefoxLogFileName));
    }
    // Takes over the text: it is converted and then freed. The caller's pointer is invalid
    // afterwards and must be filled again before its next use.
    static std::string Text(BSTR text)
    {
        const std::string value = BstrToUtf8(text);
        SysFreeString(text);
        return value;
    }
    // The links belong to the machine's settings, so they go under HKLM. The values are given as
    // lines of registry text, each ending with a line feed.
    static void SeedLinks(const std::string &values)
    {
        testing_support::SeedRegistry(std::string("[HKLM\\") + kProductKey +
                                      "\\Application Settings\\Custom\\Links]\n" + values);
    }
    static void SeedLanguage(const std::string &values)
    {
        testing_support::SeedRegistry(std::string("[HKCU\\") + kProductKey + "\\User Settings\\Language]\n" + values);
    }
    // Writes only the named values, so a second call can replace one setting and leave the user's
    // others in place.
    static void SeedUser(const std::string &values)
    {
        testing_support::SeedRegistry(std::string("[HKCU\\") + kProductKey + "\\User Settings]\n" + values);
    }
};

TEST_F(QXTBProxyFireFoxTest, NotConnectedEveryMethodRefusesWithoutCallingTheServerAndLogsWhy)
{
    {
        // The inner block releases the object before the log is read, so what its destruction
        // writes is in the log too.
        CComPtr<CQXTBProxyFireFox> fresh = NewObject();
        testing_clients::ExpectEveryMethodRefused<ESPFeatureState>(*fresh, Methods(), m_control);
        // The refused page requests named toolbar 3, but a refused request must not be remembered
        // as the requesting one.
        EXPECT_EQ(fresh->GetRequestingToolbar(), -1);
    }
    const std::string log = LogText();
    for (const SMethod &method : Methods()) {
        // The stubs write nothing, so even their name must be missing. The line feed after it
        // makes the search match the whole method name only.
        if (!method.refusedEntry) {
            EXPECT_EQ(log.find("CQXTBProxyFireFox." + std::string(method.name) + "\n"), std::string::npos)
                << method.name;
            continue;
        }
        // At least one entry, not exactly one, since a method may run more than once: the
        // destruction of the object calls Disconnect again.
        EXPECT_GE(Count(log, Entry(method.name, "Begin")), 1u) << method.name << "\n" << log;
        EXPECT_GE(Count(log, Entry(method.name, method.refusedEntry)), 1u) << method.name << "\n" << log;
    }

    SCOPED_TRACE("after the server went, unregistered, and the reconnection failed");
    // The second half starts with an object that was connected, so the refusals now have to follow
    // from a lost connection and not from one never made.
    CComPtr<CQXTBProxyFireFox> orphaned = Connected();
    Script("answer GetUserName|0x800706BA");
    // With the class withdrawn, the connection that the ping tries to make cannot succeed.
    m_fake->Revoke();
    // The ping meets the failure that stands for a gone server, tries to connect again and returns
    // the error of that attempt, not the one from GetUserName.
    EXPECT_EQ(orphaned->KeepSPAlive(), REGDB_E_CLASSNOTREG);
    testing_clients::ExpectEveryMethodRefused<ESPFeatureState>(*orphaned, Methods(), m_control);
}

TEST_F(QXTBProxyFireFoxTest, ConnectedEveryMethodForwardsAndReturnsTheServersResult)
{
    // One object serves all rows, so cookies and the requesting toolbar carry over from row to
    // row.
    CComPtr<CQXTBProxyFireFox> object = Connected();
    LONG id = 0;
    ASSERT_EQ(object->Initialize(&id), S_OK); // ready: the full update's unchanged state asks nothing more
    // Cookie 1 went to the first client in SetUp, so Connect received 2.
    EXPECT_EQ(object->GetDisplayCookie(), 2);
    // The next cookie the server gives: the first page request's, for toolbar 3.
    const std::string toolbarCookie = "3";
    EXPECT_EQ(m_control.SinkCount(), 1);
    for (const SMethod &method : Methods()) {
        if (!method.recorded)
            continue;
        std::string recorded = method.recorded;
        // Each pass replaces one placeholder and searches from the start again. It ends because
        // the cookie put in does not contain "%w".
        for (std::size_t at = recorded.find("%w"); at != std::string::npos; at = recorded.find("%w"))
            recorded.replace(at, 2, toolbarCookie);
        Lines expected;
        // Splits the record at line feeds. "RemovesCallLog 1|m1|r1|p1\nRequestCallHistory 3" gives
        // two entries: for the last one the minimum turns "not found" into the text's length, and
        // the next start lies beyond the end. An empty record gives no entry instead of one empty
        // entry.
        for (std::size_t start = 0; !recorded.empty() && start <= recorded.size();) {
            const std::size_t end = std::min(recorded.find('\n', start), recorded.size());
            expected.push_back(recorded.substr(start, end - start));
            start = end + 1;
        }
        // Only the calls of this row may be in the record, not those made by the connection, the
        // initialization or the row before.
        m_control.ClearCalls();
        SOutputs outputs;
        EXPECT_EQ(method.call(*object, outputs), method.connected) << method.name;
        EXPECT_EQ(m_control.Calls(), expected) << method.name;
        // An array the method returned belongs to the caller, so it is destroyed after each row.
        SafeArrayDestroy(outputs.array);

        // A failure of the server's method comes back unchanged (the last call's, for RemovesCallLog).
        if (expected.size() != 1 || expected[0] == "GetUserName" || std::string(method.name) == "LinesBoxSetSel" ||
            std::string(method.name) == "Login")
            continue;
        // The record holds the arguments after a space, so "RequestSearch Ann|3" is cut to
        // "RequestSearch". Without a space the whole record is the method's name.
        const std::string serverMethod = expected[0].substr(0, expected[0].find(' '));
        Script("answer " + serverMethod + "|0x8000FFFF");
        // A fresh set of outputs, because the first set has been used and its array destroyed.
        SOutputs failing;
        EXPECT_EQ(method.call(*object, failing), E_UNEXPECTED) << method.name;
        SafeArrayDestroy(failing.array);
        // Takes the scripted failure back, so it cannot reach a later row that uses the same
        // server method.
        Script("answer " + serverMethod + "|0");
    }
    // The page requests of the table all named toolbar 3, and the rows after them did not change
    // it.
    EXPECT_EQ(object->GetRequestingToolbar(), 3);
}

TEST_F(QXTBProxyFireFoxTest, TheSpecialForwardersAnswerAsTheirRulesSay)
{
    CComPtr<CQXTBProxyFireFox> object = Connected();
    // RemovesCallLog ignores the removal's failure and answers the refresh's result.
    Script("answer RemovesCallLog|0x80004005");
    // The removal fails but the refresh that follows succeeds, so the answer is S_OK.
    EXPECT_EQ(object->RemovesCallLog(0, SText(""), SText(""), SText("")), S_OK);
    // LinesBoxSetSel answers S_OK whatever the server does.
    Script("answer LinesBoxSetSel|0x80004005");
    EXPECT_EQ(object->LinesBoxSetSel(SText("c1")), S_OK);
    // Sets the line that the fake answers as selected, so the text below must have come from the
    // server.
    Script("selection c7");
    BSTR selection = nullptr;
    EXPECT_EQ(object->LinesBoxGetSel(&selection), S_OK);
    EXPECT_EQ(Text(selection), "c7");
}

TEST_F(QXTBProxyFireFoxTest, InitializeHandsOutTheNextToolbarIdAndAsksForAFullUpdateEachTime)
{
    // Before Connect the call is refused, and 77 shows that the id was not written.
    CComPtr<CQXTBProxyFireFox> object = NewObject();
    LONG id = 77;
    EXPECT_EQ(object->Initialize(&id), S_FALSE);
    EXPECT_EQ(id, 77);
    ASSERT_EQ(object->Connect(), S_OK);
    // Ids count up from 1 on the same object, and each call asks for the full update again.
    for (const LONG expected : {1, 2}) {
        m_control.ClearCalls();
        EXPECT_EQ(object->Initialize(&id), S_OK);
        EXPECT_EQ(id, expected);
        EXPECT_EQ(m_control.Calls(), Lines{"RequestFullUpdate"});
    }
    // Ready, an unchanged session state asks nothing; a changed one asks for the whole state.
    m_control.ClearCalls();
    ASSERT_EQ(m_control.Fire("OnSessionStateChanged 0"), S_OK);
    EXPECT_EQ(m_control.Calls(), Lines{});
    // State 2 differs from the one the object knows, so exactly one full update is asked for.
    ASSERT_EQ(m_control.Fire("OnSessionStateChanged 2"), S_OK);
    EXPECT_EQ(m_control.Calls(), Lines{"RequestFullUpdate"});
}

TEST_F(QXTBProxyFireFoxTest, LoginTogglesTheSessionByItsState)
{
    // Shows for each session state what Login does: it logs in from 0 and 5, logs out from 2, and
    // answers S_FALSE without calling the server in 1, 3 and 4.
    const struct {
        int state;
        HRESULT result;
        Lines calls;
    } cases[] = {
        {0, S_OK, {"Login"}}, {1, S_FALSE, {}}, {2, S_OK, {"Logout"}},
        {3, S_FALSE, {}},     {4, S_FALSE, {}}, {5, S_OK, {"Login"}},
    };
    CComPtr<CQXTBProxyFireFox> object = Connected();
    LONG id = 0;
    ASSERT_EQ(object->Initialize(&id), S_OK);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        // The server's own state, which its full update re-sends.
        Script("session " + std::to_string(c.state));
        // Tells the object the new state. A changed state makes it ask for the full update, which
        // would bring another state back if the fake had not been scripted to the same one.
        ASSERT_EQ(m_control.Fire("OnSessionStateChanged " + std::to_string(c.state)), S_OK);
        // Drops the calls that the state change itself caused, so that only those of Login are
        // compared.
        m_control.ClearCalls();
        EXPECT_EQ(object->Login(), c.result);
        EXPECT_EQ(m_control.Calls(), c.calls);
    }
}

TEST_F(QXTBProxyFireFoxTest, OnlyAGoneServerMakesThePingReconnectWithANewCookieAndAFullUpdate)
{
    CComPtr<CQXTBProxyFireFox> object = Connected();
    LONG id = 0;
    ASSERT_EQ(object->Initialize(&id), S_OK);
    // This error is the one the object takes as a sign that the server is gone. The fake is in
    // fact still there, so the reconnection succeeds.
    Script("answer GetUserName|0x800706BA");
    m_control.ClearCalls();
    EXPECT_EQ(object->KeepSPAlive(), S_OK);
    // The failed ping comes first, then the new connection fetches a cookie, then the whole state
    // is asked for, since what the object knew came from the lost server.
    EXPECT_EQ(m_control.Calls(), (Lines{"GetUserName", "GetHTMLDisplayCookie", "RequestFullUpdate"}));
    // The next cookie in line: 1 went to the first client and 2 to the first connection.
    EXPECT_EQ(object->GetDisplayCookie(), 3);
    // Another failure is only returned.
    Script("answer GetUserName|0x80004005");
    m_control.ClearCalls();
    // The error comes back as it is, and the single recorded call shows that no reconnection was
    // tried.
    EXPECT_EQ(object->KeepSPAlive(), E_FAIL);
    EXPECT_EQ(m_control.Calls(), Lines{"GetUserName"});
}

TEST_F(QXTBProxyFireFoxTest, TheLinkListsFollowTheConfiguredLinks)
{
    // Links 1 and 3 are configured and 2 is missing, to show that a gap neither ends the lists nor
    // leaves an empty entry. One address has no scheme and the other has one in capitals.
    SeedLinks("\"webpageText1\"=\"One\"\n\"webpageURL1\"=\"one.example/a\"\n\"webpageIsNewGroup1\"=dword:1\n"
              "\"webpageText3\"=\"Three\"\n\"webpageURL3\"=\"HTTPS://three.example/\"\n"
              "\"logoText\"=\"Our links\"\n\"logoToolTip\"=\"Pages we keep\"\n");
    CComPtr<CQXTBProxyFireFox> object = Connected();
    const struct {
        const char *name;
        HRESULT (IQXTBProxyFireFox::*method)(BSTR *);
        const char *text;
    } cases[] = {
        {"names", &IQXTBProxyFireFox::GetLinksNameList, "One\nThree"},
        {"addresses", &IQXTBProxyFireFox::GetLinksURLList, "http://one.example/a\nHTTPS://three.example/"},
        {"images", &IQXTBProxyFireFox::GetLinksImageList, "weblinkimage1.bmp\nweblinkimage3.bmp"},
        {"separators", &IQXTBProxyFireFox::GetLinksSeparatorList, "true"},
        {"button text", &IQXTBProxyFireFox::GetLinksButtonText, "Our links"},
        {"tooltip", &IQXTBProxyFireFox::GetLinksButtonTooltip, "Pages we keep"},
    };
    for (const auto &c : cases) {
        BSTR text = nullptr;
        // The smart pointer is dereferenced first, because the built-in ->* operator works on
        // plain pointers only.
        EXPECT_EQ(((*object).*c.method)(&text), S_OK) << c.name;
        EXPECT_EQ(Text(text), c.text) << c.name;
    }
}

TEST_F(QXTBProxyFireFoxTest, WithoutLinksTheListsAreEmptyAndTheButtonHasTheBuiltInName)
{
    CComPtr<CQXTBProxyFireFox> object = Connected();
    // Without configured links these methods still succeed and give an empty text, as opposed to
    // the S_FALSE they answer without a connection.
    for (auto method : {&IQXTBProxyFireFox::GetLinksNameList, &IQXTBProxyFireFox::GetLinksURLList,
                        &IQXTBProxyFireFox::GetLinksImageList, &IQXTBProxyFireFox::GetLinksSeparatorList,
                        &IQXTBProxyFireFox::GetLinksButtonTooltip}) {
        BSTR text = nullptr;
        EXPECT_EQ(((*object).*method)(&text), S_OK);
        EXPECT_EQ(Text(text), "");
    }
    BSTR text = nullptr;
    EXPECT_EQ(object->GetLinksButtonText(&text), S_OK);
    // Only the button's text has a built-in fallback; the tooltip above stays empty.
    EXPECT_EQ(Text(text), "Vistrel Enterprise");
}

TEST_F(QXTBProxyFireFoxTest, CallsAndLocationsAreFlattenedForTheScript)
{
    CComPtr<CQXTBProxyFireFox> object = Connected();
    // The first call has state 7, which has a name, the second state 9, which has none.
    Script("call c1|7|Ann|555|0|true|false|true\ncall c2|9|Bob|556|0|false|true|false\n"
           "location 555|Office|1\nlocation 556|Home|-1");
    BSTR text = nullptr;
    EXPECT_EQ(object->GetCurrentCalls(&text), S_OK);
    // Fields are joined by line feeds and calls by a carriage return. State 7 becomes
    // "RemoteAlerting", while state 9 leaves an empty field, so the positions of the later fields
    // do not shift. The fifth field of the script line, 0 in both calls, is not passed on.
    EXPECT_EQ(Text(text), "c1\nRemoteAlerting\nAnn\n555\ntrue\nfalse\ntrue\rc2\n\nBob\n556\nfalse\ntrue\nfalse");
    EXPECT_EQ(object->GetAnywhereLocations(&text), S_OK);
    // Only an enabled line of exactly 1 is "true".
    EXPECT_EQ(Text(text), "555\nOffice\ntrue\r556\nHome\nfalse");

    Script("no-calls\nanswer GetCurrentCalls|0x80004005");
    // On a failure of the server the error is returned and the output still receives a new empty
    // text, which the caller has to free.
    EXPECT_EQ(object->GetCurrentCalls(&text), E_FAIL);
    EXPECT_EQ(Text(text), "");
}

TEST_F(QXTBProxyFireFoxTest, TextsLayoutAndLanguageAnswerWithoutAConnection)
{
    CComPtr<CQXTBProxyFireFox> object = NewObject();
    // The strings below must come from the built-in table, so the test first makes sure that no
    // language library is loaded.
    ASSERT_FALSE(object->HasLanguageLibrary());
    // Id 101 has no string, which gives S_FALSE and an empty text.
    const struct {
        LONG id;
        HRESULT result;
        const char *text;
    } strings[] = {{100, S_OK, "QXTBProxyFF"}, {130, S_OK, "Logged in as: "}, {215, S_OK, "to"}, {101, S_FALSE, ""}};
    for (const auto &s : strings) {
        BSTR text = nullptr;
        EXPECT_EQ(object->LoadStringA(s.id, &text), s.result) << s.id;
        EXPECT_EQ(Text(text), s.text) << s.id;
    }
    // The lookup is by exact spelling: "Transfer" is found, "transfer" is not. A text that is not
    // found gives an empty output, not the input back.
    const struct {
        const char *in;
        HRESULT result;
        const char *out;
    } translations[] = {{"Transfer", S_OK, "Transfer"}, {"transfer", S_FALSE, ""}, {"Hold", S_FALSE, ""}};
    for (const auto &t : translations) {
        BSTR text = nullptr;
        EXPECT_EQ(object->TranslateString(SText(t.in), &text), t.result) << t.in;
        EXPECT_EQ(Text(text), t.out) << t.in;
    }
    // Starts as true, so the false expected below shows that the method wrote its output.
    VARIANT_BOOL rtl = VARIANT_TRUE;
    EXPECT_EQ(object->GetApplicationLayout(&rtl), S_OK);
    EXPECT_EQ(rtl, VARIANT_FALSE);
    // Seeded after the object was made and asked once, so the setting has to be read at each call.
    // The same holds for the language extension below.
    SeedLanguage("\"rtlSupport\"=dword:1\n");
    EXPECT_EQ(object->GetApplicationLayout(&rtl), S_OK);
    EXPECT_EQ(rtl, VARIANT_TRUE);
    SeedLanguage("\"langExt\"=\"fr_FR\"\n");
    BSTR language = nullptr;
    EXPECT_EQ(object->GetLanguageExtension(&language), S_OK);
    EXPECT_EQ(Text(language), "fr_FR");

    const std::string log = LogText();
    // The log calls the method LoadString, although the interface names it LoadStringA.
    EXPECT_NE(log.find(Entry("LoadString", "m_hLanguageLibrary is NULL")), std::string::npos) << log;
}

// The portal's log-in: the form goes only where the password may go.
TEST_F(QXTBProxyFireFoxTest, ThePostStringCarriesThePasswordDecodableAndNeverIntoTheLog)
{
    // Chosen for characters that have a meaning in a form body: an unescaped "+" would be decoded
    // as a space, "%" would begin an escape, and "&" would end the field.
    const std::string password = "a+b%=&";
    // The setting holds the encrypted password, so the object has to decrypt it before it can
    // build the body.
    SeedUser("\"username\"=\"j&d\"\n\"password\"=\"" + CSecurityManager::Encrypt(password) + "\"\n");
    CComPtr<CQXTBProxyFireFox> object = Connected();
    BSTR body = nullptr;
    EXPECT_EQ(object->GetPostString(&body), S_OK);
    // Each special character is escaped by its code: "+" as %2B, "%" as %25, "=" as %3D and "&" as
    // %26. The user name appears in two fields and is escaped in both.
    EXPECT_EQ(Text(body), "domain=&UserID=j%26d&EnteredUserID=j%26d&Password=a%2Bb%25%3D%26");
    // With the password emptied and the user name still set, the call succeeds but gives no body
    // at all.
    SeedUser("\"password\"=\"\"\n");
    EXPECT_EQ(object->GetPostString(&body), S_OK);
    EXPECT_EQ(Text(body), "");
    const std::string log = LogText();
    // The log is searched for the plain password and then for the start of its escaped form, since
    // either would give it away.
    EXPECT_EQ(log.find(password), std::string::npos) << log;
    EXPECT_EQ(log.find("a%2Bb"), std::string::npos) << log;
}

TEST_F(QXTBProxyFireFoxTest, ThePortalAddressFollowsOnlyTheRedirectsThatMayTakeThePassword)
{
    SeedUser("\"username\"=\"jd\"\n\"password\"=\"" + CSecurityManager::Encrypt("pw") + "\"\n");
    // A redirect on the portal's own host and port is followed, and its target becomes the answer.
    // One to another host name or port is not, so the address accepted before it stays, or the
    // starting log-in page if there was none. In the last case each redirect leads to the same
    // page, so only the limit on requests ends the chain.
    const struct {
        const char *name;
        std::vector<std::string> answers;
        const char *address; // "{A}" the portal's origin
    } cases[] = {
        {"same host", {testing_loopback::LoopbackHttpServer::Redirect(302, "Location: /login\r\n")}, "{A}/login"},
        {"another host keeps the last accepted address",
         {testing_loopback::LoopbackHttpServer::Redirect(302, "Location: /step\r\n"),
          testing_loopback::LoopbackHttpServer::Redirect(302, "Location: http://localhost:{port}/x\r\n")},
         "{A}/step"},
        {"another port", {testing_loopback::LoopbackHttpServer::Redirect(302, "Location: http://127.0.0.1:1/x\r\n")},
         "{A}/Tarvex/servlet/Login"},
        {"seven redirects",
         std::vector<std::string>(7, testing_loopback::LoopbackHttpServer::Redirect(302, "Location: /again\r\n")),
         "{A}/again"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own server, so its queued answers and counted requests cannot mix with
        // those of another case.
        testing_loopback::LoopbackHttpServer portal;
        // Puts the server's real origin and port, known only once it runs, into the texts of the
        // table. Each inner loop ends because the values contain no placeholder themselves.
        const auto expand = [&](std::string text) {
            for (const auto &[key, value] : {std::pair<std::string, std::string>{"{A}", portal.Origin()},
                                             std::pair<std::string, std::string>{"{port}", std::to_string(portal.Port())}})
                for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key))
                    text.replace(at, key.size(), value);
            return text;
        };
        for (const std::string &answer : c.answers)
            portal.Answer(expand(answer));
        // Has to be seeded inside the loop, as each server has another origin.
        SeedUser("\"portalAddress\"=\"" + portal.Origin() + "\"\n");
        CComPtr<CQXTBProxyFireFox> object = Connected();
        BSTR address = nullptr;
        EXPECT_EQ(object->GetPortalAddress(&address), S_OK);
        EXPECT_EQ(Text(address), expand(c.address));
        // Seven redirects are queued but only six requests arrive: the probe stops at its limit
        // and answers with the last accepted address.
        if (std::string(c.name) == "seven redirects")
            EXPECT_EQ(portal.Requests().size(), 6u);
    }
}

// A portal that answers each redirect slowly cannot hold the extension's thread: the probe ends at
// the machine's deadline for the whole chain, before its sixth request, and the configured address
// is the answer.
TEST_F(QXTBProxyFireFoxTest, ASlowRedirectChainEndsAtTheMachinesDeadlineWithTheConfiguredAddress)
{
    using namespace std::chrono_literals;
    // Following the whole chain would take seven times 400 ms, or 2.8 s, which is well beyond the
    // deadline seeded below.
    testing_loopback::LoopbackHttpServer portal;
    for (int hop = 0; hop < 7; ++hop)
        portal.AnswerAfter(400ms,
                           testing_loopback::LoopbackHttpServer::Redirect(302, "Location: /again\r\n"));
    // The value is in milliseconds: hexadecimal 4b0 is 1200. That leaves time for about three
    // answers of 400 ms each.
    testing_support::SeedRegistry(
        std::string("[HKLM\\") + kProductKey +
        "\\Application Settings]\n\"portalRedirectTimeout\"=dword:000004b0\n"); // 1.2 s
    SeedUser("\"username\"=\"jd\"\n\"password\"=\"" + CSecurityManager::Encrypt("pw") +
             "\"\n\"portalAddress\"=\"" + portal.Origin() + "\"\n");
    CComPtr<CQXTBProxyFireFox> object = Connected();
    BSTR address = nullptr;
    EXPECT_EQ(object->GetPortalAddress(&address), S_OK);
    // At the deadline the answer is the configured address with its log-in path. The redirects
    // followed until then do not count, unlike in the chain that ends at the request limit.
    EXPECT_EQ(Text(address), portal.Origin() + "/Tarvex/servlet/Login");
    // Five delays of 400 ms would have to pass before a sixth request, 2 s in all, so fewer than
    // six shows that the deadline ended the probe and not the limit.
    EXPECT_LT(portal.Requests().size(), 6u);
}

TEST_F(QXTBProxyFireFoxTest, WithoutCredentialsThePortalAddressIsTheBareAddress)
{
    // There is a user name but no password. The reserved name portal.invalid does not resolve, so
    // the expected answer cannot depend on a portal being reached.
    SeedUser("\"username\"=\"jd\"\n\"portalAddress\"=\"portal.invalid\"\n");
    CComPtr<CQXTBProxyFireFox> object = Connected();
    BSTR address = nullptr;
    EXPECT_EQ(object->GetPortalAddress(&address), S_OK);
    // The missing scheme is added, but without a password the log-in path is not.
    EXPECT_EQ(Text(address), "http://portal.invalid");
}

TEST_F(QXTBProxyFireFoxTest, ConnectedTheLogHoldsEachMethodsBeginAndEndInOrder)
{
    {
        // The object lives in an inner block so that its release, which writes the last two
        // expected entries, comes before the log is read.
        CComPtr<CQXTBProxyFireFox> object = Connected();
        LONG id = 0;
        BSTR text = nullptr;
        ASSERT_EQ(object->Initialize(&id), S_OK);
        ASSERT_EQ(object->GetLinksNameList(&text), S_OK);
        SysFreeString(text);
        ASSERT_EQ(object->GetCurrentCalls(&text), S_OK);
        SysFreeString(text);
        ASSERT_EQ(object->KeepSPAlive(), S_OK);
        ASSERT_EQ(object->DialNumber(SText("555")), S_OK);
        ASSERT_EQ(object->LoadStringA(133, &text), S_OK);
        SysFreeString(text);
        ASSERT_EQ(object->Disconnect(), S_OK);
    }
    const std::string log = LogText();
    // DialNumber has only a "Begin", because a plain forwarder that succeeds writes no "End".
    // LoadString writes a note about the missing language library in place of its end.
    const Lines expected{
        Entry("Connect", "Begin"),          Entry("Connect", "End"),
        Entry("Initialize", "Begin"),       Entry("Initialize", "End"),
        Entry("GetLinksNameList", "Begin"), Entry("GetLinksNameList", "End"),
        Entry("GetCurrentCalls", "Begin"),  Entry("GetCurrentCalls", "End"),
        Entry("KeepSPAlive", "Begin"),      Entry("KeepSPAlive", "End"),
        Entry("DialNumber", "Begin"),       Entry("LoadString", "Begin"),
        Entry("LoadString", "m_hLanguageLibrary is NULL"),
        Entry("Disconnect", "Begin"),       Entry("Disconnect", "End"),
        // The destruction's Disconnect, no longer connected.
        Entry("Disconnect", "Begin"),       Entry("Disconnect", "return with S_OK"),
    };
    // The search moves forward through the log: each entry must come after the one before it,
    // while other entries may lie in between.
    std::size_t at = 0;
    for (const std::string &entry : expected) {
        at = log.find(entry, at);
        ASSERT_NE(at, std::string::npos) << entry << "\n" << log;
        // Steps past the start of the match, so that an entry listed twice, like the "Begin" of
        // Disconnect, must also be in the log twice.
        ++at;
    }
    EXPECT_EQ(Count(log, "CQXTBProxyFireFox.DialNumber\n"), 1u) << log; // a forwarder writes nothing more
}

TEST_F(QXTBProxyFireFoxTest, TheClassMakesTheObjectWithItsInterfaces)
{
    // The entry pairs the class id with the function that creates an object, which is how COM
    // reaches the class without knowing its C++ type.
    const SClassEntry entry = QXTBProxyFireFoxClass();
    EXPECT_EQ(entry.clsid, CLSID_CQXTBProxyFireFox);
    CComPtr<IQXTBProxyFireFox> object;
    ASSERT_EQ(entry.creator(IID_IQXTBProxyFireFox, reinterpret_cast<void **>(&object)), S_OK);
    CComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(object->QueryInterface(ISupportErrorInfo::Iid, reinterpret_cast<void **>(&errors)), S_OK);
    EXPECT_EQ(errors->InterfaceSupportsErrorInfo(IID_IQXTBProxyFireFox), S_OK);
    EXPECT_EQ(object->Connect(), S_OK);
    EXPECT_EQ(m_control.SinkCount(), 1);
    // This pointer holds a reference to the same object. If it were kept, the next release would
    // not be the last one and the sink would stay with the server.
    errors.Release();
    object.Release(); // the last release disconnects
    EXPECT_EQ(m_control.SinkCount(), 0);

    // Through the library's module: its class object, and the type library it registers.
    CComPtr<IClassFactory> factory;
    // Takes the second way to an object, through the module's class object, as a COM client would.
    ASSERT_EQ(FirefoxProxyModule().GetClassObject(CLSID_CQXTBProxyFireFox, IClassFactory::Iid,
                                                  reinterpret_cast<void **>(&factory)),
              S_OK);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
    CComPtr<ITypeLib> library;
    // Loading by library id, version 1.0, works only once the type library is registered, so this
    // also checks the registration.
    ASSERT_EQ(LoadRegTypeLib(LIBID_QXTBProxyFFLib, 1, 0, 0, &library), S_OK);
    CComPtr<ITypeInfo> info;
    EXPECT_EQ(library->GetTypeInfoOfGuid(IID_IQXTBProxyFireFox, &info), S_OK);
    UINT count = 0;
    EXPECT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    // For IDispatch a count of 1 means that type information is available, and 0 that it is not.
    EXPECT_EQ(count, 1u);
}

TEST_F(QXTBProxyFireFoxTest, TheDispatchContractFindsNamesWithoutCaseAndChecksItsArguments)
{
    CComPtr<CQXTBProxyFireFox> object = Connected();
    // Names are matched without regard to case. The trailing "A" of some of them belongs to the
    // name, as the failing lookup further down shows.
    const struct {
        const char *name;
        DISPID dispid;
    } names[] = {{"getusernamea", 3}, {"LOADSTRINGA", 49}, {"Initialize", 38}, {"GetLanguageExtension", 59}};
    for (const auto &n : names) {
        // GetIDsOfNames takes a pointer to writable wide characters, so the plain ASCII name is
        // widened into a string of its own.
        std::u16string wide(n.name, n.name + std::strlen(n.name));
        LPOLESTR name = wide.data();
        DISPID dispid = 0;
        EXPECT_EQ(object->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid), S_OK) << n.name;
        EXPECT_EQ(dispid, n.dispid) << n.name;
    }
    // The C++ method is called GetUserName, but the dispatch name is GetUserNameA, so the name
    // without its last letter is unknown.
    std::u16string unknown = u"GetUserName";
    LPOLESTR name = unknown.data();
    DISPID dispid = 0;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, &name, 1, 0, &dispid), DISP_E_UNKNOWNNAME);

    // Invoke: arguments in declaration order here (the block holds them reversed), an optional
    // named DISPID_PROPERTYPUT, the result's type or the error and the argument it names.
    Script("search-mru Ann|Bob");
    // Arguments are converted where possible: the text "133" serves as a number and the number 5
    // as a text, while "x" is no number and gives a type mismatch. A missing block has its own
    // error, different from that for a wrong number of arguments. A method without an output
    // leaves the result empty.
    const struct {
        const char *name;
        DISPID dispid;
        std::vector<CComVariant> args;
        bool namedPut;
        bool noBlock;
        HRESULT result;
        VARTYPE resultType;
        // The index the error names counts in the reversed block. In RequestSearch with "Ann" and
        // "x", the faulty "x" is the last argument and therefore has index 0.
        UINT argError;
    } cases[] = {
        {"LoadStringA with a number as text", 49, {CComVariant("133")}, false, false, S_OK, VT_BSTR, 0},
        {"LoadStringA with a text that is no number", 49, {CComVariant("x")}, false, false, DISP_E_TYPEMISMATCH,
         VT_EMPTY, 0},
        {"RequestSearch with the toolbar as text", 11, {CComVariant("Ann"), CComVariant("x")}, false, false,
         DISP_E_TYPEMISMATCH, VT_EMPTY, 0},
        {"RequestSearch with a number as the text", 11, {CComVariant(LONG(5)), CComVariant(LONG(3))}, false,
         false, S_OK, VT_EMPTY, 0},
        {"Initialize", 38, {}, false, false, S_OK, VT_I4, 0},
        {"GetApplicationLayout", 58, {}, false, false, S_OK, VT_BOOL, 0},
        {"GetSearchMRUList", 26, {}, false, false, S_OK, VT_ARRAY | VT_BSTR, 0},
        {"a single named put", 14, {CComVariant("555")}, true, false, S_OK, VT_EMPTY, 0},
        {"no parameter block", 49, {}, false, true, DISP_E_BADVARTYPE, VT_EMPTY, 0},
        {"DialNumber without its argument", 14, {}, false, false, DISP_E_BADPARAMCOUNT, VT_EMPTY, 0},
        {"five arguments", 53, std::vector<CComVariant>(5, CComVariant(LONG(1))), false, false,
         DISP_E_BADPARAMCOUNT, VT_EMPTY, 0},
        {"the unused dispatch id", 28, {}, false, false, DISP_E_MEMBERNOTFOUND, VT_EMPTY, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // IDispatch expects the last argument first, so the declaration order of the table is
        // turned around.
        std::vector<CComVariant> reversed(c.args.rbegin(), c.args.rend());
        DISPID put = DISPID_PROPERTYPUT;
        // Without arguments the block has a null pointer and a count of 0. For a named put it
        // holds a single name, DISPID_PROPERTYPUT, for its only argument.
        DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), c.namedPut ? &put : nullptr,
                          static_cast<UINT>(reversed.size()), c.namedPut ? 1u : 0u};
        CComVariant result;
        // The expected index is 0, so starting at 77 shows that Invoke really wrote it.
        UINT argError = 77;
        EXPECT_EQ(object->Invoke(c.dispid, IID_NULL, 0, DISPATCH_METHOD, c.noBlock ? nullptr : &params, &result,
                                 nullptr, &argError),
                  c.result);
        // The result's type is compared only after a success; for an error the return code, and
        // for a mismatch the index, are what count.
        if (c.result == S_OK)
            EXPECT_EQ(result.vt, c.resultType);
        if (c.dispid == 49 && c.result == S_OK)
            EXPECT_EQ(BstrToUtf8(result.bstrVal), "Vistrel Enterprise"); // string 133 reached the method
        if (c.result == DISP_E_TYPEMISMATCH)
            EXPECT_EQ(argError, c.argError);
    }
    EXPECT_EQ(object->InterfaceSupportsErrorInfo(IID_IQXTBProxyFireFox), S_OK);
    // Rich error information is promised for the object's own interface only, not for the general
    // dispatch interface.
    EXPECT_EQ(object->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
    // Guards the size of the dispatch table: a method added or dropped changes this count. Id 28,
    // tried above, belongs to none of the methods.
    EXPECT_EQ(IQXTBProxyFireFox::Table().methods.size(), 58u);
}

// qx-fake-sp, the server's local server on the test's private bus, which a test can kill.
class QXTBProxyFireFoxCrossProcessTest : public testing_fake_sp::FakeServerProgramTest {
protected:
    // No first client takes a cookie here, so the object's own cookie is 1 and not 2 as in the
    // in-process tests.
    void SetUp() override
    {
        FakeServerProgramTest::SetUp();
        SeedInstalledProduct();
    }
    void TearDown() override
    {
        CloseLogFile();
        FakeServerProgramTest::TearDown();
    }
    // A failed assertion leaves only this helper, not the test that called it, although the test
    // is still marked as failed.
    void Script(const std::string &script) { ASSERT_EQ(m_control.Script(script), ""); }
    void KillTheFake()
    {
        // The id has to be read while the server still lives, since the control asks the server
        // for it.
        const LONG killed = m_control.ProcessId();
        ASSERT_EQ(kill(killed, SIGKILL), 0);
        // Waits until the process has really ended, handling messages meanwhile. Otherwise the
        // next call could still reach the dying server.
        ASSERT_TRUE(testing_clients::PumpPatiently([&] { return testing_support::ProcessEnded(killed); }));
        // The control's connection leads to the dead process, so a test must call Connect on it
        // again before using it.
        m_control.Release();
    }
    // Gives a connected and initialized object. Initialize matters here, because only a ready
    // object treats an unchanged session state as nothing new.
    static CComPtr<CQXTBProxyFireFox> ReadyObject()
    {
        CComPtr<CQXTBProxyFireFox> object = testing_clients::NewClientProxy<CQXTBProxyFireFox>();
        EXPECT_EQ(object->Connect(), S_OK);
        LONG id = 0;
        EXPECT_EQ(object->Initialize(&id), S_OK);
        return object;
    }
};

TEST_F(QXTBProxyFireFoxCrossProcessTest, AfterTheServerIsKilledThePingStartsANewOneWhoseEventsArriveOnce)
{
    CComPtr<CQXTBProxyFireFox> object = ReadyObject();
    EXPECT_EQ(object->GetDisplayCookie(), 1);
    // Kept for the comparison further down, which shows that another process answers after the
    // ping.
    const LONG killed = m_control.ProcessId();
    KillTheFake();
    EXPECT_EQ(object->KeepSPAlive(), S_OK);

    // The control connects only after the ping, so it was the ping and not the control that
    // started the new server. The start count of 2 confirms this.
    ASSERT_EQ(m_control.Connect(), S_OK);
    EXPECT_NE(m_control.ProcessId(), killed);
    EXPECT_EQ(m_control.StartCount(), 2);
    EXPECT_EQ(object->GetDisplayCookie(), 1); // the new server's first cookie
    // The failed GetUserName went to the killed process, so the new one has only the calls of the
    // reconnection.
    EXPECT_EQ(m_control.Calls(), (Lines{"GetHTMLDisplayCookie", "RequestFullUpdate"}));
    // The events reach the object through a single sink, so each of them arrives once.
    EXPECT_EQ(m_control.SinkCount(), 1);
    // A changed session state reaches the handler, which asks for the whole state once and, logged
    // in, the user's name for the profile folder.
    m_control.ClearCalls();
    // Gives the server the same state as the event fired next, so the full update the object asks
    // for does not bring back a different one.
    Script("session 2");
    ASSERT_EQ(m_control.Fire("OnSessionStateChanged 2"), S_OK);
    // The event and the calls it causes cross between two processes, so the test handles messages
    // until both calls are recorded.
    ASSERT_TRUE(testing_clients::PumpPatiently([&] { return m_control.Calls().size() >= 2; }));
    EXPECT_EQ(object->Logout(), S_OK); // a later call: the events before it were served
    // The exact list shows that the handler ran once: a second sink would have added a second full
    // update.
    EXPECT_EQ(m_control.Calls(), (Lines{"RequestFullUpdate", "GetUserName", "Logout"}));
}

TEST_F(QXTBProxyFireFoxCrossProcessTest, WithTheServerUnregisteredAFailedReconnectionLeavesEveryMethodRefusing)
{
    CComPtr<CQXTBProxyFireFox> object = ReadyObject();
    KillTheFake();
    ASSERT_EQ(testing_fake_sp::UnregisterFakeServerProgram(), S_OK);
    // Any failure will do here; what matters is that the object is left without a connection.
    EXPECT_TRUE(FAILED(object->KeepSPAlive()));

    // Registered again, nothing starts it but a Connect.
    ASSERT_EQ(testing_fake_sp::RegisterFakeServerProgram(), S_OK);
    // The control's own Connect starts the server, so the refusals below happen with a running
    // server within reach.
    ASSERT_EQ(m_control.Connect(), S_OK);
    testing_clients::ExpectEveryMethodRefused<ESPFeatureState>(*object, Methods(), m_control);
    // None of the refused methods connected on its own.
    EXPECT_EQ(m_control.SinkCount(), 0);
}

TEST_F(QXTBProxyFireFoxCrossProcessTest, AnEventFiredWhileConnectWaitsDoesNoHarm)
{
    CComPtr<CQXTBProxyFireFox> object = ReadyObject();
    // Each "during" line fires an event while the server is still serving the named call, so the
    // object receives it in the middle of its own Connect.
    Script("session 2\nduring GetHTMLDisplayCookie|OnSessionStateChanged 2\n"
           "during RequestFullUpdate|TelephonyClearSwitchboard");
    // The object is already connected, so this is a second Connect. It must replace the first
    // connection, and the single sink below shows that the earlier one does not remain.
    EXPECT_EQ(object->Connect(), S_OK);
    EXPECT_EQ(m_control.SinkCount(), 1);
    m_control.ClearCalls();
    EXPECT_EQ(object->DialNumber(SText("555")), S_OK);
    // The object still forwards normally, and nothing left over from the events is called in
    // between.
    EXPECT_EQ(m_control.Calls(), Lines{"DialNumber 555"});
}


// --- the named events for the extension's windows ---

namespace {

// What one window received: "SUFFIX TEXT" per event (the name without its prefix; an event
// without a name shows as "(unnamed)"). The window frees each text it receives.
Lines g_windowEvents;

// Has the plain function form that the callback list expects, so it cannot carry state and records
// into the global list.
void RecordingWindow(const OLECHAR *name, BSTR text)
{
    const std::string prefix = "QX_Vst_Ent_Toolbar_FF";
    std::string event = name ? Utf16ToUtf8(name) : "null";
    // Strips the common prefix, so "QX_Vst_Ent_Toolbar_FF-Login" is recorded as "-Login". A name
    // without the prefix gets a "!" in front, which makes it differ from every expected line; a
    // null name thus shows as "!null".
    event = event.empty() ? "(unnamed)" : event.compare(0, prefix.size(), prefix) == 0 ? event.substr(prefix.size()) : "!" + event;
    g_windowEvents.push_back(event + " " + BstrToUtf8(text));
    SysFreeString(text);
}

// Connected, connected, services up: what UpdateIconState sends while logged in.
const Lines kLoggedInIconState{"-Login Enabled",
                               "-Options Enabled",
                               "-Services Enabled",
                               "-ServicesSpeedDial Enabled",
                               "-ServicesPersonalDirectory Enabled",
                               "-ServicesGroupDirectory Enabled",
                               "-Search-menulist Enabled",
                               "-Dial-menulist Enabled",
                               "-DialS-menulist Enabled",
                               "-EnableCallControlControls "};

} // namespace

// One window's callback registered with the library's list; the events it receives are recorded.
class FirefoxNamedEventsTest : public QXTBProxyFireFoxTest {
protected:
    void SetUp() override
    {
        QXTBProxyFireFoxTest::SetUp();
        // The list is shared by the library's objects, so it is emptied first: the recording
        // callback then is the only window, with number 1, and receives each event once.
        ToolbarEventCallbacks().Clear();
        ToolbarEventCallbacks().Add(&RecordingWindow);
        g_windowEvents.clear();
    }
    void TearDown() override
    {
        // The callback is taken out before the base is torn down, so nothing sent later is
        // recorded.
        ToolbarEventCallbacks().Clear();
        QXTBProxyFireFoxTest::TearDown();
    }
    // The events that the server's event lines bring.
    Lines EventsOf(const std::string &lines)
    {
        // Clears the record first, so the returned lines are only those that the given events
        // caused.
        g_windowEvents.clear();
        EXPECT_EQ(m_control.Fire(lines), S_OK) << lines;
        return g_windowEvents;
    }
    // Connected, logged in with the services up, the window's record empty.
    CComPtr<CQXTBProxyFireFox> LoggedIn()
    {
        // The whole state the server re-sends says the same.
        Script("session 2\nservices-state 2");
        // The object connects after the script was sent, so the server's state already agrees with
        // the events fired next.
        CComPtr<CQXTBProxyFireFox> object = Connected();
        EventsOf("OnSessionStateChanged 2\nOnServiceStateChanged 2");
        g_windowEvents.clear();
        return object;
    }
};

TEST_F(FirefoxNamedEventsTest, EachServerEventBecomesItsNamedEventsWithTheirExactTexts)
{
    CComPtr<CQXTBProxyFireFox> object = LoggedIn();
    // Each row gives the complete record for its event, so an unexpected extra line fails as well.
    // An empty list means that nothing is sent, as for AddVCard and for empty lists of recent
    // entries.
    struct SCase {
        const char *event;
        Lines sent;
    };
    // For a service such as DND, 1 gives checked and Enabled, 2 unchecked but still Enabled, and 0
    // unchecked and Disabled. For 3WayCall and Voicemail 2 already means Disabled. The rows share
    // one object, so those that expect toolbar -1 must run before the page requests below the
    // table.
    const std::vector<SCase> cases{
        {"OnOptionsDialogVisible true", {"-Options checked"}},
        {"OnOptionsDialogVisible false", {"-Options unchecked"}},
        {"OnServicesDialogVisible true", {"-Services checked"}},
        {"AddVCard 1|555|Ann", {}},
        // The add text ends with its three fixed flags; personality is not sent.
        {"TelephonyAddCall c1|2|Ann Lee|555 1234|7", {"-AddCall c1\nActive\nAnn Lee\n555 1234\nfalse\ntrue\ntrue"}},
        {"TelephonyAddCall c2|9|Bo|556|0", {"-AddCall c2\n\nBo\n556\nfalse\ntrue\ntrue"}},
        {"TelephonyUpdateCall c1|3|Ann|555", {"-UpdateCall c1\nHeld\nAnn\n555"}},
        {"TelephonyRemoveCall c1", {"-RemoveCall c1"}},
        // The control text ends with a line feed.
        {"TelephonyCallControlInfo c1|true|false|true", {"-CallControlInfo c1\ntrue\nfalse\ntrue\n"}},
        {"TelephonyClearSwitchboard", {"-Lines-menulist ResetContent", "-EnableCallControlControls "}},
        {"OnLinesBoxSelectionChange c2", {"-SelectCall c2"}},
        {"OnServiceConfigChanged 3|1", {"-ServicesDND checked", "-ServicesDND Enabled"}},
        {"OnServiceConfigChanged 3|2", {"-ServicesDND unchecked", "-ServicesDND Enabled"}},
        {"OnServiceConfigChanged 3|0", {"-ServicesDND unchecked", "-ServicesDND Disabled"}},
        {"OnServiceConfigChanged 0|1", {"-ServicesCFA checked", "-ServicesCFA Enabled"}},
        {"OnServiceConfigChanged 4|1", {"-ServicesCLIDB checked", "-ServicesCLIDB Enabled"}},
        {"OnServiceConfigChanged 6|1", {"-ServicesSR checked", "-ServicesSR Enabled"}},
        {"OnServiceConfigChanged 7|1", {"-ServicesCallHistory ", "-ServicesCallHistory Enabled"}},
        {"OnServiceConfigChanged 8|2", {"-3WayCall unchecked", "-3WayCall Disabled"}},
        {"OnServiceConfigChanged 9|1", {"-NWayCall checked", "-NWayCall Enabled"}},
        {"OnServiceConfigChanged 10|2", {"-Voicemail ", "-Voicemail Disabled"}},
        {"OnServiceConfigChanged 10|1", {"-Voicemail ", "-Voicemail Enabled"}},
        {"OnServiceConfigChanged 11|1", {"-ServicesSpeedDial ", "-ServicesSpeedDial Enabled"}},
        {"OnServiceConfigChanged 12|1", {"-ServicesAnywhere checked", "-ServicesAnywhere Enabled"}},
        {"OnServiceConfigChanged 13|1", {"(unnamed) checked", "(unnamed) Enabled"}},
        {"OnServiceConfigChanged 14|2", {"(unnamed) unchecked", "(unnamed) Enabled"}},
        {"OnTarvexConfigChanged 1|3", {"-Tarvex-menulist Enabled", "-Tarvex-menulist QX_Vst_Ent_Toolbar_FF-TarvexBusy"}},
        {"OnTarvexConfigChanged 0|0", {"-Tarvex-menulist Disabled", "-Tarvex-menulist QX_Vst_Ent_Toolbar_FF-TarvexNone"}},
        {"OnTarvexConfigChanged 1|7", {"-Tarvex-menulist Enabled"}},
        {"OnRefreshSearchMRU [Ann,Bo]",
         {"-Search-menulist ResetContent", "-Search-menulist Ann", "-Search-menulist Bo", "-Search-menulist Search"}},
        {"OnRefreshSearchMRU []", {}},
        {"OnRefreshDialMRU [555,556]",
         {"-Dial-menulist ResetContent", "-DialS-menulist ResetContent", "-Dial-menulist 555", "-DialS-menulist 555",
          "-Dial-menulist 556", "-DialS-menulist 556", "-Dial-menulist Dial Number", "-DialS-menulist Dial Number"}},
        {"OnRefreshDialMRU []", {}},
        {"UpdateVoiceMail true|false", {"-HasVoiceMail VM_INACTIVE", "-HasVoiceMail HAS_VOICEMAIL"}},
        {"UpdateVoiceMail false|true", {"-HasVoiceMail VM_ACTIVE", "-HasVoiceMail NO_VOICEMAIL"}},
        // Pages of this object's display cookie (2), which no toolbar's request carries, go to
        // every window; a page's path is made its "file://" address, an address left as it is.
        // No page request yet: the requesting toolbar is -1.
        {"OnShowHTML /tmp/groups.html|2", {"-ShowHTML -1\nfile:///tmp/groups.html"}},
        {"OnShowHTML /tmp/my pages#2/100%?[a].html|2", {"-ShowHTML -1\nfile:///tmp/my%20pages%232/100%25%3F%5Ba%5D.html"}},
        {"OnShowHTML file:///tmp/groups.html|2", {"-ShowHTML -1\nfile:///tmp/groups.html"}},
        {"OnShowHTML FILE:///tmp/groups.html|2", {"-ShowHTML -1\nFILE:///tmp/groups.html"}},
        {"OnShowHTML /tmp/groups.html|1", {}},
    };
    for (const SCase &c : cases)
        EXPECT_EQ(EventsOf(c.event), c.sent) << c.event;

    // A toolbar's request carries a cookie of its own (the server's next: 3 for toolbar 1, 4 for
    // toolbar 2), and the page it produces goes to that toolbar's window alone, named in its
    // first line, whichever toolbar asked since. Toolbar 2 has no window here.
    object->RequestGroupDirectory(1);
    object->RequestSearch(SText("Ann"), 2);
    // Cookie 3 belongs to toolbar 1, so its window gets the page although toolbar 2 asked later.
    EXPECT_EQ(EventsOf("OnShowHTML /tmp/groups.html|3"), Lines{"-ShowHTML 1\nfile:///tmp/groups.html"});
    EXPECT_EQ(EventsOf("OnShowHTML /tmp/search.html|4"), Lines{});
    // A page of the display cookie names the toolbar whose request came last.
    EXPECT_EQ(EventsOf("OnShowHTML /tmp/groups.html|2"), Lines{"-ShowHTML 2\nfile:///tmp/groups.html"});
}

TEST_F(FirefoxNamedEventsTest, TheSessionStateSendsItsTextThenTheUsableStateOfEveryElement)
{
    // The full update fails, so that only the handler's own events show.
    Script("answer RequestFullUpdate|0x80004005");
    CComPtr<CQXTBProxyFireFox> object = Connected();
    // Without a session only the log-in and the options stay usable. The last line ends with a
    // space because the event has an empty text. Unlike the list for a logged-in user, this one
    // names the call history.
    const Lines notLoggedInIcons{"-Login Enabled",
                                 "-Options Enabled",
                                 "-Services Disabled",
                                 "-ServicesCallHistory Disabled",
                                 "-ServicesSpeedDial Disabled",
                                 "-ServicesPersonalDirectory Disabled",
                                 "-ServicesGroupDirectory Disabled",
                                 "-Search-menulist Disabled",
                                 "-Dial-menulist Disabled",
                                 "-DialS-menulist Disabled",
                                 "-EnableCallControlControls "};
    // Puts the session's own text before the usable states, the order in which the handler sends
    // them. States without a text use the list alone.
    auto with = [](std::vector<std::string> first, const Lines &rest) {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };
    // During a log-in attempt the log-in button is disabled too, and no session text is sent.
    Lines attempting = notLoggedInIcons;
    attempting[0] = "-Login Disabled";
    Lines loggedInServicesDown = kLoggedInIconState;
    // Entries 2 to 6 run from "-Services" to "-Search-menulist"; the two dial lists after them
    // stay enabled. Each is cut at its space and completed anew, so "-Services Enabled" becomes
    // "-Services Disabled".
    for (std::size_t i = 2; i <= 6; ++i)
        loggedInServicesDown[i] = loggedInServicesDown[i].substr(0, loggedInServicesDown[i].find(' ')) + " Disabled";
    struct SCase {
        const char *event;
        Lines sent;
    };
    // The rows are a sequence on one object, and each starts from the state the row before left.
    // The same voice mail event therefore gives two lines while logged in and a single "Disabled"
    // after the log-out, and DND set to 1 is checked but Disabled without a session. The unknown
    // state 9 is treated like 4: usable states without a text.
    const std::vector<SCase> cases{
        {"OnSessionStateChanged 0", with({"-Login NotLoggedIn"}, notLoggedInIcons)},
        {"OnSessionStateChanged 1", attempting},
        {"OnSessionStateChanged 5", with({"-Login LogInError"}, notLoggedInIcons)},
        {"OnSessionStateChanged 3", with({"-Login NotLoggedIn"}, notLoggedInIcons)},
        {"OnSessionStateChanged 4", notLoggedInIcons},
        {"OnSessionStateChanged 9", notLoggedInIcons},
        // Logged in, the services still down: the call history is not sent.
        {"OnSessionStateChanged 2", with({"-Login LoggedIn"}, loggedInServicesDown)},
        {"OnServiceStateChanged 2", kLoggedInIconState},
        {"UpdateVoiceMail true|true", {"-HasVoiceMail VM_ACTIVE", "-HasVoiceMail HAS_VOICEMAIL"}},
        // Not logged in: the voice mail is one event, and the services follow the session.
        {"OnSessionStateChanged 0", with({"-Login NotLoggedIn"}, notLoggedInIcons)},
        {"UpdateVoiceMail true|true", {"-HasVoiceMail Disabled"}},
        {"OnServiceConfigChanged 3|1", {"-ServicesDND checked", "-ServicesDND Disabled"}},
    };
    for (const SCase &c : cases)
        EXPECT_EQ(EventsOf(c.event), c.sent) << c.event;
}

TEST_F(FirefoxNamedEventsTest, LoggedInMakesTheUsersProfileFolderAndReadyAnUnchangedStateSendsNothing)
{
    // The failing full update keeps the server's other events out of the record, and the scripted
    // user name decides the folder that is expected below.
    Script("user ann.lee\nanswer RequestFullUpdate|0x80004005");
    CComPtr<CQXTBProxyFireFox> object = Connected();
    LONG id = 0;
    // Succeeds even though the full update it asks for fails, so the object is ready from here on.
    ASSERT_EQ(object->Initialize(&id), S_OK);
    m_control.ClearCalls();
    const Lines first = EventsOf("OnSessionStateChanged 2");
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "-Login LoggedIn");
    // Once logged in, the handler asks for the user's name in addition to the whole state, because
    // the profile folder is named after it.
    EXPECT_EQ(m_control.Calls(), (Lines{"RequestFullUpdate", "GetUserName"}));
    EXPECT_TRUE(std::filesystem::is_directory(GetProfileConfFilePath("images", "ann.lee")));

    m_control.ClearCalls();
    // The object is ready and already knows state 2, so the repeated event reaches neither the
    // windows nor the server.
    EXPECT_EQ(EventsOf("OnSessionStateChanged 2"), Lines{});
    EXPECT_EQ(m_control.Calls(), Lines{});
}

// The server re-sends its whole state while the handler's request waits: the newer session state
// wins and is sent once, after the server's other events.
TEST_F(FirefoxNamedEventsTest, TheFullUpdatesNewerSessionStateIsSentOnceAfterTheServersEvents)
{
    // The server's own state is 5, while the event fired below says 2. The full update that the
    // event causes thus brings a different, newer state in the middle of the handling.
    Script("session 5\nservices-state 0");
    CComPtr<CQXTBProxyFireFox> object = Connected();
    const Lines events = EventsOf("OnSessionStateChanged 2");
    // Counts the session texts only: LoggedIn and LogInError begin with "L" and NotLoggedIn with
    // "N", while the button's Enabled and Disabled are left out. A count of 1 means that the older
    // state's LoggedIn was not sent as well.
    const auto logins = std::count_if(events.begin(), events.end(),
                                      [](const std::string &e) { return e.rfind("-Login L", 0) == 0 || e.rfind("-Login N", 0) == 0; });
    EXPECT_EQ(logins, 1) << testing::PrintToString(events);
    const auto at = std::find(events.begin(), events.end(), "-Login LogInError");
    ASSERT_NE(at, events.end()) << testing::PrintToString(events);
    // The 11 events are the full list of usable states for a user who is not logged in, and
    // nothing of the server's update may follow them.
    EXPECT_EQ(Lines(at + 1, events.end()).size(), 11u) << "the usable states close the sequence";
    EXPECT_EQ(events.back(), "-EnableCallControlControls ");
}

TEST_F(FirefoxNamedEventsTest, InitializeResendsTheSessionStateToTheWindows)
{
    CComPtr<CQXTBProxyFireFox> object = LoggedIn();
    LONG id = 0;
    // Drops the events of the log-in, so the record holds only what Initialize causes.
    g_windowEvents.clear();
    ASSERT_EQ(object->Initialize(&id), S_OK);
    // The server's whole state first (here: the dialogs, services, profiles, voice mail), then the
    // session's text and the usable states.
    Lines expected{"-Login LoggedIn"};
    expected.insert(expected.end(), kLoggedInIconState.begin(), kLoggedInIconState.end());
    // Must be strictly more, as the server's own events come before the expected ones. It also
    // keeps the iterator arithmetic below from starting before the beginning of the record.
    ASSERT_GT(g_windowEvents.size(), expected.size());
    EXPECT_EQ(Lines(g_windowEvents.end() - static_cast<std::ptrdiff_t>(expected.size()), g_windowEvents.end()),
              expected);
    // The voice mail event is not part of the session's own sequence, so finding it shows that the
    // server's state was sent again.
    EXPECT_NE(std::find(g_windowEvents.begin(), g_windowEvents.end(), "-HasVoiceMail VM_INACTIVE"),
              g_windowEvents.end());
}

} // namespace firefox_proxy_test
