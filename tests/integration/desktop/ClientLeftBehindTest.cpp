// A client too slow for an event comes back to the true calls on its own. The server program drops
// a client from its events when it does not take one within the event bound (lowered here through
// its machine setting), so that no other client waits for it. Each client here, in its host in a
// process of its own against the real server program, is stopped (SIGSTOP, as a busy browser or an
// Outlook held by a dialog) while two calls ring; meanwhile the first call ends (the event it
// misses makes the server drop it), the second ends and a third rings. Run again (SIGCONT), it
// shows the third call alone within a few seconds, with no restart of its host.
#include "testing/server_program/ServerProcessFixture.h"

#include "outlook_addin/SPKeepAlive.h"

#include "testing/desktop_session/ClientInstallation.h"
#include "testing/support/Deadline.h"
#include "testing/support/StateRootFixture.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/telephony_server/KTPEvents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <signal.h>

namespace server_process_e2e {
namespace {

struct SCaller {
    const char *number;
    const char *name;
};
constexpr SCaller kFirst{"5551001", "Ann One"}, kSecond{"5551002", "Bo Two"}, kThird{"5551003", "Cy Three"};
constexpr SCaller kCallers[] = {kFirst, kSecond, kThird};
// The calls' ids, as the simulator numbers the calls it rings.
constexpr const char *kFirstCall = "call-1";
constexpr const char *kSecondCall = "call-2";

// How often the clients ping the server (their keep-alive), in milliseconds.
constexpr int kKeepAliveMs = 500;

// The callers of kCallers whose calls a client shows, from its list of calls as it shows them.
Lines CallersIn(const Lines &shown)
{
    Lines callers;
    for (const SCaller &caller : kCallers)
        if (std::any_of(shown.begin(), shown.end(),
                        [&](const std::string &entry) { return entry.find(caller.name) != std::string::npos; }))
            callers.push_back(caller.name);
    return callers;
}

// What follows `prefix` in `line`, when it starts with it.
bool After(const std::string &line, const std::string &prefix, std::string &rest)
{
    if (line.rfind(prefix, 0) != 0)
        return false;
    rest = line.substr(prefix.size());
    return true;
}

// The Firefox script host prints each event of its window: `event 1 NAME "TEXT"`, a line feed in
// the text as \n. The window's lines list holds what AddCall added (by the call id the text starts
// with) and RemoveCall did not take away; a reset of the list takes all.
Lines FirefoxCalls(const Lines &printed)
{
    const std::string event = "event 1 QX_Vst_Ent_Toolbar_FF-";
    std::map<std::string, std::string> calls;
    for (const std::string &line : printed) {
        std::string text;
        if (After(line, event + "AddCall \"", text))
            calls[text.substr(0, text.find("\\n"))] = text;
        else if (After(line, event + "RemoveCall \"", text))
            calls.erase(text.substr(0, text.find('"')));
        else if (line == event + "Lines-menulist \"ResetContent\"")
            calls.clear();
    }
    Lines shown;
    for (const auto &[id, text] : calls)
        shown.push_back(text);
    return shown;
}

// The desktop client tells each line that comes into what Outlook shows: the call-control bar's
// lines box as "...LINES: enabled, text "...", list [A | B]". The last such line is what it shows.
Lines OutlookCalls(const Lines &printed)
{
    const std::string listed = ", list [";
    Lines shown;
    for (const std::string &line : printed) {
        if (line.rfind("shown ", 0) != 0 || line.find("kiRo Call Control : LINES:") == std::string::npos)
            continue;
        const std::size_t first = line.find(listed);
        if (first == std::string::npos)
            continue;
        const std::string items = line.substr(first + listed.size(), line.size() - first - listed.size() - 1);
        shown.clear();
        for (std::size_t from = 0; from <= items.size();) {
            const std::size_t bar = std::min(items.find(" | ", from), items.size());
            shown.push_back(items.substr(from, bar - from));
            from = bar + 3;
        }
    }
    return shown;
}

// The test client prints each event ("event TelephonyAddCall call-1|0|Ann One|5551001|0") and, once
// it caught up, the current calls ("call ..." lines, then "calls N").
Lines TestClientCalls(const Lines &printed)
{
    std::map<std::string, std::string> calls;
    std::map<std::string, std::string> listed;
    for (const std::string &line : printed) {
        std::string text;
        if (After(line, "event TelephonyAddCall ", text))
            calls[text.substr(0, text.find('|'))] = text;
        else if (After(line, "event TelephonyRemoveCall ", text))
            calls.erase(text);
        else if (line == "event TelephonyClearSwitchboard")
            calls.clear();
        else if (After(line, "call ", text))
            listed[text.substr(0, text.find('|'))] = text;
        else if (line.rfind("calls ", 0) == 0)
            calls = std::exchange(listed, {});
    }
    Lines shown;
    for (const auto &[id, text] : calls)
        shown.push_back(text);
    return shown;
}

// A client in its host, in a process of its own: the program, what it is told once it is up (as
// its user would do it: log in, and for the extension its keep-alive ping), and what it shows of
// the calls from what its process printed.
struct SClientCase {
    const char *name;
    std::function<std::vector<std::string>()> program;
    const char *up;    // the line it prints once up, before it takes what it is told; null: none
    std::string input; // what it is told
    std::function<Lines(const Lines &printed)> calls;
};

void PrintTo(const SClientCase &client, std::ostream *out) { *out << client.name; }

const SClientCase kClientCases[] = {
    {"FirefoxLibrary",
     [] {
         return std::vector<std::string>{QX_FIREFOX_HOST, "--timeout", std::to_string(testing_support::ScaledMs(60000)),
                                         desktop_session::BuiltLibraries().firefoxLibrary};
     },
     nullptr, "window\nkeepalive " + std::to_string(kKeepAliveMs) + "\ncall Login\n", FirefoxCalls},
    {"OutlookAddin", [] { return std::vector<std::string>{desktop_session::BuiltLibraries().clientProgram, "outlook"}; },
     "ready", "click kiRo Services: LOGIN\n", OutlookCalls},
    {"TestClient", [] { return std::vector<std::string>{QX_SP_CLIENT, "login", "events", "600"}; }, nullptr, "",
     TestClientCalls},
};

class ClientLeftBehindTest : public ServerProcessTest, public testing::WithParamInterface<SClientCase> {
protected:
    void SetUp() override
    {
        ServerProcessTest::SetUp();
        ASSERT_EQ(desktop_session::InstallClients(desktop_session::BuiltLibraries()), "");
        SeedClientEventBound(testing_support::ScaledMs(1000));
        setenv(kKeepAlivePeriodVariable, std::to_string(kKeepAliveMs).c_str(), 1);
    }
    void TearDown() override
    {
        if (m_host && m_stopped)
            kill(m_host->Pid(), SIGCONT);
        m_host.reset();
        unsetenv(kKeepAlivePeriodVariable);
        ServerProcessTest::TearDown();
    }

