// The application controller's reactions to the session's changes against the simulator over
// TLS: a lost connection, the server's forced logouts, refused registrations, the login
// time-out, the server's version, and a logout on the user-interface thread that meets the
// reader thread in a notification.

#include "tests/control/ApplicationControllerFixture.h"

#include "control/ForcedLoginPacing.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/RegisteredMessages.h"
#include "testing/application/WindowThread.h"
#include "testing/telephony_server/KTPEvents.h"
#include "testing/support/Deadline.h"

using namespace control_tests;
using testing_support::Eventually;
using testing_application::CWindowThread;
using testing_telephony::SAccount;
using testing_telephony::TelephonyScenario;

namespace {

std::string UnRegisterDocument(const std::string &reason)
{
    return TelephonyScenario::KTPDocument("17.0", "unRegister",
                                          "<user userUid=\"uid-4711\" userLogoutReason=\"" + reason + "\"/>");
}

std::string CallDocument(int state)
{
    return testing_telephony::CallUpdateDocument({"call-1", state, 0, "5550", "", "Bob", 0});
}

// Sends a message to a window from inside every switchboard notification, as the popups do.
class CSendingObserver : public IObserver {
public:
    explicit CSendingObserver(HWND window) : m_window(window), m_inside(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
    ~CSendingObserver() override { CloseHandle(m_inside); }
    void Update(int, IStateChangedEvent *) override
    {
        if (!armed)
            return;
        SetEvent(m_inside);
        SendMessage(m_window, WM_APP + 1, 0, 0);
        ++sent;
    }
    HANDLE Inside() const { return m_inside; }
    std::atomic<bool> armed{false};
    std::atomic<int> sent{0};

private:
    HWND m_window;
    HANDLE m_inside;
};

} // namespace

TEST_F(ApplicationControllerTest, ALostConnectionIsToldOnTheReaderThreadAndADelayedLoginComesBack)
{
    LogIn();
    ASSERT_TRUE(m_server->Push(CallDocument(1)));
    ASSERT_TRUE(Eventually([&] { return m_controller->GetCallController().GetCallCount() == 1; }));
    // The main window answers a lost connection with a delayed login.
    m_record.Then("OnConnectionLost", [&] { m_controller->StartLoginThread(true); });

    m_server->DropConnections();
    ASSERT_TRUE(m_record.WaitFor("OnConnectionLost"));
    EXPECT_NE(m_record.ThreadOf("OnConnectionLost"), GetCurrentThreadId());
    EXPECT_EQ(m_controller->GetCallController().GetCallCount(), 0);
    EXPECT_EQ(m_record.Count("StopKeepAliveTimer"), 1u);
    EXPECT_EQ(m_record.Count("StopOfflineTimer"), 1u);
    EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_LOG_IN_ERROR);
    ASSERT_TRUE(Eventually([&] { return !m_controller->GetSocketAdapter().IsConnected(); }));

    ASSERT_TRUE(Eventually([&] { return m_clock->Waiting() == 1; }));
    EXPECT_EQ(m_record.Count("ServicesStateChanged(2)"), 1u);
    m_clock->Advance(kRetryInterval);
    ASSERT_TRUE(m_record.WaitFor("ServicesStateChanged(2)", 2));
    EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_LOGGED_IN);
}

TEST_F(ApplicationControllerTest, TheServerAskingForANewLoginLogsInAgainOnAFreshConnection)
{
    LogIn();
    for (std::size_t round = 2; round <= 21; ++round) {
        SCOPED_TRACE(round);
        // A minute after the last login, each request is the first of its run: the login follows
        // at once, with no wait on the clock.
        m_clock->Advance(CForcedLoginPacing::kRunWindow);
        ASSERT_TRUE(m_server->Push(UnRegisterDocument("ForceLogoutR")));
        ASSERT_TRUE(m_record.WaitFor("ServicesStateChanged(2)", round));
    }
    EXPECT_EQ(m_clock->Begun(), 0);
    EXPECT_EQ(m_record.Count("OnConnectionLost"), 0u);
    EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_LOGGED_IN);
}

