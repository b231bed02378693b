// The server process's shutdown through the application controller: what it logs, what it keeps
// of the account, and that it ends promptly whatever login is under way.

#include "tests/control/ApplicationControllerFixture.h"


using namespace control_tests;
using connection_tests::Eventually;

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
