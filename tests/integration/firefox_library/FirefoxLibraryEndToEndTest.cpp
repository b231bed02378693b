// The Firefox library end to end: two windows of the extension share one proxy object in the
// real server program, which COM starts and which logs in over TLS to the telephony server
// simulator. The windows hear the session, the calls and only their own pages; a killed server
// comes back through KeepSPAlive; the last window's Disconnect lets the server program end. The
// extension runs in the test's process (the Firefox script host) and as qx-firefox-host.

#include "hosts/firefox/FirefoxScriptHost.h"
#include "hosts/firefox/ToolbarEventCallback.h"

#include "platform/files/FileAddress.h"
#include "testing/server_program/ServerProcessFixture.h"
#include "testing/support/Deadline.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <signal.h>

namespace server_process_e2e {
namespace {

using namespace firefox_host;
using namespace std::chrono_literals;

constexpr const char *kEvent = "QX_Vst_Ent_Toolbar_FF-";
// A dialled call: the far end alerts. Not yet answerable; it can be held and unheld.
constexpr const char16_t *kDialledCall = u"call-1\nRemoteAlerting\n\n5551234\nfalse\ntrue\ntrue";

class FirefoxEndToEndTest : public ServerProcessTest {
protected:
    void TearDown() override
    {
        if (m_host) {
            // A test that failed half-way leaves windows open: their object would keep the server.
            try {
                for (int i = 0; i < kMaxWindows && m_host->Call("Disconnect").number == 0; ++i) {
                }
            } catch (const CHostError &) {
                // No library was loaded.
            }
            m_host.reset();
        }
        ServerProcessTest::TearDown();
    }

    // The extension in this process with the library registered and two windows open.
    void OpenTwoWindows()
    {
        m_host = std::make_unique<CFirefoxScriptHost>();
        m_host->Load(QX_FIREFOX_LIBRARY);
        ASSERT_EQ(m_host->OpenWindow(), 1);
        ASSERT_EQ(m_host->OpenWindow(), 2);
        ASSERT_EQ(m_host->ToolbarId(2), 2);
    }
    bool Received(int window, const std::string &suffix, const std::optional<std::u16string> &text)
    {
        return m_host->WaitForEvent(window, kEvent + suffix, text, testing_support::ScaledMs(60000));
    }
    // Login from the extension; both windows hear it and the services' state that follows.
    void LogIn()
    {
        m_host->Call("Login");
        for (const int window : {1, 2}) {
            ASSERT_TRUE(Received(window, "Login", u"LoggedIn")) << window;
            EXPECT_TRUE(Received(window, "Dial-menulist", u"Enabled")) << window;
            EXPECT_TRUE(Received(window, "Services", u"Enabled")) << window;
        }
    }
    // The texts of a window's events of one name.
    std::vector<std::u16string> Texts(int window, const std::string &suffix)
    {
        std::vector<std::u16string> texts;
        for (const SToolbarEvent &event : m_host->EventsOf(window))
            if (event.name == kEvent + suffix)
                texts.push_back(event.text.value_or(u"null"));
        return texts;
    }
    // Both windows logged in, once the log-in's own search (the speed dials, announced for no
    // client and seen by a watcher) has ended: the server runs one search at a time, and a
    // window's search must not meet it.
    void LogInWithNoSearchRunning()
    {
        CPeerProcess &watcher = StartClient({"events", "600"});
        ASSERT_TRUE(WaitForLine(watcher, "cookie ", true));
        LogIn();
        ASSERT_TRUE(WaitForLine(watcher, "event OnShowHTML ", true));
    }
    void Search(int window, const char16_t *text) { m_host->Call("RequestSearch", {{0, text}, {window, {}}}); }
    // What is wrong with the pages a window was shown: "" when each one names the window and
    // lists `own` (a person of the simulator's group) and not `other`.
    std::string ShownPagesFault(int window, const std::string &own, const std::string &other)
    {
        for (const std::u16string &shown : Texts(window, "ShowHTML")) {
            const std::string text(shown.begin(), shown.end());
            const std::string prefix = std::to_string(window) + "\n";
            const std::optional<std::string> path =
                text.rfind(prefix, 0) == 0 ? platform::FilePathOf(text.substr(prefix.size())) : std::nullopt;
            if (!path)
                return "window " + std::to_string(window) + " was shown " + text;
            const std::string page = testing_support::ReadFileText(*path);
            if (page.find(own) == std::string::npos || page.find(other) != std::string::npos)
                return "window " + std::to_string(window) + " searched for " + own + " and was shown " + text +
                       (page.find(other) != std::string::npos ? ", which lists " + other : "");
        }
        return "";
    }

