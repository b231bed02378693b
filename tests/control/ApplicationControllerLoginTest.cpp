// The application controller's login and logout against the simulator over TLS: the whole login
// as the clients and the main window see it, the settings check that keeps bad settings off the
// network, failed connections, the delayed login threads and the logout's time rule.

#include "tests/control/ApplicationControllerFixture.h"

#include "testing/application/ScriptedChangePasswordPage.h"
#include "testing/support/UnusedPort.h"
#include "testing/support/Deadline.h"

using namespace control_tests;
using testing_support::Eventually;
using testing_telephony::SAccount;

TEST_F(ApplicationControllerTest, InitializeOffersEveryServiceAndHandsTheCredentialsOver)
{
    StartServer();
    SeedSettings();
    StartController();
    CServiceConfig *config = CServiceConfig::GetInstance();
    {
        CSingleLock lock(&config->GetLock());
        for (std::size_t service = 0; service < SServiceFlags::SERVICE_COUNT; ++service)
            EXPECT_EQ(config->GetServiceRecord(service).GetAvailability(), 'E') << service;
    }
    EXPECT_EQ(m_controller->GetOptionsConfig().GetAccountsConfig().GetPassword(), "secret");
    EXPECT_EQ(m_record.Calls("ConfigureDirectories").size(), 1u);
    EXPECT_EQ(m_record.Count("ArmReconnectTimer"), 1u);
    EXPECT_TRUE(m_controller->IsDefaultMode());
}

TEST_F(ApplicationControllerTest, ALoginReachesTheClientsArmsTheTimersInOrderAndReadsTheServices)
{
    LogIn();
    ASSERT_TRUE(m_record.WaitFor("StartSearch(2, 0)"));
    // Attempting login when the connection is made and again when the registration begins.
    EXPECT_EQ(m_record.Calls("OnSessionStateChanged"),
              (std::vector<std::string>{"OnSessionStateChanged(1)", "OnSessionStateChanged(1)",
                                        "OnSessionStateChanged(2)"}));
    EXPECT_EQ(m_record.Calls("SessionStateChanged"),
              (std::vector<std::string>{"SessionStateChanged(1)", "SessionStateChanged(1)", "SessionStateChanged(2)"}));
    EXPECT_EQ(m_record.Calls("St"),
              (std::vector<std::string>{"StartDisconnectTimer(10000)", "StartKeepAliveTimer(60000)",
                                        "StartOfflineTimer(1000)", "StopDisconnectTimer", "StartSearch(2, 0)"}));
    EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_LOGGED_IN);
    // After the services session: the speed dials and every service's settings are asked for.
    EXPECT_TRUE(m_server->WaitForReceived("UserSpeedDial8GetListRequest"));
    for (const char *request :
         {"UserAnonymousCallRejectionGetRequest", "UserAutomaticCallbackGetRequest", "UserCalVoraAnywhereGetRequest",
          "UserCallForwardingAlwaysGetRequest", "UserCallForwardingBusyGetRequest",
          "UserCallForwardingNoAnswerGetRequest13mp16", "UserCallWaitingGetRequest17sp4",
          "UserCallingLineIDDeliveryBlockingGetRequest", "UserDoNotDisturbGetRequest",
          "UserExternalCallingLineIDDeliveryGetRequest", "UserInternalCallingLineIDDeliveryGetRequest",
          "UserRemoteOfficeGetRequest", "UserSimultaneousRingPersonalGetRequest14sp4", "UserTarvexExpressGetRequest"})
        EXPECT_TRUE(m_server->WaitForReceived(request)) << request;
    EXPECT_EQ(m_record.Count("OnServerVersion(2, 17.0)"), 1u);
}

TEST_F(ApplicationControllerTest, SettingsThatCannotWorkNeverReachTheNetwork)
{
    const struct {
        const char *name;
        SUserSettings settings;
        int page;
    } cases[] = {
        {"no user", {"", "secret", "localhost", "2209"}, 1},
        {"no password", {"alice@example.com", "", "localhost", "2209"}, 1},
        {"no host", {"alice@example.com", "secret", "", "2209"}, 2},
        {"port 80", {"alice@example.com", "secret", "localhost", "80"}, 2},
        {"port 1023", {"alice@example.com", "secret", "localhost", "1023"}, 2},
        {"port 65536", {"alice@example.com", "secret", "localhost", "65536"}, 2},
        {"port abc", {"alice@example.com", "secret", "localhost", "abc"}, 2},
    };
    StartServer();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_controller.reset();
        m_record.Clear();
        SeedSettings(c.settings);
        StartController();
        // The second login finds the options dialog open and leaves it so.
        for (int attempt = 0; attempt < 2; ++attempt) {
            m_controller->StartLoginThread(false);
            m_controller->WaitForWorkerThreads();
        }
        const std::string page = "ShowOptionsPage(" + std::to_string(c.page) + ")";
        EXPECT_EQ(m_record.Calls("Show"),
                  (std::vector<std::string>{"ShowOptionsDialog(true)", page, page}));
        EXPECT_EQ(m_record.Count("SetCredentialsRequired(true)"), 2u);
        EXPECT_TRUE(m_controller->IsOptionsDialogVisible());
        EXPECT_TRUE(m_record.Calls("OnSessionStateChanged").empty());
    }
    EXPECT_TRUE(m_server->Received().empty());
}