// A server that answers every registration by asking for a new login: the first new login
// follows at once, each later one waits twice as long as the one before, and the eighth request
// ends the session in the error state with its message. The user can log in again afterwards.
TEST_F(ApplicationControllerTest, AServerThatKeepsAskingForANewLoginIsAskedLessAndLessOftenThenNoMore)
{
    const std::vector<DWORD> waits = {5000, 10000, 20000, 40000, 80000, 160000};
    StartServer();
    SeedSettings();
    StartController();
    m_server->Scenario().LogOutEveryRegistration("ForceLogoutR");
    m_controller->StartLoginThread(false);
    // The first login and the one the first request starts at once.
    ASSERT_TRUE(Eventually([&] { return m_server->Scenario().RegistrationCount() == 2; }));
    for (std::size_t i = 0; i < waits.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(Eventually([&] { return m_clock->Waiting() == 1; }))
            << m_server->Scenario().RegistrationCount() << " registrations, no wait";
        ASSERT_EQ(m_clock->WaitLengths().back(), waits[i]);
        EXPECT_EQ(m_server->Scenario().RegistrationCount(), static_cast<int>(i) + 2); // nothing before its time
        EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_LOG_IN_ERROR);
        m_clock->Advance(waits[i]);
        ASSERT_TRUE(Eventually([&] { return m_server->Scenario().RegistrationCount() == static_cast<int>(i) + 3; }));
    }
    ASSERT_TRUE(m_record.WaitFor("OnRepeatedLoginRequests"));
    m_controller->WaitForWorkerThreads();
    EXPECT_EQ(m_clock->WaitLengths(), waits);
    EXPECT_EQ(m_server->Scenario().RegistrationCount(), 8);
    EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_LOG_IN_ERROR);
    EXPECT_EQ(m_record.Count("OnRepeatedLoginRequests"), 1u);
    EXPECT_NE(testing_support::ReadFileText(GetLogFilePath("Application_Log.txt"))
                  .find("The server asked for a new login (8 in a row, each within a minute of the last login): "
                        "no login is started until the user logs in again."),
              std::string::npos);

    // The runs' sessions came up before each was ended: only the state tells this login's end.
    m_server->Scenario().LogOutEveryRegistration("");
    m_controller->StartLoginThread(false);
    EXPECT_TRUE(Eventually([&] { return m_controller->GetSessionState() == CApplicationController::SP_LOGGED_IN; }));
    EXPECT_EQ(m_server->Scenario().RegistrationCount(), 9);
}

TEST_F(ApplicationControllerTest, SignedInElsewhereIsPostedToTheMainWindow)
{
    CWindowThread window;
    SetMainWindowHandle(window.Window());
    LogIn();
    ASSERT_TRUE(m_server->Push(UnRegisterDocument("ForceLogoutD")));
    const UINT fireErrorMessage = RegisterWindowMessage("WM_FIRE_ERROR_MESSAGE");
    EXPECT_TRUE(Eventually([&] { return window.Received(fireErrorMessage) == 1; }));
    EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_LOG_IN_ERROR);
    SetMainWindowHandle(nullptr);
}

TEST_F(ApplicationControllerTest, ARefusedRegistrationShowsItsMessage)
{
    const struct {
        const char *refusal;
        const char *message;
    } cases[] = {
        {"UnsupportedVersion", "OnIncompatibleVersionAlt"},
        {"IncorrectPassword", "OnInvalidCredentials"},
    };
    StartServer();
    SeedSettings();
    StartController();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.refusal);
        m_server->Scenario().RefuseRegistration(c.refusal);
        m_controller->StartLoginThread(false);
        ASSERT_TRUE(m_record.WaitFor(c.message));
        EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_LOG_IN_ERROR);
        m_controller->WaitForWorkerThreads();
    }
    EXPECT_EQ(m_record.Count("SessionStateChanged(2)"), 0u);
}

TEST_F(ApplicationControllerTest, ARegistrationThatNeverCompletesEndsWithTheLoginTimeout)
{
    CWindowThread window;
    StartServer();
    m_server->Scenario().IgnoreRegisterAuthentication(true);
    SeedSettings();
    StartController();
    m_controller->StartLoginThread(false);
    ASSERT_TRUE(m_record.WaitFor("StartDisconnectTimer(10000)"));
    // The main window's timer 1001 fires on its thread.
    window.Run([&] { m_controller->OnDisconnectTimer(); });
    ASSERT_TRUE(m_record.WaitFor("OnLoginTimeout"));
    EXPECT_FALSE(m_controller->GetSocketAdapter().IsConnected());
    EXPECT_EQ(m_controller->GetSessionController().GetSessionModel().GetKTPState(), CSessionModel::keLinkFailed);
    EXPECT_EQ(m_controller->GetSessionState(), CApplicationController::SP_LOG_IN_ERROR);
}