    std::unique_ptr<CFirefoxScriptHost> m_host;
};

TEST_F(FirefoxEndToEndTest, TwoWindowsShareTheSessionAndCallsAndOnlyTheAskingWindowGetsItsPage)
{
    OpenTwoWindows();
    const pid_t server = ServerPid();
    ASSERT_NE(server, 0) << "the first Initialize started the server program";
    // The server runs one directory search at a time (a request that comes meanwhile waits);
    // the login's own search (the speed dials, announced for no client) is seen by a watcher.
    // This is the user's first login: that page makes the user's profile folder, before any
    // window has heard of the login.
    CPeerProcess &watcher = StartClient({"events", "600"});
    ASSERT_TRUE(WaitForLine(watcher, "cookie 2"));
    LogIn();
    ASSERT_TRUE(WaitForLine(watcher, "event OnShowHTML ", true));
    EXPECT_TRUE(watcher.LinesStartingWith("event OnShowHTML ").front().ends_with("|0"));

    m_host->Call("RequestGroupDirectory", {{2, {}}});
    ASSERT_TRUE(Received(2, "ShowHTML", std::nullopt));
    const std::vector<std::u16string> pages = Texts(2, "ShowHTML");
    ASSERT_EQ(pages.size(), 1u);
    const std::string page(pages[0].begin(), pages[0].end());
    EXPECT_EQ(page.rfind("2\n" + platform::FileAddressOf(StateRootPath()) + "/", 0), 0u) << page;
    EXPECT_TRUE(std::regex_search(page, std::regex("/GroupDirectory-[0-9]+-[0-9]+\\.html$")))
        << "the window's own page: " << page;

    m_host->Call("DialNumber", {{0, u"5551234"}});
    for (const int window : {1, 2})
        EXPECT_TRUE(Received(window, "AddCall", kDialledCall)) << window;
    // The group directory's page was announced to this object alone, and went to window 2 alone.
    EXPECT_EQ(Texts(1, "ShowHTML"), std::vector<std::u16string>{});

    watcher.CloseInput();
    EXPECT_EQ(watcher.Wait(), 0);
    EXPECT_EQ(m_host->CloseWindow(1), 0);
    EXPECT_EQ(m_host->CloseWindow(2), 1) << "the last window releases the object";
    EXPECT_TRUE(m_telephony->WaitForReceived("LogoutRequest"));
    EXPECT_EQ(WaitForExit(server), 0);
}

// The second window searches while the first window's search waits for the telephony server. Its
// search waits its turn (the server runs one search at a time) and brings it its own page, never
// the first window's: that page goes to the first window alone.
TEST_F(FirefoxEndToEndTest, AWindowSearchingWhileTheOtherWindowsSearchWaitsIsNeverShownItsResults)
{
    OpenTwoWindows();
    LogInWithNoSearchRunning();
    constexpr const char *kGroupRequest = "UserPhoneDirectoryGetListRequest";
    m_telephony->Scenario().SilenceNext(kGroupRequest);
    Search(1, u"Ann");
    ASSERT_TRUE(m_telephony->WaitForReceived(kGroupRequest));
    Search(2, u"Bo");
    ASSERT_TRUE(m_telephony->AnswerReceived(kGroupRequest));

    for (const int window : {1, 2}) {
        ASSERT_TRUE(Received(window, "ShowHTML", std::nullopt)) << window;
        EXPECT_EQ(Texts(window, "ShowHTML").size(), 1u) << window;
    }
    EXPECT_EQ(ShownPagesFault(1, "Ann Smith", "Bo Jones"), "");
    EXPECT_EQ(ShownPagesFault(2, "Bo Jones", "Ann Smith"), "");
}

// Two windows search at the same instant, round after round: the server runs one search and the
// other waits its turn, and each window is shown its own results, and only those.
TEST_F(FirefoxEndToEndTest, TwoWindowsSearchingAtOnceAreEachShownOnlyTheirOwnResults)
{
    OpenTwoWindows();
    LogInWithNoSearchRunning();
    constexpr std::size_t kRounds = 5;
    for (std::size_t round = 1; round <= kRounds; ++round) {
        Search(1, u"Ann");
        Search(2, u"Bo");
        ASSERT_TRUE(testing_support::Eventually(
            [&] { return Texts(1, "ShowHTML").size() == round && Texts(2, "ShowHTML").size() == round; }, 60s))
            << round;
        ASSERT_EQ(ShownPagesFault(1, "Ann Smith", "Bo Jones"), "") << round;
        ASSERT_EQ(ShownPagesFault(2, "Bo Jones", "Ann Smith"), "") << round;
    }
}

// The extension calls KeepSPAlive from time to time: after the server program was killed, the
// next call starts a new one, whose state (not logged in) reaches both windows, and a Login
// through it logs in again.
TEST_F(FirefoxEndToEndTest, AfterTheServerIsKilledKeepSPAliveStartsANewOneThatLogsInAgain)
{
    OpenTwoWindows();
    LogIn();
    const pid_t killed = ServerPid();
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    ASSERT_EQ(WaitForExit(killed), -1);

    m_host->Call("KeepSPAlive");
    const pid_t started = ServerPid();
    EXPECT_NE(started, 0);
    EXPECT_NE(started, killed);
    for (const int window : {1, 2})
        EXPECT_TRUE(Received(window, "Login", u"NotLoggedIn")) << window;
    LogIn();
    m_host->Call("DialNumber", {{0, u"5551234"}});
    for (const int window : {1, 2})
        EXPECT_TRUE(Received(window, "AddCall", kDialledCall)) << window;
}

// qx-firefox-host, the extension in a process of its own, run line by line: the test process is
// no client at all. An incoming call reaches both windows; closing both ends the host, and then
// the server program.
TEST_F(FirefoxEndToEndTest, TheHostProgramSeesAnIncomingCallInBothWindowsAndItsCloseEndsTheServer)
{
    CPeerProcess host({QX_FIREFOX_HOST, "--timeout", std::to_string(testing_support::ScaledMs(60000)),
                       QX_FIREFOX_LIBRARY});
    host.Send("window\nwindow\ncall Login\n"
              "expect 1 QX_Vst_Ent_Toolbar_FF-Login \"LoggedIn\"\n"
              "expect 2 QX_Vst_Ent_Toolbar_FF-Login \"LoggedIn\"\n");
    ASSERT_TRUE(WaitForLine(host, "event 2 QX_Vst_Ent_Toolbar_FF-Login \"LoggedIn\""))
        << testing::PrintToString(host.Lines());
    const pid_t server = ServerPid();
    ASSERT_NE(server, 0);

    // The call is pushed on the line the server registered.
    ASSERT_TRUE(testing_support::Eventually([&] { return m_telephony->Scenario().IsRegistered(); }));
    ASSERT_TRUE(m_telephony->Push(m_telephony->Scenario().Calls().IncomingCall("5551234", "Ann Example")));
    const std::string added = " QX_Vst_Ent_Toolbar_FF-AddCall "
                              "\"call-1\\nLocalAlerting\\nAnn Example\\n5551234\\nfalse\\ntrue\\ntrue\"";
    for (const int window : {1, 2})
        EXPECT_TRUE(WaitForLine(host, "event " + std::to_string(window) + added)) << window;

    host.Send("close 1\nclose 2\n");
    EXPECT_EQ(host.Wait(), 0);
    const std::vector<std::string> lines = host.Lines();
    EXPECT_TRUE(InOrder(lines, {"Disconnect = 0", "close 1", "Disconnect = 1", "close 2"}))
        << testing::PrintToString(lines);
    EXPECT_EQ(WaitForExit(server), 0);
}

} // namespace
} // namespace server_process_e2e