TEST_F(ApplicationControllerTest, TheEdgePortsAreTriedAndARefusedConnectionIsReportedAfterTheLoginInterval)
{
    const std::string unused = testing_support::UnusedLoopbackPort();
    for (const std::string &port : {std::string("1024"), std::string("65535"), unused}) {
        SCOPED_TRACE(port);
        m_controller.reset();
        m_record.Clear();
        SeedSettings({"alice@example.com", "secret", "localhost", port});
        StartController();
        m_controller->StartLoginThread(false);
        ASSERT_TRUE(m_record.WaitFor("OnSessionStateChanged(1)"));
        // The failed attempt holds the login thread for the rest of the login interval.
        ASSERT_TRUE(Eventually([&] { return m_clock->Waiting() == 1; }));
        EXPECT_EQ(m_record.Count("OnServiceUnavailable"), 0u);
        EndThePauseAfterAFailedConnection();
        ASSERT_TRUE(m_record.WaitFor("OnServiceUnavailable"));
        EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_LOG_IN_ERROR);
        EXPECT_EQ(m_record.Count("OnCertificateError"), 0u);
    }
}

TEST_F(ApplicationControllerTest, ALoginStartedWhileAFailedOneIsReportedRuns)
{
    SeedSettings({"alice@example.com", "secret", "localhost", testing_support::UnusedLoopbackPort()});
    StartController();
    // The user answers Retry while the failed login's message is still open.
    std::atomic<bool> retried{false};
    m_record.Then("OnServiceUnavailable", [&] {
        if (retried.exchange(true))
            return;
        m_controller->StartLoginThread(false);
        // The new login tries the server and pauses after its own failure meanwhile.
        EXPECT_TRUE(Eventually([&] { return m_clock->Begun() == 2; }));
    });
    m_controller->StartLoginThread(false);
    EndThePauseAfterAFailedConnection();
    ASSERT_TRUE(m_record.WaitFor("OnServiceUnavailable"));
    EXPECT_TRUE(Eventually([&] { return m_clock->Begun() == 2; }));
}

TEST_F(ApplicationControllerTest, AStopDuringThePauseAfterAFailedConnectionReportsNothing)
{
    SeedSettings({"alice@example.com", "secret", "localhost", testing_support::UnusedLoopbackPort()});
    StartController();
    m_controller->StartLoginThread(false);
    ASSERT_TRUE(Eventually([&] { return m_clock->Waiting() == 1; }));
    m_controller.reset();
    EXPECT_EQ(m_record.Count("OnServiceUnavailable"), 0u);
    EXPECT_EQ(m_record.Count("OnSessionStateChanged(5)"), 0u);
}

TEST_F(ApplicationControllerTest, AnUntrustedServerIsAcceptedForOneConnectionOnly)
{
    StartServer(SAccount{}, /*trusted=*/false);
    SeedSettings();
    StartController();
    m_controller->StartLoginThread(false);
    EndThePauseAfterAFailedConnection();
    ASSERT_TRUE(m_record.WaitFor("OnCertificateError"));
    EXPECT_EQ(m_record.Count("OnServiceUnavailable"), 0u);
    EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_LOG_IN_ERROR);
    m_controller->WaitForWorkerThreads();

    // The user answers "continue once".
    m_controller->SetSslExceptionAction(CApplicationController::kCertificateContinueOnce);
    m_controller->StartLoginThread(false);
    ASSERT_TRUE(m_record.WaitFor("ServicesStateChanged(2)"));
    EXPECT_EQ(m_controller->GetSslExceptionAction(), CApplicationController::kCertificateNotAsked);

    // The next connection asks again.
    m_controller->Logout();
    ASSERT_TRUE(m_record.WaitFor("OnSessionStateChanged(0)"));
    m_controller->StartLoginThread(false);
    EndThePauseAfterAFailedConnection();
    ASSERT_TRUE(m_record.WaitFor("OnCertificateError", 2));
}

