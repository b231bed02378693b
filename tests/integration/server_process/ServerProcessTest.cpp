// The server program end to end: clients in other processes start it through COM, it logs in
// over TLS to the telephony server simulator, and every client sees the session, the services,
// the calls and its own directory pages; it logs out and ends when its last client has gone.

#include "testing/server_program/ServerProcessFixture.h"

#include "server_process/contract/RecordArray.h"

#include "testing/telephony_server/ServiceAnswers.h"

#include "core/SecurityManager.h"
#include "platform/com/ComBSTR.h"
#include "platform/win/Bstr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include <signal.h>

namespace server_process_e2e {
namespace {

// The program's command line, each argument followed by a blank.
std::string CommandLineOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (char &c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

// A `qx-sp-client` run's events as this process's sink words them.
Lines EventsOf(CPeerProcess &client)
{
    Lines events;
    for (const std::string &line : client.LinesStartingWith("event "))
        events.push_back(line);
    return events;
}

// The events up to the first that starts with `last`, that one included.
Lines UpTo(const Lines &events, const std::string &last)
{
    Lines head;
    for (const std::string &event : events) {
        head.push_back(event);
        if (event.rfind(last, 0) == 0)
            break;
    }
    return head;
}

bool Has(const Lines &events, const std::string &prefix) { return !Starting(events, prefix).empty(); }

// The values of an element in the documents the simulator received.
std::vector<std::string> ElementValues(const Lines &documents, const std::string &element)
{
    std::vector<std::string> values;
    const std::regex pattern("<" + element + ">([^<]+)</" + element + ">");
    for (const std::string &document : documents)
        for (std::sregex_iterator it(document.begin(), document.end(), pattern), end; it != end; ++it)
            values.push_back((*it)[1]);
    return values;
}

class ServerProcessSessionTest : public ServerProcessTest {
protected:
    // The calls GetCurrentCalls lists, as "id|state|name|number".
    Lines CurrentCalls()
    {
        SAFEARRAY *array = nullptr;
        Lines calls;
        SCallInfo *infos = nullptr;
        if (FAILED(m_client->GetCurrentCalls(&array)) || !array ||
            FAILED(SafeArrayAccessData(array, reinterpret_cast<void **>(&infos))))
            return {"failed"};
        for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i)
            calls.push_back(BstrToUtf8(infos[i].bstrCallID) + "|" + std::to_string(infos[i].eCallState) + "|" +
                            BstrToUtf8(infos[i].bstrName) + "|" + BstrToUtf8(infos[i].bstrPhoneNumber));
        SafeArrayUnaccessData(array);
        SafeArrayDestroy(array);
        return calls;
    }
    // A client that prints every event until it is killed or its input ends; it has its cookie.
    CPeerProcess &StartWatcher()
    {
        CPeerProcess &watcher = StartClient({"events", "600"});
        EXPECT_TRUE(WaitForLine(watcher, "cookie ", true));
        return watcher;
    }
};

TEST_F(ServerProcessSessionTest, AClientStartsTheServerWhichLogsInOverTlsForEveryClient)
{
    ASSERT_EQ(m_client.Connect(), S_OK);
    EXPECT_EQ(m_client.Cookie(), 1);
    const pid_t server = ServerPid();
    ASSERT_NE(server, 0);
    EXPECT_EQ(CommandLineOf(server), std::string(QX_SP_PROGRAM) + " -Embedding ");
    CPeerProcess &watcher = StartClient({"events", "600"});
    ASSERT_TRUE(WaitForLine(watcher, "cookie 2")) << "both clients share the one object";
    EXPECT_EQ(ServerPid(), server);

    LogIn();
    const Lines events = UpTo(m_client.Events(), "OnTarvexConfigChanged");
    ASSERT_TRUE(WaitForLine(watcher, "event OnTarvexConfigChanged", true));
    Lines watched;
    for (const std::string &line : UpTo(EventsOf(watcher), "OnTarvexConfigChanged"))
        watched.push_back(line);
    EXPECT_EQ(watched, events) << "both clients see the same events in the same order";

    EXPECT_TRUE(InOrder(events, {"OnSessionStateChanged 1", "OnSessionStateChanged 2", "OnServiceStateChanged 2"}));
    EXPECT_EQ(Starting(events, "OnSessionStateChanged").back(), "OnSessionStateChanged 2");
    // Every service's state, in the contract's order, then the express profile.
    ASSERT_GE(events.size(), 14u);
    const Lines services(events.end() - 14, events.end());
    for (int service = 0; service < 13; ++service)
        EXPECT_EQ(services[service].rfind("OnServiceConfigChanged " + std::to_string(service) + "|", 0), 0u)
            << services[service];
    EXPECT_EQ(services.back().rfind("OnTarvexConfigChanged ", 0), 0u);
    EXPECT_TRUE(m_telephony->Scenario().IsRegistered());
    EXPECT_TRUE(m_telephony->Scenario().IsLoggedIn());
}

TEST_F(ServerProcessSessionTest, AWrongPasswordEndsInTheLoginErrorState)
{
    WriteUserSettings("not-the-password");
    ASSERT_EQ(m_client.Connect(), S_OK);
    ASSERT_EQ(m_client->Login(), S_OK);
    ASSERT_TRUE(m_client.WaitFor([](const Lines &events) { return Has(events, "OnSessionStateChanged 5"); }));
    EXPECT_FALSE(Has(m_client.Events(), "OnSessionStateChanged 2"));
    EXPECT_FALSE(m_telephony->Scenario().IsLoggedIn());
}

TEST_F(ServerProcessSessionTest, AnIncomingCallReachesTheClientsThatLiveAfterOneWasKilled)
{
    LogIn();
    CPeerProcess &watcher = StartWatcher();
    CPeerProcess &killed = StartWatcher();
    killed.Kill();
    ASSERT_TRUE(m_telephony->Push(m_telephony->Scenario().Calls().IncomingCall("5551234", "Ann Example")));
    // It rings here: locally alerting.
    const std::string added = "TelephonyAddCall call-1|8|Ann Example|5551234|0";
    ASSERT_TRUE(m_client.WaitFor([&](const Lines &events) { return Has(events, "TelephonyAddCall"); }));
    EXPECT_EQ(Starting(m_client.Events(), "TelephonyAddCall"), Lines{added});
    EXPECT_TRUE(WaitForLine(watcher, "event " + added));
}

TEST_F(ServerProcessSessionTest, ADialledCallReachesEveryClientFromItsFirstAlertToItsEnd)
{
    LogIn();
    CPeerProcess &watcher = StartWatcher();
    BSTR number = Utf8ToBstr("5551234");
    ASSERT_EQ(m_client->DialNumber(number), S_OK);
    SysFreeString(number);
    // The far end alerts, then answers; the server then allows holding the call (answer, hold,
    // retrieve).
    const Lines expected{"TelephonyAddCall call-1|7||5551234|1", "OnLinesBoxSelectionChange call-1",
                         "TelephonyUpdateCall call-1|2||5551234", "TelephonyCallControlInfo call-1|false|true|false"};
    ASSERT_TRUE(m_client.WaitFor([&](const Lines &events) { return InOrder(events, expected); }))
        << testing::PrintToString(m_client.Events());
    for (const std::string &event : expected)
        EXPECT_TRUE(WaitForLine(watcher, "event " + event)) << event;
    EXPECT_EQ(CurrentCalls(), Lines{"call-1|2||5551234"});

    BSTR call = Utf8ToBstr("call-1");
    ASSERT_EQ(m_client->EndCall(call), S_OK);
    SysFreeString(call);
    ASSERT_TRUE(m_client.WaitFor([](const Lines &events) { return Has(events, "TelephonyRemoveCall call-1"); }));
    EXPECT_TRUE(WaitForLine(watcher, "event TelephonyRemoveCall call-1"));
    EXPECT_EQ(CurrentCalls(), Lines{});
}

TEST_F(ServerProcessSessionTest, ACallUrlRunDialsThroughTheRunningServer)
{
    LogIn();
    EXPECT_EQ(RunPumping({QX_SP_PROGRAM, "TT:5551234?Dial"}), 0);
    EXPECT_TRUE(m_telephony->WaitForReceived(
        "<action actionType=\"Dial\"><actionParam actionParamName=\"Number\">5551234</actionParam></action>"));
    EXPECT_TRUE(m_client.WaitFor([](const Lines &events) { return Has(events, "TelephonyAddCall call-1|"); }));
}

TEST_F(ServerProcessSessionTest, DirectoryPagesGoToTheClientThatAskedForThem)
{
    LogIn();
    // The user's first log-in: its speed dials page, announced for no client (cookie 0), makes
    // the user's profile folder, before any client has heard of the log-in and made it. The
    // server runs one directory search at a time: each request waits for the page before it.
    ASSERT_TRUE(m_client.WaitFor([](const Lines &events) { return Has(events, "OnShowHTML "); }));
    const Lines speedDials = Starting(m_client.Events(), "OnShowHTML ");
    EXPECT_TRUE(speedDials.front().ends_with("/SpeedDials.html|0")) << speedDials.front();
    // Connected, it asks for the whole state as a real client does (the logged-in state makes
    // it create the profile folder again), then for two pages.
    CPeerProcess &requester =
        StartClient({"update", "group", "wait-page", "search", "Ann", "wait-page", "events", "600"});
    ASSERT_TRUE(WaitForLine(requester, "cookie 2"));
    ASSERT_TRUE(Pumping([&] { return requester.LinesStartingWith("text ").size() == 2; }))
        << testing::PrintToString(requester.Lines());
    const Lines texts = requester.LinesStartingWith("text ");
    // The group directory lists the simulator's group; the search finds its one "Ann".
    EXPECT_NE(texts[0].find("Ann Smith"), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("Bo Jones"), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("Ann Smith"), std::string::npos) << texts[1];
    EXPECT_EQ(texts[1].find("Bo Jones"), std::string::npos) << texts[1];
    for (const std::string &page : requester.LinesStartingWith("page "))
        EXPECT_EQ(page.rfind(StateRootPath(), 0), 0u) << "a page in the user's own folder: " << page;
    // This client hears of both pages, with the requester's cookie, and shows neither (the
    // speed dials that the login fetched are announced for no client: cookie 0). The server tells
    // its clients at once, each in its own time: this one may hear after the requester printed.
    const auto requestersPages = [](const Lines &events) {
        Lines shown;
        for (const std::string &event : Starting(events, "OnShowHTML "))
            if (event.ends_with("|2"))
                shown.push_back(event.substr(event.rfind('/') + 1));
        return shown;
    };
    EXPECT_TRUE(m_client.WaitFor([&](const Lines &events) { return requestersPages(events).size() >= 2; }));
    EXPECT_EQ(requestersPages(m_client.Events()),
              (Lines{RequestersPageName("GroupDirectory", 2) + "|2", RequestersPageName("SearchResults", 2) + "|2"}));
}

// The services dialog edits the service records in place, and its OK sends them. While another
// client has it open, a service change is not carried out and sends nothing: the client is
// answered that it was not done, and the server's log says why. Once the dialog has closed, the
// same change goes out.
TEST_F(ServerProcessSessionTest, AServiceChangeWhileAnotherClientHasTheServicesDialogOpenIsRefusedAndLogged)
{
    // The user has the simulator's Anywhere location, 0791234567.
    const testing_telephony::SDirectoryData directory;
    m_telephony->Scenario().Services().SetServiceAnswer(
        "UserCalVoraAnywhereGetRequest",
        testing_telephony::ServiceAnswers::AnywhereContent(false, directory.anywhereLocations));
    const CComBSTR location(directory.anywhereLocations.front().phoneNumber.c_str());
    LogIn();
    CPeerProcess &other = StartClient({"input"});
    ASSERT_TRUE(WaitForLine(other, "cookie ", true));
    // The login reads the Anywhere locations after the session is up.
    ASSERT_TRUE(Pumping([&] {
        SAFEARRAY *array = nullptr;
        const bool listed =
            SUCCEEDED(m_client->GetAnywhereLocations(&array)) && array && array->rgsabound[0].cElements > 0;
        SafeArrayDestroy(array);
        return listed;
    }));
    const struct {
        const char *name;
        std::function<HRESULT()> change;
        const char *sent;   // the request the change sends
        const char *logged; // the refusal in the server's log
    } changes[] = {
        {"ToggleService", [&] { return m_client->ToggleService(keSPMSDND); }, "UserDoNotDisturbModifyRequest",
         "CQXSPProxy.ToggleService\nService 3 not carried out: the services dialog is open."},
        {"ChangeTarvexProfile", [&] { return m_client->ChangeTarvexProfile(0); },
         "UserTarvexExpressModifyRequest",
         "CQXSPProxy.ChangeTarvexProfile\nProfile 0 not carried out: the services dialog is open."},
        {"ToggleAnywhereLocation", [&] { return m_client->ToggleAnywhereLocation(location); },
         "UserCalVoraAnywhereModifyPhoneNumberRequest",
         "CQXSPProxy.ToggleAnywhereLocation\nLocation 0791234567 not carried out: the services dialog is "
         "open."},
    };
    struct SDialogCase {
        const char *dialog; // as the clients hear it
        HRESULT answer;
        std::ptrdiff_t changesSent;
    };
    const SDialogCase dialogCases[] = {{"true", QXSP_E_SERVICES_DIALOG_OPEN, 0}, {"false", S_OK, 1}};
    for (const auto &change : changes) {
        SCOPED_TRACE(change.name);
        const auto changesSent = [&] {
            const Lines received = m_telephony->Received();
            return std::ranges::count_if(
                received, [&](const std::string &d) { return d.find(change.sent) != std::string::npos; });
        };
        const std::ptrdiff_t before = changesSent();
        for (const SDialogCase &c : dialogCases) {
            SCOPED_TRACE(c.dialog);
            // The other client opens the dialog, then closes it.
            const std::string visible = std::string("OnServicesDialogVisible ") + c.dialog;
            const std::size_t heard = Starting(m_client.Events(), visible).size();
            other.Send("services\n");
            ASSERT_TRUE(m_client.WaitFor(
                [&](const Lines &events) { return Starting(events, visible).size() > heard; }));
            EXPECT_EQ(change.change(), c.answer);
            if (c.changesSent > 0)
                EXPECT_TRUE(Pumping([&] { return changesSent() == before + 1; }));
            // The refused change would have gone before the allowed one's.
            EXPECT_EQ(changesSent(), before + c.changesSent);
        }
        const std::string log = ServerLog();
        const std::size_t at = log.find(change.logged);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(change.logged, at + 1), std::string::npos) << "logged once";
    }
}

TEST_F(ServerProcessSessionTest, TheLastReleaseLogsOutAndEndsTheServerLeavingNoSecretBehind)
{
    LogIn();
    const pid_t server = ServerPid();
    CPeerProcess &watcher = StartWatcher();
    watcher.CloseInput();
    EXPECT_EQ(watcher.Wait(), 0);
    m_client.Release();
    EXPECT_TRUE(m_telephony->WaitForReceived("unRegister"));
    EXPECT_TRUE(m_telephony->WaitForReceived("LogoutRequest"));
    EXPECT_EQ(WaitForExit(server), 0);

    Lines secrets{kPassword, CSecurityManager::GetSHA1Hex(kPassword)};
    const Lines received = m_telephony->Received();
    for (const char *element : {"securePassword", "signedPassword"})
        for (const std::string &digest : ElementValues(received, element))
            secrets.push_back(digest);
    ASSERT_GE(secrets.size(), 4u) << "both logins' digests were seen";
    for (const std::string &secret : secrets)
        EXPECT_EQ(FilesHolding(secret), Lines{}) << secret;
}

TEST_F(ServerProcessSessionTest, AKilledServerAnswersUnavailableAndTheNextClientStartsAFreshOne)
{
    ASSERT_EQ(m_client.Connect(), S_OK);
    const pid_t server = ServerPid();
    ASSERT_EQ(kill(server, SIGKILL), 0);
    EXPECT_EQ(WaitForExit(server), -1);
    EXPECT_EQ(m_client->Login(), RPC_S_SERVER_UNAVAILABLE_HR);
    m_client.Release();

    ASSERT_EQ(m_client.Connect(), S_OK);
    EXPECT_EQ(m_client.Cookie(), 1);
    EXPECT_NE(ServerPid(), server);
    LogIn();
}

} // namespace
} // namespace server_process_e2e
