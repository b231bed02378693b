// The scripted session of the main job against the telephony server simulator: Outlook with the
// add-in, a browser window with both toolbars and a Firefox window with the Firefox library, each
// in a process of its own as on a user's desktop (qx-desktop-client), loading the built library
// and reaching the real server program through COM. Every step must reach every client that
// shows it, as each client's process tells it; at the clients' end the server logs out and ends.
#include "testing/server_program/ServerProcessFixture.h"

#include "testing/desktop_session/DesktopSession.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <iostream>
#include <regex>
#include <set>
#include <sstream>

#include <unistd.h>

namespace server_process_e2e {
namespace {

using namespace desktop_session;

// The simulator of the test process as the user's telephony server.
class CSimulatorTelephony final : public ITelephonySide {
public:
    explicit CSimulatorTelephony(testing_telephony::TelephonyServer &server) : m_server(server) {}
    bool Ring(const std::string &number, const std::string &name) override
    {
        return m_server.Push(m_server.Scenario().Calls().TerminatingCall(number, name));
    }
    bool ReportDoNotDisturb(bool on) override { return m_server.ReportDoNotDisturb(on); }

private:
    testing_telephony::TelephonyServer &m_server;
};

class DesktopSessionEndToEndTest : public ServerProcessTest {
protected:
    // Whether `client` showed a line holding every one of `texts`.
    bool Showed(const CDesktopSession &session, const std::string &client, const std::vector<std::string> &texts)
    {
        for (const SShownLine &shown : session.Shown()) {
            bool all = shown.client == client;
            for (const std::string &text : texts)
                all = all && shown.line.find(text) != std::string::npos;
            if (all)
                return true;
        }
        return false;
    }
};

TEST_F(DesktopSessionEndToEndTest, TheScriptedSessionReachesEveryClientAndTheServerEndsWithThem)
{
    const SClientLibraries libraries = BuiltLibraries();
    ASSERT_EQ(InstallClients(libraries), "");
    CSimulatorTelephony telephony(*m_telephony);
    CDesktopClients clients(libraries);
    std::ostringstream out;
    CDesktopSession session(clients, telephony, out, testing_support::Scaled(std::chrono::seconds(60)));
    const pid_t server = [&] {
        const std::string failure = session.Run(ScriptedSession());
        EXPECT_EQ(failure, "");
        return ServerPid();
    }();

    // Each client ran in a process of its own, and each step printed the times it took.
    const std::string printed = out.str();
    std::set<std::string> processes;
    const std::regex process("== (outlook|browser|firefox): process ([0-9]+)");
    for (auto found = std::sregex_iterator(printed.begin(), printed.end(), process);
         found != std::sregex_iterator(); ++found)
        processes.insert((*found)[2]);
    EXPECT_EQ(processes.size(), 3u);
    EXPECT_EQ(processes.count(std::to_string(getpid())), 0u);
    const std::regex timed(
        "== step ([0-9]+) shown: first by [a-z]+ after [0-9.]+ ms, by every client after [0-9.]+ ms");
    EXPECT_EQ(
        std::distance(std::sregex_iterator(printed.begin(), printed.end(), timed), std::sregex_iterator()),
        static_cast<std::ptrdiff_t>(ScriptedSession().size()));

    // Each client showed the logged-in state, the calls coming and going, and the page asked for.
    EXPECT_TRUE(Showed(session, "outlook", {"kiRo Services: LOGIN: enabled, face 129"}));
    // No language is set: the add-in's own English texts.
    EXPECT_TRUE(Showed(session, "outlook", {"kiRo Services: LOGIN: ", "tip \"Logged in as: " + std::string(kUser) + "\""}));
    EXPECT_TRUE(Showed(session, "outlook", {"kiRo Call Control : LINES", "5551234 [Active]"}));
    EXPECT_TRUE(Showed(session, "outlook", {"kiRo Call Control : LINES", "Carol Caller [Incoming]"}));
    EXPECT_TRUE(Showed(session, "browser", {"page ", "/SearchResults-", "Ann Smith", "Annabel Outlook"}));
    EXPECT_TRUE(Showed(session, "browser", {"lines box", "5551234 [On Hold]"}));
    EXPECT_TRUE(Showed(session, "browser", {"services toolbar: button 2008 enabled checked"}));
    EXPECT_TRUE(Showed(session, "firefox", {"event AddCall call-2", "Carol Caller", "5553456"}));
    EXPECT_TRUE(Showed(session, "firefox", {"event RemoveCall call-1"}));
    EXPECT_TRUE(Showed(session, "firefox", {"event Login NotLoggedIn"}));
    // The incoming call's popup names the caller as the user's Outlook contacts do.
    EXPECT_TRUE(Showed(session, "popup", {"shown call-2: ", "Carol Outlook", "5553456"}));

    // The clients' end released the server: it logged out and ended.
    EXPECT_TRUE(m_telephony->WaitForReceived("LogoutRequest"));
    if (server != 0)
        EXPECT_EQ(WaitForExit(server), 0);
    if (HasFailure())
        std::cout << "What the clients showed:\n" << out.str();
}

} // namespace
} // namespace server_process_e2e
