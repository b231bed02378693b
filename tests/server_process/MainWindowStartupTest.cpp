// The main window's start-up and destruction as the program runs them: what the start-up wires
// and writes, the login it starts only when the user asked for one, a start-up without sockets,
// and a shutdown that logs out before the window goes.

#include "tests/server_process/MainWindowFixture.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/net/Winsock.h"
#include "platform/registry/HiveStorageFaults.h"
#include "platform/registry/Hives.h"
#include "platform/registry/RegistryText.h"
#include "platform/ui/MainWindow.h"
#include "testing/support/HeldHive.h"
#include "testing/support/HotJournal.h"

namespace main_window_test {
namespace {

using testing_support::Eventually;
using namespace std::chrono_literals;

// A DWORD of the user's hive; -1 when the value or its key is missing.
long UserDword(const std::string &path, const char *name)
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return -1;
    DWORD value = 0, size = sizeof value, type = 0;
    const LSTATUS status = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS && type == REG_DWORD ? static_cast<long>(value) : -1;
}

TEST_F(MainWindowTest, StartupWithAutoLoginLogsInShowsTheStateAndShutdownLogsOut)
{
    Seed({.autoLoginStartup = true});
    ASSERT_TRUE(Open());
    EXPECT_EQ(GetMainWindowHandle(), m_hwnd);
    ASSERT_TRUE(WaitForState("LOGGED_IN"));
    // The window shows the state's name, then runs the update check, and only then hands the
    // state to its dialogs; the check may wait for a lock, serving this test's messages meanwhile.
    ASSERT_TRUE(Eventually([&] {
        int state = -1;
        OnWindow([&](CTestMainWindow &window) { state = window.GetOptionsDialog().GetSessionState(); });
        return state == CApplicationController::SP_LOGGED_IN;
    }));
    OnWindow([](CTestMainWindow &window) {
        // The dialogs exist, hidden, and the options dialog holds a copy of the options.
        EXPECT_NE(window.GetOptionsDialog().m_hWnd, nullptr);
        EXPECT_NE(window.GetServicesDialog().m_hWnd, nullptr);
        EXPECT_FALSE(window.GetOptionsDialog().IsWindowVisible());
        EXPECT_FALSE(window.GetServicesDialog().IsWindowVisible());
        EXPECT_EQ(window.GetOptionsDialog().GetSessionState(), CApplicationController::SP_LOGGED_IN);
        EXPECT_EQ(window.GetApplicationController()->GetToolbarOperationsProvider(), window.GetController());
    });
    Close();
    EXPECT_EQ(GetMainWindowHandle(), nullptr);
    // The controller shut down before it went: it disconnected and closed its log last.
    const std::string log = testing_support::ReadFileText(GetLogFilePath(kServerLogFileName));
    EXPECT_NE(log.find("DisconnectFromServer"), std::string::npos);
    EXPECT_NE(log.find("OnAppStartup"), std::string::npos);
}

TEST_F(MainWindowTest, WithoutAutoLoginTheProcessStaysLoggedOutUntilAsked)
{
    Seed({.autoLoginStartup = false});
    ASSERT_TRUE(Open());
    OnWindow([](CTestMainWindow &window) {
        EXPECT_EQ(window.GetDlgItemText(CMainDialog::kSessionStateId), "None");
        EXPECT_EQ(window.Controller().GetSessionState(), CApplicationController::SP_NOT_LOGGED_IN);
    });
    EXPECT_TRUE(m_server->Received().empty());
    // The window's Login button asks for one.
    OnWindow([](CTestMainWindow &window) {
        window.SendMessage(WM_COMMAND, MAKELONG(1000, BN_CLICKED),
                           reinterpret_cast<LPARAM>(window.GetDlgItem(1000)->m_hWnd));
    });
    EXPECT_TRUE(WaitForState("LOGGED_IN"));
}

TEST_F(MainWindowTest, ALoginWithoutCredentialsShowsTheAccountPageWithACopyOfTheOptionsAndEndsTheReconnectWait)
{
    // Reconnecting implies the login at start-up; the network is down, so the wait is armed first.
    Seed({.autoReconnect = true, .credentials = false});
    m_networkUp = false;
    ASSERT_TRUE(Open());
    const auto asked = [&] {
        bool shown = false;
        OnWindow([&](CTestMainWindow &window) {
            shown = window.GetOptionsDialog().IsWindowVisible() && window.GetOptionsDialog().IsCredentialsRequired();
        });
        return shown;
    };
    ASSERT_TRUE(Eventually(asked));
    OnWindow([](CTestMainWindow &window) {
        COptionsVstEntDialog &options = window.GetOptionsDialog();
        EXPECT_EQ(options.GetConfig().GetConnectionConfig().GetHostAddress(), "localhost");
        EXPECT_EQ(options.GetSelectedPage(), COptionsVstEntDialog::kAccountPage);
        EXPECT_FALSE(window.IsReconnectWaitArmed());
    });
    // The killed wait never fires, however long the network stays down or when it comes back.
    m_clock.Advance(kRetryInterval * 2);
    m_networkUp = true;
    m_clock.Advance(kRetryInterval * 2);
    OnWindow([](CTestMainWindow &window) {
        EXPECT_EQ(window.Controller().GetSessionState(), CApplicationController::SP_NOT_LOGGED_IN);
        window.ShowOptionsDialog(false);
        EXPECT_FALSE(window.GetOptionsDialog().IsWindowVisible());
    });
    EXPECT_TRUE(m_server->Received().empty());
}

TEST_F(MainWindowTest, OfficeWarningsAreTurnedOffOnlyForTheOfficeVersionsTheUserHas)
{
    Seed();
    testing_support::SeedRegistry("[HKCU\\Software\\Microsoft\\Office\\14.0\\Common]\n");
    ASSERT_TRUE(Open());
    EXPECT_EQ(UserDword("Software\\Microsoft\\Office\\14.0\\Common\\Security", "DisableHyperlinkWarning"), 1);
    EXPECT_EQ(UserDword("Software\\Microsoft\\Office\\12.0\\Common\\Security", "DisableHyperlinkWarning"), -1);
    HKEY absent = nullptr;
    EXPECT_NE(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Microsoft\\Office\\12.0", 0, KEY_READ, &absent),
              ERROR_SUCCESS);
}

// Another process holds the user's settings while the program starts: the browser's Dial menu
// entry cannot be written, and the log says so. No box tells the user: nobody waits for the
// entry, and the next start writes it if the other process (the user's program of another
// desktop session, which writes the same entry) has not. The hold ends once the log has said so.
TEST_F(MainWindowTest, ADialMenuEntryThatCannotBeWrittenAtStartIsLoggedWithoutABox)
{
    Seed();
    const std::string failure = "The browser's Dial menu entry could not be written";
    const std::string logPath = GetLogFilePath(kServerLogFileName);
    auto held = std::make_unique<testing_support::CHeldHive>(platform::registry::UserHiveFile());
    std::thread holder([&] {
        testing_support::Eventually(
            [&] { return testing_support::ReadFileText(logPath).find(failure) != std::string::npos; }, 15s);
        held.reset();
    });
    const bool created = Open();
    holder.join();
    EXPECT_TRUE(created);
    EXPECT_NE(testing_support::ReadFileText(logPath).find("| ERROR   | CVeldDlg.OnAppStartup\n" + failure),
              std::string::npos);
    for (const SMessageBoxRequest &box : m_boxes.Shown())
        ADD_FAILURE() << "the user was shown: " << box.text;
}

TEST_F(MainWindowTest, WithoutSocketsTheStartupShowsTheSocketsMessageAndEndsWithCodeOne)
{
    Seed({.autoLoginStartup = true});
    winsock::FailStartup(WSASYSNOTREADY);
    const bool created = Open();
    winsock::FailStartup(0);
    EXPECT_FALSE(created);
    OnWindow([](CTestMainWindow &window) {
        EXPECT_EQ(window.StartupExitCode(), CQX_Vst_Ent_SPDlg::kSocketsFailedExitCode);
        EXPECT_EQ(window.GetController(), nullptr);
        EXPECT_EQ(window.GetApplicationController(), nullptr);
    });
    const std::vector<SMessageBoxRequest> shown = m_boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Windows sockets creation failed.\nPlease contact your service provider.");
    EXPECT_EQ(shown[0].caption, "CalVora Vistrel - Enterprise");
    EXPECT_TRUE(m_server->Received().empty());
}

// A machine hive that an installer step killed mid-write left unreadable: the user is told at start
// which file cannot be read, once, and the start goes on.
TEST_F(MainWindowTest, AMachineHiveThatCannotBeReadIsNamedToTheUserAtStart)
{
    Seed({.autoLoginStartup = false});
    testing_support::KillAnInstallerStepMidWrite();
    ASSERT_TRUE(Open());
    OnWindow([](CTestMainWindow &) {});
    std::vector<std::string> named;
    for (const SMessageBoxRequest &box : m_boxes.Shown())
        if (box.text.find(platform::registry::MachineHiveFile()) != std::string::npos)
            named.push_back(box.text);
    ASSERT_EQ(named.size(), 1u) << "boxes shown: " << m_boxes.Shown().size();
    EXPECT_NE(named[0].find("cannot be read"), std::string::npos) << named[0];
}

// The disk gives read errors for the user's hive from the program's start until it has started;
// the program's end then saves over nothing it could not read, and the user was told.
TEST_F(MainWindowTest, AUserHiveUnreadableAtStartKeepsAllItsValuesThroughTheEndAndTheUserIsTold)
{
    Seed({.autoLoginStartup = true, .autoReconnect = true});
    testing_support::SeedRegistry("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n"
                                  "\"saveUsername\"=dword:00000001\n\"savePassword\"=dword:00000001\n"
                                  "\"useProxy\"=dword:00000001\n\"proxyType\"=dword:00000001\n"
                                  "\"proxyPort\"=\"8080\"\n");
    const auto stored = [] {
        std::string text;
        EXPECT_TRUE(platform::registry::ExportRegistryText("HKEY_CURRENT_USER\\SOFTWARE\\QuorVel", text));
        return text;
    };
    const std::string before = stored();
    platform::registry::SetHiveStorageFault(platform::registry::UserHiveFile(),
                                            {1, platform::registry::EStorageFault::IoError, true});
    ASSERT_TRUE(Open());
    platform::registry::ClearHiveStorageFault();
    Close();
    EXPECT_EQ(stored(), before);
    const std::vector<SMessageBoxRequest> shown = m_boxes.Shown();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].text,
              "Your settings could not be read, so they cannot be used now. They are kept as they "
              "are: only what you change is saved.");
}

} // namespace
} // namespace main_window_test
