// The Outlook add-in against the real server program and the telephony server simulator: logging
// in from the services bar, the group directory shown in the explorer's HTML view, a number dialled
// from the phone box and the call held and ended from the call-control bar, a killed server
// replaced at the next keep-alive ping with the bars following its state, and Outlook's end
// releasing the server, which logs out and ends.
#include "testing/server_program/ServerProcessFixture.h"

#include "tests/outlook_addin/addin/BarControls.h"

#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookHost.h"
#include "testing/support/Deadline.h"
#include "testing/support/LibraryChecks.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>
#include <functional>

#include <signal.h>
#include <sys/wait.h>

namespace server_process_e2e {
namespace {

using addin_host_test::Click;
using addin_host_test::LibraryFace;
using addin_host_test::ListOf;
using addin_host_test::SamePixels;
using addin_host_test::See;
using addin_host_test::Type;

constexpr const char *kVersion14 = "version=14.0.4760.1000";
constexpr const char *kLoginTag = "kiRo Services: LOGIN";
constexpr const char *kPhoneTag = "kiRo Call Control : PHONE NUM";
constexpr const char *kGroupDirectoryTag = "kiRo Services: GROUP DIR";
constexpr const char *kLinesTag = "kiRo Call Control : LINES";
constexpr const char *kHoldTag = "kiRo Call Control : HOLD";
constexpr const char *kEndTag = "kiRo Call Control : END";
// A short keep-alive period, so that a killed server is noticed at once (see SPKeepAlive.h).
constexpr const char *kKeepAlivePeriodVariable = "QX_OUTLOOK_KEEPALIVE_PERIOD_MS";

// The Outlook stand-in runs a manual clock, on which a message pump never wakes by itself: the
// test looks at what it waits for until it holds (each look is a look at the thing, not a pause).
bool Eventually(const std::function<bool()> &condition)
{
    return testing_support::Eventually(condition, std::chrono::seconds(60));
}

using Lines = std::vector<std::string>;

bool Printed(CPeerProcess &client, const std::string &line, bool prefix = false)
{
    for (const std::string &printed : client.Lines())
        if (prefix ? printed.rfind(line, 0) == 0 : printed == line)
            return true;
    return false;
}

// Waits for the adopted server program to end: its exit code, -1 when killed or still running.
int ExitOf(pid_t pid)
{
    int status = 0;
    if (!Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class OutlookAddinEndToEndTest : public ServerProcessTest {
protected:
    void SetUp() override
    {
        ServerProcessTest::SetUp();
        setenv(kKeepAlivePeriodVariable, "50", 1);
        ASSERT_EQ(testing_support::CallLibraryExport(QX_OUTLOOK_ADDIN_LIBRARY, "DllRegisterServer"), S_OK);
    }
    void TearDown() override
    {
        m_host.reset();
        unsetenv(kKeepAlivePeriodVariable);
        testing_support::CallLibraryExport(QX_OUTLOOK_ADDIN_LIBRARY, "DllUnregisterServer");
        ServerProcessTest::TearDown();
    }

    // The address of the latest page the explorer's document was sent to whose file name is
    // `file`, or "".
    // The last page of the kind ("GroupDirectory") the add-in showed: its own, named after its
    // program and its cookie.
    static std::string PageShown(const std::string &kind)
    {
        const std::string prefix = "document url ";
        const std::regex ownPage("/" + kind + "-[0-9]+-[0-9]+\\.html$");
        std::string page;
        for (const std::string &record : outlook_host::Files().Records())
            if (record.rfind(prefix, 0) == 0 && std::regex_search(record, ownPage))
                page = record.substr(prefix.size());
        return page;
    }

    std::unique_ptr<outlook_host::COutlookHost> m_host;
};

TEST_F(OutlookAddinEndToEndTest, LogsInShowsTheGroupDirectoryDialsSurvivesAKilledServerAndReleasesItAtTheEnd)
{
    outlook_host::Files().SetSwitches({kVersion14});
    m_host = std::make_unique<outlook_host::COutlookHost>(outlook_host::COutlookHost::EMode::Running);
    outlook_host::COutlookHost &host = *m_host;
    ASSERT_TRUE(Eventually([&] { return ServerPid() != 0; })) << "the add-in's proxy started the server";
    const pid_t first = ServerPid();
    EXPECT_FALSE(See(host, kPhoneTag).enabled);

    // Log-in from the login button: the session goes through 1 to 2, and the bars follow.
    CPeerProcess &watcher = StartClient({"events", "600"});
    ASSERT_TRUE(Eventually([&] { return Printed(watcher, "cookie ", true); }));
    ASSERT_TRUE(Click(host, kLoginTag));
    ASSERT_TRUE(Eventually([&] { return Printed(watcher, "event OnSessionStateChanged 2"); }));
    EXPECT_TRUE(InOrder(watcher.Lines(), {"event OnSessionStateChanged 1", "event OnSessionStateChanged 2"}));
    EXPECT_TRUE(Eventually([&] { return m_telephony->Scenario().IsLoggedIn(); }));
    ASSERT_TRUE(Eventually([&] { return See(host, kPhoneTag).enabled && See(host, kGroupDirectoryTag).enabled; }));
    EXPECT_TRUE(SamePixels(See(host, kLoginTag).face, LibraryFace(129)));
    watcher.CloseInput();
    EXPECT_EQ(watcher.Wait(), 0);

    // The group directory opens in the explorer's HTML view, with the simulator's entries.
    ASSERT_TRUE(Click(host, kGroupDirectoryTag));
    ASSERT_TRUE(Eventually([] { return !PageShown("GroupDirectory").empty(); }));
    const std::string page = testing_support::ReadFileText(PageShown("GroupDirectory"));
    EXPECT_NE(page.find("Ann Smith"), std::string::npos) << page;
    EXPECT_NE(page.find("Bo Jones"), std::string::npos) << page;

    // A number typed into the phone box is dialled; the call shows in the lines box.
    ASSERT_TRUE(Type(host, kPhoneTag, "5551234"));
    EXPECT_TRUE(m_telephony->WaitForReceived(
        "<action actionType=\"Dial\"><actionParam actionParamName=\"Number\">5551234</actionParam></action>"));
    EXPECT_TRUE(Eventually([&] { return ListOf(host, kLinesTag) == Lines{"5551234 [Active]"} && See(host, kHoldTag).enabled; }))
        << testing::PrintToString(ListOf(host, kLinesTag));

    // Hold and End reach the simulator, and the lines box follows.
    ASSERT_TRUE(Click(host, kHoldTag));
    EXPECT_TRUE(m_telephony->WaitForReceived("actionType=\"Hold\""));
    EXPECT_TRUE(Eventually([&] { return ListOf(host, kLinesTag) == Lines{"5551234 [On Hold]"}; }))
        << testing::PrintToString(ListOf(host, kLinesTag));
    ASSERT_TRUE(Click(host, kEndTag));
    EXPECT_TRUE(m_telephony->WaitForReceived("actionType=\"Release\""));
    EXPECT_TRUE(Eventually([&] { return ListOf(host, kLinesTag) == Lines{"Call Lines"} && !See(host, kEndTag).enabled; }))
        << testing::PrintToString(ListOf(host, kLinesTag));

    // A killed server: the next ping starts a new one, whose state (logged out) the bars show.
    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_EQ(ExitOf(first), -1);
    ASSERT_TRUE(Eventually([&] { return ServerPid() != 0; }));
    const pid_t second = ServerPid();
    EXPECT_NE(second, first);
    ASSERT_TRUE(Eventually([&] { return !See(host, kPhoneTag).enabled; }));
    EXPECT_TRUE(SamePixels(See(host, kLoginTag).face, LibraryFace(155)));
    ASSERT_TRUE(Click(host, kLoginTag));
    // The services controls are the last the session handler enables, after its server calls:
    // Outlook quits only once the handler has ended.
    ASSERT_TRUE(Eventually([&] { return See(host, kPhoneTag).enabled && See(host, kGroupDirectoryTag).enabled; }));

    // Outlook's end releases the server: it logs out and ends.
    m_host.reset();
    EXPECT_TRUE(m_telephony->WaitForReceived("LogoutRequest"));
    EXPECT_EQ(ExitOf(second), 0);
}

} // namespace
} // namespace server_process_e2e
