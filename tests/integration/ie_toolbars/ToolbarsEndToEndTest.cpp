// Both toolbars in two browser windows against the real server program and the telephony server
// simulator: logging in from the services toolbar, a service toggled, the group directory shown in
// the window that asked for it, a number dialled from the call-control toolbar with the call
// followed in both windows, a killed server replaced at the next keep-alive, and the browser's end
// releasing the server, which logs out and ends.
#include "testing/server_program/ServerProcessFixture.h"

#include "hosts/browser/BrowserHost.h"
#include "platform/ui/ComboBoxEx.h"
#include "platform/ui/ToolBar.h"
#include "platform/ui/Window.h"
#include "testing/hosts_driver/BrowserDriver.h"
#include "testing/support/Deadline.h"
#include "testing/support/RunProgram.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <string_view>

#include <signal.h>
#include <sys/wait.h>

namespace server_process_e2e {
namespace {

constexpr CLSID kServicesBand = MakeGuid("F10D927F-D3DF-4734-98AB-DD258253F5FD");
constexpr CLSID kCallControlBand = MakeGuid("6F6690B9-C5DB-4F08-8833-F2EF4DEE956B");
constexpr int kLogInButton = 2000;
constexpr int kDoNotDisturbButton = 2008;
constexpr int kGroupDirectoryButton = 2012;
constexpr int kDialBox = 2013;
constexpr int kLinesBox = 2035;
constexpr ULONGLONG kKeepAliveMs = 5000;
// The browser stand-in runs a manual clock, on which a message pump never wakes by itself: the
// test polls what it waits for (each look is a look at the thing, not a pause).
constexpr auto kBound = std::chrono::seconds(60);

bool Eventually(const std::function<bool()> &condition) { return testing_support::Eventually(condition, kBound); }

// Waits for the adopted server program to end: its exit code, -1 when killed or still running.
int ExitOf(pid_t pid)
{
    int status = 0;
    if (!Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }))
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The text of a page the browser was sent to by its path, as the server announces it, or by a
// file URL ("" when it cannot be read).
std::string PageText(std::string address)
{
    constexpr std::string_view kScheme = "file://";
    if (address.starts_with(kScheme))
        address.erase(0, kScheme.size());
    return testing_support::ReadFileText(address);
}

class ToolbarsEndToEndTest : public ServerProcessTest {
protected:
    void SetUp() override
    {
        ServerProcessTest::SetUp();
        for (const char *library : {QX_IE_S_LIBRARY, QX_IE_CC_LIBRARY})
            ASSERT_EQ(testing_support::RunProgram({QX_REGISTRY_SEED_TOOL, "register", library}).exitCode, 0);
        m_host = std::make_unique<browser_host::CBrowserHost>();
        m_driver = std::make_unique<CBrowserDriver>(*m_host, m_ui);
    }
    void TearDown() override
    {
        m_driver.reset();
        m_host.reset();
        ServerProcessTest::TearDown();
    }

    // Opens a window and waits until both toolbars are built.
    int OpenWindow()
    {
        const int window = m_host->OpenWindow();
        EXPECT_TRUE(m_ui.WaitForPosted(Services(window)));
        EXPECT_TRUE(m_ui.WaitForPosted(CallControl(window)));
        // The stand-in leaves a band's container hidden; it stands for the site window the browser
        // shows the band in.
        m_host->Window(window)->Run([&] {
            for (HWND toolbar : {Services(window), CallControl(window)})
                ::ShowWindow(::GetParent(toolbar), SW_SHOW);
        });
        return window;
    }
    HWND Services(int window) const { return m_driver->BandWindow(window, kServicesBand); }
    HWND CallControl(int window) const { return m_driver->BandWindow(window, kCallControlBand); }
    HWND DialBox(int window) const { return ::GetDlgItem(CallControl(window), kDialBox); }
    HWND DialEdit(int window) const
    {
        return reinterpret_cast<HWND>(::SendMessage(DialBox(window), CBEM_GETEDITCONTROL, 0, 0));
    }
    HWND LinesBox(int window) const { return ::GetDlgItem(CallControl(window), kLinesBox); }
    // A button of a toolbar as it stands (a default one, command 0, when there is none).
    SToolbarButton Button(HWND toolbar, int command)
    {
        for (const SToolbarButton &button : m_ui.ToolbarSnapshot(toolbar))
            if (button.command == command && !(button.style & BTNS_SEP))
                return button;
        return {};
    }
    bool Enabled(int window, int command)
    {
        return (Button(CallControl(window), command).state & TBSTATE_ENABLED) != 0;
    }
    int LogInImage(int window) { return Button(Services(window), kLogInButton).image; }
    bool Checked(int window, int command)
    {
        return (Button(Services(window), command).state & TBSTATE_CHECKED) != 0;
    }
    // Waits (serving this thread's messages) until `condition` holds in both windows.
    bool InBoth(const std::function<bool(int)> &condition)
    {
        return Eventually([&] { return condition(1) && condition(2); });
    }

