// The server process's shutdown through the application controller: what it logs, what it keeps
// of the account, and that it ends promptly whatever login is under way.

#include "tests/control/ApplicationControllerFixture.h"

#include "platform/ui/MessageLoop.h"
#include "testing/application/WindowThread.h"
#include "testing/support/Deadline.h"

using namespace control_tests;
using testing_support::Eventually;
using testing_application::CWindowThread;

TEST_F(ApplicationControllerTest, ShutdownLogsOutDisconnectsAndLogsItAll)
{
    LogIn();
    m_controller->Shutdown();
    EXPECT_EQ(m_record.Count("Shutdown"), 1u);
    EXPECT_TRUE(m_server->WaitForReceived("LogoutRequest"));
    EXPECT_TRUE(m_server->WaitForReceived("unRegister"));
    EXPECT_FALSE(m_controller->GetSocketAdapter().IsConnected());
    const std::string log = testing_support::ReadFileText(GetLogFilePath("Application_Log.txt"));
    EXPECT_NE(log.find("Logged out successfully"), std::string::npos);
    EXPECT_NE(log.find("DisconnectFromServer"), std::string::npos);
}

TEST_F(ApplicationControllerTest, ShutdownKeepsOnlyTheAccountDetailsTheUserChoseToSave)
{
    const struct {
        bool save;
        const char *user;
        const char *password;
    } cases[] = {{false, "", ""}, {true, "alice@example.com", "secret"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.save);
        SeedSettings();
        StartController();
        COptionsConfig options = m_controller->GetOptionsConfig();
        options.GetAccountsConfig().SetSaveUsername(c.save);
        options.GetAccountsConfig().SetSavePassword(c.save);
        m_controller->EncryptStoredPasswords(options);
        m_controller->Shutdown();
        m_controller.reset();
        OpenLogFile("Application_Log.txt");

        StartController();
        const COptionsAccountsConfig accounts = m_controller->GetOptionsConfig().GetAccountsConfig();
        EXPECT_EQ(accounts.GetUsername(), c.user);
        EXPECT_EQ(accounts.GetPassword(), c.password);
        m_controller.reset();
    }
}

TEST_F(ApplicationControllerTest, ShutdownEndsADelayedLoginAndNoLoginStartsAfterIt)
{
    StartServer();
    SeedSettings();
    StartController();
    m_controller->StartLoginThread(true);
    ASSERT_TRUE(Eventually([&] { return m_clock->Waiting() == 1; }));
    m_controller->Shutdown();
    EXPECT_EQ(m_clock->Waiting(), 0);
    m_controller->StartLoginThread(false);
    m_controller->WaitForWorkerThreads();
    EXPECT_EQ(m_record.Count("OnSessionStateChanged(1)"), 0u);
}

TEST_F(ApplicationControllerTest, ShutdownEndsTheLoginPausingAfterAFailedConnection)
{
    SeedSettings({"alice@example.com", "secret", "localhost", "1024"});
    StartController();
    m_controller->StartLoginThread(false);
    ASSERT_TRUE(Eventually([&] { return m_clock->Waiting() == 1; }));
    m_controller->Shutdown();
    EXPECT_EQ(m_clock->Waiting(), 0);
    EXPECT_EQ(m_record.Count("OnServiceUnavailable"), 0u) << "a stop reports nothing";
}

TEST_F(ApplicationControllerTest, ShutdownWaitsForADisconnectThreadThatIsStillClosing)
{
    LogIn();
    // The lost connection starts a disconnect thread on the reader; the reader then stays in its
    // notification until the shutdown has begun, so that thread is still closing (it waits for
    // the reader) while the shutdown runs.
    m_record.Then("StopKeepAliveTimer", [&] { m_record.WaitFor("Shutdown"); });
    m_server->DropConnections();
    ASSERT_TRUE(m_record.WaitFor("StopKeepAliveTimer"));
    m_controller->Shutdown();
    EXPECT_FALSE(m_controller->GetSocketAdapter().IsConnected());
    const std::string log = testing_support::ReadFileText(GetLogFilePath("Application_Log.txt"));
    EXPECT_NE(log.find("DisconnectFromServer"), std::string::npos);
}