    bool Ring(const SCaller &caller)
    {
        return m_telephony->Push(m_telephony->Scenario().Calls().IncomingCall(caller.number, caller.name));
    }
    // The far end hangs up.
    bool Release(const char *callId, const SCaller &caller)
    {
        constexpr int kReleased = 5;
        return m_telephony->Push(
            testing_telephony::CallUpdateDocument({callId, kReleased, 0, caller.number, "", caller.name, 0}));
    }
    Lines CallersShown() const { return CallersIn(GetParam().calls(m_host->Lines())); }
    bool Shows(const Lines &callers) const
    {
        return testing_support::Eventually([&] { return CallersShown() == callers; });
    }
    static bool ServerLogged(const std::string &text)
    {
        return testing_support::Eventually([&] {
            return testing_support::ReadFileText(GetLogFilePath(kServerLogFileName)).find(text) != std::string::npos;
        });
    }

    std::unique_ptr<CPeerProcess> m_host;
    bool m_stopped = false;
};

TEST_P(ClientLeftBehindTest, StoppedPastTheEventBoundItShowsTheTrueCallsSoonAfterItRunsAgain)
{
    const SClientCase &client = GetParam();
    m_host = std::make_unique<CPeerProcess>(client.program());
    if (client.up)
        ASSERT_TRUE(m_host->WaitForLine(client.up)) << testing::PrintToString(m_host->Lines());
    m_host->Send(client.input);
    ASSERT_TRUE(testing_support::Eventually([&] { return m_telephony->Scenario().IsRegistered(); }))
        << testing::PrintToString(m_host->Lines());
    ASSERT_TRUE(Ring(kFirst));
    ASSERT_TRUE(Ring(kSecond));
    ASSERT_TRUE(Shows({kFirst.name, kSecond.name})) << testing::PrintToString(m_host->Lines());

    ASSERT_EQ(kill(m_host->Pid(), SIGSTOP), 0);
    m_stopped = true;
    ASSERT_TRUE(Release(kFirstCall, kFirst));
    ASSERT_TRUE(ServerLogged("did not return from an event in time")) << "the server did not drop the stopped client";
    ASSERT_TRUE(Release(kSecondCall, kSecond));
    ASSERT_TRUE(Ring(kThird));
    ASSERT_EQ(kill(m_host->Pid(), SIGCONT), 0);
    m_stopped = false;

    EXPECT_TRUE(Shows({kThird.name})) << "it shows " << testing::PrintToString(CallersShown()) << " after "
                                      << testing::PrintToString(m_host->Lines());
}

INSTANTIATE_TEST_SUITE_P(EachClient, ClientLeftBehindTest, testing::ValuesIn(kClientCases),
                         [](const testing::TestParamInfo<SClientCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace server_process_e2e