TEST_F(ApplicationControllerTest, TwoDelayedStartsLogInOnce)
{
    // No password: each login ends at the settings check, which the test counts.
    SeedSettings({"alice@example.com", "", "localhost", "2209"});
    StartController();
    for (int repeat = 0; repeat < 200; ++repeat) {
        SCOPED_TRACE(repeat);
        m_record.Clear();
        const bool secondFirst = repeat % 2 == 0;
        const int begun = m_clock->Begun();
        std::atomic<int> waits{0};
        // Either the second start comes before the first thread waits, or while it waits.
        m_clock->SetBeforeWait([&] {
            if (waits++ == 0 && secondFirst)
                m_controller->StartLoginThread(true);
        });
        m_controller->StartLoginThread(true);
        if (!secondFirst) {
            ASSERT_TRUE(Eventually([&] { return m_clock->Begun() == begun + 1; }));
            m_controller->StartLoginThread(true);
        }
        ASSERT_TRUE(Eventually([&] { return m_clock->Begun() == begun + 2; }));
        m_clock->Advance(kRetryInterval);
        m_controller->WaitForWorkerThreads();
        EXPECT_EQ(m_record.Count("ShowOptionsPage(1)"), 1u);
    }
}

namespace {

// The server's log-out document.
constexpr const char *kUnregistration = "unRegister";

} // namespace

TEST_F(ApplicationControllerTest, ARepeatedLogoutWithinTheLoginIntervalIsIgnoredAndTheClientsHearTheirState)
{
    LogIn();
    m_controller->Logout();
    // The session controller logs out of both protocols and the connection is closed.
    ASSERT_TRUE(m_record.WaitFor("OnSessionStateChanged(0)"));
    EXPECT_EQ(m_controller->GetSessionController().GetSessionModel().GetZRIState(), CSessionModel::keLinkLoggedOut);
    ASSERT_TRUE(Eventually([&] { return !m_controller->GetSocketAdapter().IsConnected(); }));
    EXPECT_TRUE(Eventually([&] { return Sent(kUnregistration) == 1; }));

    m_clock->Advance(3000);
    m_record.Clear();
    m_controller->Logout();
    EXPECT_EQ(m_record.Calls("OnSessionStateChanged"), std::vector<std::string>{"OnSessionStateChanged(0)"});
    EXPECT_EQ(m_record.Calls("SessionStateChanged"), std::vector<std::string>{"SessionStateChanged(0)"});
}

// The rule against repeated logouts ends with the next login: a user who logs out, in again and
// out again within the login interval is logged out, and the clients are told.
TEST_F(ApplicationControllerTest, ALogoutAfterALoginThatFollowedALogoutLogsOut)
{
    LogIn();
    m_controller->Logout();
    ASSERT_TRUE(m_record.WaitFor("OnSessionStateChanged(0)"));
    m_controller->Login();
    ASSERT_TRUE(m_record.WaitFor("ServicesStateChanged(2)", 2));
    m_controller->WaitForWorkerThreads();

    m_clock->Advance(5000);
    m_controller->Logout();
    ASSERT_TRUE(m_record.WaitFor("OnSessionStateChanged(0)", 2));
    EXPECT_TRUE(m_record.WaitFor("SessionStateChanged(0)", 2));
    EXPECT_TRUE(Eventually([&] { return Sent(kUnregistration) == 2; }));
    EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_NOT_LOGGED_IN);
}

TEST_F(ApplicationControllerTest, ALoginWhileLoggedInIsRefusedAtOnceAndTheClientsHearTheirState)
{
    // A user who clicks twice: still logged in, the second login registers nothing again and
    // arms no login time-out.
    LogIn();
    m_controller->WaitForWorkerThreads();
    const auto registrations = [&] { return Sent("registerAuthentication"); };
    const std::size_t before = registrations();
    m_record.Clear();
    m_controller->Login();
    m_controller->WaitForWorkerThreads();
    EXPECT_EQ(m_record.Calls("OnSessionStateChanged"), std::vector<std::string>{"OnSessionStateChanged(2)"});
    EXPECT_EQ(m_record.Calls("SessionStateChanged"), std::vector<std::string>{"SessionStateChanged(2)"});
    EXPECT_EQ(m_record.Count("StartDisconnectTimer(10000)"), 0u);
    EXPECT_EQ(registrations(), before);
    EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_LOGGED_IN);
    EXPECT_EQ(m_controller->GetSessionController().GetSessionModel().GetKTPState(), CSessionModel::keLinkUp);

    // Once out, a login logs in again.
    m_clock->Advance(kLoginInterval);
    m_controller->Logout();
    ASSERT_TRUE(m_record.WaitFor("OnSessionStateChanged(0)"));
    m_controller->Login();
    EXPECT_TRUE(m_record.WaitFor("ServicesStateChanged(2)"));
}

TEST_F(ApplicationControllerTest, ThePasswordPageHandedOverBeforeInitializeRunsWhenThePasswordHasExpired)
{
    SAccount account;
    account.passwordExpiresDays = "-1";
    StartServer(account);
    SeedSettings();
    testing_application::CScriptedChangePasswordPage *page = StartControllerWithPasswordPage(account);
    page->Script({{IChangePasswordPage::kSent, "Longer-4711"}});
    m_controller->StartLoginThread(false);
    ASSERT_TRUE(m_record.WaitFor("ServicesStateChanged(2)"));
    EXPECT_EQ(page->Runs(), 1);
    EXPECT_TRUE(Eventually([&] { return page->Changes() == 1; }));
}