TEST_F(ApplicationControllerTest, ShutdownClosesThePasswordPageOpenOnTheReaderAfterAnEarlierLogout)
{
    testing_telephony::SAccount account;
    account.passwordExpiresDays = "3";
    StartServer(account);
    SeedSettings();
    testing_application::CScriptedChangePasswordPage *page = StartControllerWithPasswordPage(account);
    // Three days left, warned five days ahead: the page opens and a cancel still logs in.
    page->warningDays = 5;
    m_controller->StartLoginThread(false);
    ASSERT_TRUE(m_record.WaitFor("ServicesStateChanged(2)"));
    // A logout now, within the login interval of the shutdown's: the login between ends its hold.
    m_controller->Logout();
    ASSERT_TRUE(m_record.WaitFor("OnSessionStateChanged(0)"));

    page->HoldNextRunOpen();
    m_controller->StartLoginThread(false);
    ASSERT_TRUE(Eventually([&] { return page->IsOpen(); }));
    m_controller->Shutdown();
    EXPECT_EQ(page->Closes(), 1);
    EXPECT_FALSE(page->IsOpen());
    EXPECT_FALSE(m_controller->GetSocketAdapter().IsConnected());
}

TEST_F(ApplicationControllerTest, ShutdownOnTheWindowThreadServesALoginThreadSendingItTheOptionsDialog)
{
    constexpr UINT kShowOptions = WM_APP + 2;
    CWindowThread window;
    // No password: the login thread asks for the account page, and the main window shows the
    // options dialog through a message sent to its own thread.
    SeedSettings({"alice@example.com", "", "localhost", "2209"});
    StartController();
    std::atomic<bool> sending{false};
    m_record.Then("ShowOptionsDialog(true)", [&] {
        sending = true;
        SendMessage(window.Window(), kShowOptions, 0, 0);
    });
    std::atomic<bool> shutDown{false};
    HANDLE done = StartThread([&] {
        window.Run([&] {
            m_controller->StartLoginThread(false);
            // A wait that serves no message: the login thread's message reaches this thread only
            // once the shutdown waits.
            ASSERT_TRUE(Eventually([&] { return sending.load(); }));
            m_controller->Shutdown();
            shutDown = true;
        });
    });
    EXPECT_EQ(WaitForSingleObject(done, testing_support::ScaledMs(20000)), WAIT_OBJECT_0);
    CloseHandle(done);
    EXPECT_TRUE(shutDown);
    EXPECT_EQ(window.Received(kShowOptions), 1);
    EXPECT_EQ(m_record.Count("ShowOptionsPage(1)"), 1u);
}

namespace {

constexpr const char *kUserSettings = "HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings";

std::string StoredText(const char *name)
{
    const std::string form = testing_support::RegistryValueForm(kUserSettings, name).value_or("");
    return form.size() >= 2 ? form.substr(1, form.size() - 2) : form;
}

bool DialMenuEntryExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (std::string(CApplicationDataModel::kMenuExtKey) + "\\&Dial").c_str(), 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

} // namespace

// Two desktop sessions of one user run a server program each on one state root. The second
// session's user changes the dial-out prefix, the toast setting and the password; the first
// session's end writes back only what its own program changed, so those stay, and it leaves the
// browser's Dial menu entry while the other program still runs. The last program's end removes it.
TEST_F(ApplicationControllerTest, OneSessionsEndLeavesTheOtherSessionsChangesAndTheDialMenuEntry)
{
    SeedSettings();
    testing_support::SeedRegistry(std::string("[") + kUserSettings +
                                  "]\n\"saveUsername\"=dword:00000001\n\"savePassword\"=dword:00000001\n");
    ASSERT_TRUE(AddIEDialMenuExtension());
    StartController();
    testing_application::CCallRecord otherRecord;
    auto other = std::make_unique<CSPApplicationController>(
        std::make_unique<testing_application::CRecordingContactController>(otherRecord),
        std::make_unique<testing_application::CFakeLoginClock>());
    other->Initialize();

    COptionsConfig changed = other->GetOptionsConfig();
    changed.GetDialogRulesConfig().SetDialOutPrefix("9");
    changed.GetGeneralConfig().SetUseToast(false);
    changed.GetAccountsConfig().SetPassword("n3w-secret");
    ASSERT_TRUE(other->EncryptStoredPasswords(changed));

    m_controller->Shutdown();
    m_controller.reset();
    EXPECT_EQ(StoredText("dialOutPrefix"), "9");
    EXPECT_EQ(testing_support::RegistryValueForm(kUserSettings, "useToast"), "dword:00000000");
    EXPECT_EQ(CSecurityManager::Decrypt(StoredText("password")), "n3w-secret");
    EXPECT_EQ(StoredText("username"), "alice@example.com");
    EXPECT_TRUE(DialMenuEntryExists()) << "the other session's program still runs";

    other->Shutdown();
    EXPECT_FALSE(DialMenuEntryExists()) << "the last program has ended";
    EXPECT_EQ(CSecurityManager::Decrypt(StoredText("password")), "n3w-secret");
}
