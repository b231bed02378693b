// The server program follows the desktop around it: the system bus restarting costs it only the
// power events, and the end of the session (its signals, or its bus going away) ends it as the
// user's own quit does: logged out, the password the user chose not to keep emptied, settings
// saved.

#include "testing/server_program/ServerProcessFixture.h"

#include "testing/bus/PrivateBus.h"
#include "testing/support/RegistrySeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <signal.h>

namespace server_process_e2e {
namespace {

// An environment variable set for the programs this process starts while the object lives.
class CEnvironmentValue {
public:
    CEnvironmentValue(const char *name, const std::string &value) : m_name(name)
    {
        if (const char *old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~CEnvironmentValue()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    CEnvironmentValue(const CEnvironmentValue &) = delete;
    CEnvironmentValue &operator=(const CEnvironmentValue &) = delete;

private:
    const char *m_name;
    std::optional<std::string> m_old;
};

class DesktopLifeTest : public ServerProcessTest {
protected:
    // How many documents holding `command` the simulator received so far.
    std::ptrdiff_t Received(const std::string &command) const
    {
        const Lines received = m_telephony->Received();
        return std::ranges::count_if(received,
                                     [&](const std::string &d) { return d.find(command) != std::string::npos; });
    }
    bool LogMentions(const std::string &text) const
    {
        return Pumping([&] { return ServerLog().find(text) != std::string::npos; });
    }
};

TEST_F(DesktopLifeTest, TheProgramOutlivesTheSystemBusLoggedInAndShowsTheNextRingingCall)
{
    testing_bus::CBusDaemon systemBus;
    ASSERT_FALSE(systemBus.Address().empty());
    // The program COM starts for this client watches the system's sleep on this bus.
    const CEnvironmentValue system("DBUS_SYSTEM_BUS_ADDRESS", systemBus.Address());
    LogIn();
    const pid_t server = ServerPid();

    systemBus.End();
    EXPECT_TRUE(LogMentions("The system bus was lost"));
    ASSERT_TRUE(m_telephony->Push(m_telephony->Scenario().Calls().IncomingCall("5551234", "Ann Example")));
    EXPECT_TRUE(m_client.WaitFor([](const Lines &events) {
        return !Starting(events, "TelephonyAddCall call-1|8|Ann Example|5551234").empty();
    }));
    EXPECT_EQ(ServerPid(), server);
    EXPECT_EQ(Starting(m_client.Events(), "OnSessionStateChanged").back(), "OnSessionStateChanged 2");
}

// As systemd ends a session (each signal to each of its processes), or a terminal its programs.
TEST_F(DesktopLifeTest, EachSignalThatEndsTheSessionLogsOutEmptiesTheUnkeptPasswordAndEndsTheProgram)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        WriteUserSettings(kPassword);
        testing_support::SeedRegistry(std::string("[") + kUserSettings + "]\n\"savePassword\"=dword:00000000\n");
        ASSERT_EQ(m_client.Connect(), S_OK);
        LogIn();
        const pid_t server = ServerPid();
        const std::ptrdiff_t logouts = Received("unRegister");

        ASSERT_EQ(kill(server, signal), 0);
        EXPECT_EQ(WaitForExit(server), 0);
        EXPECT_EQ(Received("unRegister"), logouts + 1);
        EXPECT_EQ(testing_support::RegistryValueForm(kUserSettings, "password"), "\"\"");
        m_client.Release();
    }
}

TEST_F(DesktopLifeTest, AProgramWhoseSessionBusEndsLogsOutAndEnds)
{
    testing_bus::CBusDaemon sessionBus;
    ASSERT_FALSE(sessionBus.Address().empty());
    CPeerProcess *client = nullptr;
    {
        // The client and the program COM starts for it meet on that bus alone.
        const CEnvironmentValue session("DBUS_SESSION_BUS_ADDRESS", sessionBus.Address());
        client = &StartClient({"login", "wait-state", "2", "events", "600"});
    }
    ASSERT_TRUE(Pumping([&] { return m_telephony->Scenario().IsLoggedIn(); }));
    const pid_t server = ServerPid();
    ASSERT_NE(server, 0);

    sessionBus.End();
    EXPECT_EQ(WaitForExit(server), 0);
    EXPECT_EQ(Received("unRegister"), 1);
    client->Kill();
}

} // namespace
} // namespace server_process_e2e