    CUiDriver m_ui;
    std::unique_ptr<browser_host::CBrowserHost> m_host;
    std::unique_ptr<CBrowserDriver> m_driver;
};

TEST_F(ToolbarsEndToEndTest, TwoWindowsLogInDialHoldAndEndACallSurviveAKilledServerAndReleaseItAtTheEnd)
{
    ASSERT_EQ(OpenWindow(), 1);
    ASSERT_EQ(OpenWindow(), 2);
    const pid_t first = ServerPid();
    ASSERT_NE(first, 0) << "the first toolbar's proxy started the server";
    EXPECT_TRUE(InBoth([&](int window) { return !m_ui.Enabled(DialBox(window)); }));

    // The log-in fetches the speed dials, a page announced for no window; the server runs one
    // directory search at a time, so the group directory is asked for once that page is out. This
    // is the user's first log-in: the page makes the user's profile folder, before any window has
    // heard of the log-in.
    CPeerProcess &watcher = StartClient({"events", "600"});
    ASSERT_TRUE(Eventually([&] { return !watcher.LinesStartingWith("cookie ").empty(); }));

    // Log-in from the services toolbar of the first window: both windows follow, the services
    // toolbar with its logged-in image and the call-control toolbar with its dial box.
    const int builtImage = LogInImage(1);
    ASSERT_TRUE(m_ui.ClickToolbarButton(Services(1), kLogInButton));
    ASSERT_TRUE(Eventually([&] { return m_telephony->Scenario().IsLoggedIn(); }));
    EXPECT_TRUE(InBoth(
        [&](int window) { return m_ui.Enabled(DialBox(window)) && LogInImage(window) != builtImage; }));
    const int loggedInImage = LogInImage(1);
    EXPECT_EQ(LogInImage(2), loggedInImage);

    // Do-not-disturb reaches the simulator and comes back checked in both windows (its button is
    // enabled once the server has reported the service's configuration after the log-in).
    ASSERT_TRUE(
        Eventually([&] { return (Button(Services(1), kDoNotDisturbButton).state & TBSTATE_ENABLED) != 0; }));
    EXPECT_FALSE(Checked(1, kDoNotDisturbButton));
    ASSERT_TRUE(m_ui.ClickToolbarButton(Services(1), kDoNotDisturbButton));
    EXPECT_TRUE(m_telephony->WaitForReceived("UserDoNotDisturbModifyRequest"));
    // The hosted server tells of the change as it does of any, on which the server program reads
    // the service back and reports it.
    ASSERT_TRUE(m_telephony->ReportDoNotDisturb(true));
    EXPECT_TRUE(InBoth([&](int window) { return Checked(window, kDoNotDisturbButton); }));

    // The group directory asked for in the second window is shown there alone, with the
    // simulator's group.
    ASSERT_TRUE(Eventually([&] { return !watcher.LinesStartingWith("event OnShowHTML ").empty(); }));
    ASSERT_TRUE(m_ui.ClickToolbarButton(Services(2), kGroupDirectoryButton));
    ASSERT_TRUE(Eventually([&] { return !m_host->Navigations(2).empty(); }));
    const std::vector<browser_host::SNavigation> shown = m_host->Navigations(2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(std::regex_search(shown[0].url, std::regex("/GroupDirectory-[0-9]+-[0-9]+\\.html$")))
        << "the window's own page: " << shown[0].url;
    EXPECT_EQ(shown[0].url.rfind(StateRootPath(), 0), 0u) << "a page in the user's own folder: " << shown[0].url;
    const std::string page = PageText(shown[0].url);
    EXPECT_NE(page.find("Ann Smith"), std::string::npos) << shown[0].url << ": " << page;
    EXPECT_NE(page.find("Bo Jones"), std::string::npos) << shown[0].url << ": " << page;
    EXPECT_TRUE(m_host->Navigations(1).empty());
    watcher.CloseInput();
    EXPECT_EQ(watcher.Wait(), 0);

    // A number entered in the first window's dial box is dialled; the call shows, selected, in both.
    ASSERT_EQ(m_host->FocusBand(1, kCallControlBand), S_OK);
    ASSERT_TRUE(m_ui.ReplaceText(DialEdit(1), " 5551234 "));
    ASSERT_TRUE(m_host->SendKey(1, WM_KEYUP, VK_RETURN));
    EXPECT_TRUE(m_telephony->WaitForReceived(
        "<action actionType=\"Dial\"><actionParam actionParamName=\"Number\">5551234</actionParam></action>"));
    EXPECT_TRUE(InBoth([&](int window) {
        const Lines entries = m_ui.ComboEntries(LinesBox(window));
        return entries.size() == 1 && entries[0] == "5551234 [Active]" && m_ui.ComboSelection(LinesBox(window)) == 0 &&
               Enabled(window, 2029);
    }));
    EXPECT_EQ(m_ui.Text(DialEdit(1)), "Dial Number");

    // Hold and end reach the simulator; the buttons follow in both windows.
    ASSERT_TRUE(m_ui.ClickToolbarButton(CallControl(2), 2029));
    EXPECT_TRUE(m_telephony->WaitForReceived("actionType=\"Hold\""));
    EXPECT_TRUE(InBoth([&](int window) {
        return m_ui.ComboEntries(LinesBox(window)) == Lines{"5551234 [On Hold]"} && !Enabled(window, 2029);
    }));
    ASSERT_TRUE(m_ui.ClickToolbarButton(CallControl(1), 2033));
    EXPECT_TRUE(m_telephony->WaitForReceived("actionType=\"Release\""));
    EXPECT_TRUE(InBoth([&](int window) {
        return !m_ui.Enabled(LinesBox(window)) && !Enabled(window, 2033) && Enabled(window, 2031);
    }));

    // A killed server: the next tick starts a new one, whose session state both toolbars follow.
    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_EQ(ExitOf(first), -1);
    m_host->AdvanceClock(kKeepAliveMs);
    ASSERT_TRUE(Eventually([&] { return ServerPid() != 0; }));
    const pid_t second = ServerPid();
    EXPECT_NE(second, first);
    // The three log-in images are loaded together, logged in (129) two before logged out (155).
    EXPECT_TRUE(InBoth([&](int window) {
        return !m_ui.Enabled(DialBox(window)) && LogInImage(window) == loggedInImage + 2;
    }));
    ASSERT_TRUE(m_ui.ClickToolbarButton(Services(2), kLogInButton));
    EXPECT_TRUE(InBoth(
        [&](int window) { return m_ui.Enabled(DialBox(window)) && LogInImage(window) == loggedInImage; }));

    // The browser's end releases every client: the server logs out and ends.
    ASSERT_TRUE(m_host->CloseWindow(1));
    ASSERT_TRUE(m_host->CloseWindow(2));
    m_driver.reset();
    m_host.reset();
    EXPECT_TRUE(m_telephony->WaitForReceived("LogoutRequest"));
    EXPECT_EQ(ExitOf(second), 0);
}

} // namespace
} // namespace server_process_e2e
