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