TEST_F(ApplicationControllerTest, ServersBeforeVersion12OfferVoiceMessaging)
{
    const struct {
        const char *version;
        bool voiceMessaging;
    } cases[] = {{"11.1", true}, {"14.0", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        m_controller.reset();
        testing_application::ResetVoiceMessaging();
        SAccount account;
        account.serverVersion = c.version;
        StartServer(account);
        SeedSettings();
        StartController();
        m_controller->StartLoginThread(false);
        ASSERT_TRUE(m_record.WaitFor(std::string("OnServerVersion(2, ") + c.version + ")"));
        ASSERT_TRUE(m_record.WaitFor("SessionStateChanged(2)"));
        EXPECT_EQ(m_controller->IsVoiceMessagingAvailable(), c.voiceMessaging);
        m_record.Clear();
    }
}

TEST_F(ApplicationControllerTest, ALogoutOnTheWindowThreadMeetsTheReaderSendingToItAndBothComplete)
{
    CWindowThread window;
    CSendingObserver sender(window.Window());
    LogIn();
    m_controller->GetCallController().AttachSwitchboardObserver(&sender);
    ASSERT_TRUE(m_server->Push(CallDocument(1)));
    ASSERT_TRUE(Eventually([&] { return m_controller->GetCallController().GetCallCount() == 1; }));

    sender.armed = true;
    // The window thread logs out once the reader is inside a switchboard notification.
    std::atomic<bool> loggedOut{false};
    HANDLE done = StartThread([&] {
        window.Run([&] {
            WaitForSingleObject(sender.Inside(), INFINITE);
            m_controller->Logout();
            loggedOut = true;
        });
    });
    ASSERT_TRUE(m_server->Push(CallDocument(5)));
    EXPECT_EQ(WaitForSingleObject(done, testing_support::ScaledMs(20000)), WAIT_OBJECT_0);
    CloseHandle(done);
    EXPECT_TRUE(loggedOut);
    // The reader counts its message once the window has served it, which can be after the logout.
    EXPECT_TRUE(Eventually([&] { return sender.sent >= 1; }));
    EXPECT_TRUE(m_record.WaitFor("OnSessionStateChanged(0)"));
    m_controller->GetCallController().DetachSwitchboardObserver(&sender);
}

// Two threads store session states at once: the reader a lost connection (5) and the window
// thread the end of a logout (0). The reader is held inside its call to the main window until the
// window thread has stored its state and either told it or begun to wait for its turn to tell it
// (a waiting window thread serves the message sent to it). The state the main window and the
// clients are told last is the state the controller holds.
TEST_F(ApplicationControllerTest, TheSessionStateToldLastIsTheStateHeldWhenTwoThreadsStoreAtOnce)
{
    CWindowThread window;
    SeedSettings();
    StartController();
    HANDLE begun = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE logout = nullptr;
    m_record.Then("OnSessionStateChanged(5)", [&] {
        logout = StartThread([&] {
            window.Run([&] {
                SetEvent(begun);
                m_controller->SetSessionState(CApplicationController::SP_NOT_LOGGED_IN);
            });
        });
        WaitForSingleObject(begun, testing_support::PromptMs());
        SendMessage(window.Window(), WM_APP + 1, 0, 0);
    });
    HANDLE lost = StartThread([&] { m_controller->SetSessionState(CApplicationController::SP_LOG_IN_ERROR); });
    ASSERT_EQ(WaitForSingleObject(lost, testing_support::PromptMs()), WAIT_OBJECT_0);
    ASSERT_NE(logout, nullptr);
    ASSERT_EQ(WaitForSingleObject(logout, testing_support::PromptMs()), WAIT_OBJECT_0);
    CloseHandle(lost);
    CloseHandle(logout);
    CloseHandle(begun);

    const std::string held = std::to_string(m_controller->GetSessionState());
    EXPECT_EQ(m_record.Calls("OnSessionStateChanged").back(), "OnSessionStateChanged(" + held + ")");
    EXPECT_EQ(m_record.Calls("SessionStateChanged").back(), "SessionStateChanged(" + held + ")");
}

TEST_F(ApplicationControllerTest, DestructionWithThreadsRunningWaitsForThem)
{
    LogIn();
    m_controller->StartLoginThread(true);
    m_controller->StartLoginThread(true);
    m_server->DropConnections();
    m_controller->StartLoginThread(false);
    // Every thread is waited for and the connection closed before the parts go: the
    // sanitizers judge the rest.
    m_controller.reset();
}
