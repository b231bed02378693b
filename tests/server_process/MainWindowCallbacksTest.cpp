// The main window's answers to the controller and the dialogs: the session state display, the
// power events, the services dialog's configuration, help, and the handshake between an open
// error message and the shutdown.

#include "tests/server_process/MainWindowFixture.h"

#include "control/ServiceCodes.h"
#include "core/ServiceConfig.h"
#include "testing/application/RecordingToolbarController.h"
#include "testing/ui/UiDriver.h"

#include <sys/stat.h>

namespace main_window_test {
namespace {

using testing_support::Eventually;

TEST_F(MainWindowTest, TheSessionStateIsShownByName)
{
    Seed();
    ASSERT_TRUE(Open());
    const struct {
        int state;
        const char *name;
    } cases[] = {{0, "NOT_LOGGED_IN"}, {1, "ATTEMPTING_LOGIN"}, {2, "LOGGED_IN"},     {3, "ATTEMPTING_LOGOUT"},
                 {4, "UNKNOWN"},       {5, "LOG_IN_ERROR"},     {-1, "UNKNOWN"},     {6, "UNKNOWN"}};
    for (const auto &c : cases) {
        OnWindow([&](CTestMainWindow &window) {
            window.SendMessage(CMainDialog::WM_SESSIONSTATE, static_cast<WPARAM>(c.state));
            EXPECT_EQ(window.GetDlgItemText(CMainDialog::kSessionStateId), c.name) << c.state;
            EXPECT_EQ(window.GetSessionState(), c.state);
            EXPECT_EQ(window.GetOptionsDialog().GetSessionState(), c.state);
        });
    }
}

TEST_F(MainWindowTest, PowerEventsHideTheDialogsForTheClientsOrReconnectWithAutoReconnect)
{
    enum EEffect { kNothing, kDialogsHidden, kReconnect };
    const struct {
        WPARAM event;
        EEffect effect;
    } cases[] = {{0, kDialogsHidden}, {4, kDialogsHidden}, {5, kDialogsHidden}, {10, kDialogsHidden},
                 {1, kReconnect},     {6, kReconnect},     {7, kReconnect},     {8, kReconnect},
                 {18, kReconnect},    {2, kNothing},       {9, kNothing},       {99, kNothing}};
    // Without credentials a login only asks for them, so the session stays logged out.
    Seed({.credentials = false});
    ASSERT_TRUE(Open());
    testing_application::CCallRecord record;
    testing_application::CRecordingToolbarController clients(record);
    OnWindow([&](CTestMainWindow &window) { window.Controller().SetToolbarController(&clients); });
    for (const bool autoReconnect : {false, true}) {
        OnWindow([&](CTestMainWindow &window) {
            COptionsConfig options = window.Controller().GetOptionsConfig();
            options.GetGeneralConfig().SetAutoReconnect(autoReconnect);
            window.ApplyOptions(&options);
        });
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "event " << c.event << ", auto-reconnect " << autoReconnect);
            const std::size_t hidden = record.Count("OptionsDialogVisible(false)");
            OnWindow([&](CTestMainWindow &window) {
                window.Controller().SetAutoReconnect(false);
                EXPECT_EQ(window.SendMessage(WM_POWERBROADCAST, c.event), 0);
                // A reconnect turns the controller's auto-reconnect on and starts a login.
                EXPECT_EQ(window.Controller().IsAutoReconnect(), c.effect == kReconnect && autoReconnect);
                window.Controller().WaitForWorkerThreads();
            });
            EXPECT_EQ(record.Count("OptionsDialogVisible(false)") - hidden, c.effect == kDialogsHidden ? 1u : 0u);
            EXPECT_EQ(record.Count("ServicesDialogVisible(false)"), record.Count("OptionsDialogVisible(false)"));
        }
    }
    OnWindow([](CTestMainWindow &window) { window.Controller().SetToolbarController(nullptr); });
}

TEST_F(MainWindowTest, AReconnectWhileLoggingInOrLoggedInDoesNothing)
{
    Seed({.credentials = false});
    ASSERT_TRUE(Open());
    OnWindow([](CTestMainWindow &window) {
        for (const int state : {CApplicationController::SP_ATTEMPTING_LOGIN, CApplicationController::SP_LOGGED_IN}) {
            window.Controller().SetSessionState(state);
            window.Controller().SetAutoReconnect(false);
            window.Reconnect();
            EXPECT_FALSE(window.Controller().IsAutoReconnect()) << state;
        }
        window.Controller().SetSessionState(CApplicationController::SP_LOG_IN_ERROR);
        window.Reconnect();
        EXPECT_TRUE(window.Controller().IsAutoReconnect());
        window.Controller().WaitForWorkerThreads();
    });
}

TEST_F(MainWindowTest, ServiceConfigurationsReachTheServicesDialogOnlyOnceLoggedIn)
{
    Seed();
    ASSERT_TRUE(Open());
    CServiceConfig *config = CServiceConfig::GetInstance();
    OnWindow([&](CTestMainWindow &window) {
        // The services session is up, but the window has not yet been told of a login.
        window.OnServicesSessionState(CApplicationController::SP_LOGGED_IN);
        window.OnServiceConfigData(config);
        EXPECT_EQ(window.GetServicesDialog().GetServiceConfig(), nullptr);
        window.SendMessage(CMainDialog::WM_SESSIONSTATE, CApplicationController::SP_LOGGED_IN);
        window.OnServiceConfigData(config);
        EXPECT_EQ(window.GetServicesDialog().GetServiceConfig(), config);
        EXPECT_EQ(window.GetServicesDialog().GetSessionState(), CApplicationController::SP_LOGGED_IN);
    });
    EXPECT_TRUE(Eventually([&] { return m_window->GetServicesDialog().RefreshCount() == 1; }));
}

// Holds the window's thread inside a sent call until released, as an event to a client that
// answers slowly holds it: its wait serves the calls other threads send to the window meanwhile,
// but none of the messages posted to it.
class CHeldWindowThread {
public:
    explicit CHeldWindowThread(HWND window)
        : m_held(CreateEvent(nullptr, TRUE, FALSE, nullptr)), m_release(CreateEvent(nullptr, TRUE, FALSE, nullptr))
    {
        m_thread = StartThread([this, window] {
            RunOnWindowThread(window, [this] {
                SetEvent(m_held);
                WaitForSingleObject(m_release, INFINITE);
                return LRESULT(0);
            });
        });
    }
    ~CHeldWindowThread()
    {
        Release();
        CloseHandle(m_held);
        CloseHandle(m_release);
    }
    CHeldWindowThread(const CHeldWindowThread &) = delete;
    CHeldWindowThread &operator=(const CHeldWindowThread &) = delete;

    bool Held() { return WaitForSingleObject(m_held, testing_support::PromptMs()) == WAIT_OBJECT_0; }
    void Release()
    {
        if (m_thread == nullptr)
            return;
        SetEvent(m_release);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }

private:
    HANDLE m_held;
    HANDLE m_release;
    HANDLE m_thread = nullptr;
};

// A login while the window's thread serves only sent calls: the services link-up (sent) reaches
// the window before the earlier "attempting login" (posted). The states reach the services dialog
// in the order they happened, so it stays logged in and the user then finds its pages loaded.
TEST_F(MainWindowTest, AfterALoginDuringWhichTheWindowServedOnlySentCallsTheServicesDialogIsLoggedIn)
{
    Seed();
    ASSERT_TRUE(Open());
    const auto servicesState = [this] {
        int state = -1;
        OnWindow([&](CTestMainWindow &window) { state = window.GetServicesDialog().GetSessionState(); });
        return state;
    };
    {
        CHeldWindowThread held(m_hwnd);
        ASSERT_TRUE(held.Held());
        OnWindow([](CTestMainWindow &window) { window.Controller().StartLoginThread(false); });
        ASSERT_TRUE(Eventually([&] { return servicesState() == CApplicationController::SP_LOGGED_IN; }));
        EXPECT_EQ(StateText(), "None") << "the posted states wait";
        ASSERT_TRUE(Eventually([] {
            CServiceConfig *config = CServiceConfig::GetInstance();
            CSingleLock lock(&config->GetLock());
            return config->GetServiceRecord(SERVICE_INDEX_DND).GetState() == 'E';
        })) << "the login reads the services";
    }
    ASSERT_TRUE(WaitForState("LOGGED_IN"));

    // The user opens the services dialog; then every message posted to the window's thread so far
    // has been handled.
    auto settled = std::make_shared<std::atomic<bool>>(false);
    OnWindow([&](CTestMainWindow &window) {
        window.ShowServicesDialog(true);
        PostThreadTask(GetCurrentThreadId(), [settled] { *settled = true; });
    });
    ASSERT_TRUE(Eventually([&] { return settled->load(); }));
    EXPECT_EQ(servicesState(), CApplicationController::SP_LOGGED_IN);
    CUiDriver driver;
    HWND dialog = nullptr;
    OnWindow([&](CTestMainWindow &window) { dialog = window.GetServicesDialog().m_hWnd; });
    ASSERT_TRUE(driver.SelectTreeItem(driver.Control(dialog, CServiceDialog::kTreeId),
                                      {"Incoming Calls", "Do Not Disturb"}));
    HWND page = nullptr;
    OnWindow([&](CTestMainWindow &window) {
        if (CServicePage *current = window.GetServicesDialog().GetCurrentPage())
            page = current->m_hWnd;
    });
    ASSERT_NE(page, nullptr);
    for (const int control : {1041, 1042})
        EXPECT_TRUE(driver.Enabled(driver.Control(page, control))) << control;
}

TEST_F(MainWindowTest, ShowingTheServicesDialogOffersEveryServiceButTheGreetingOnlyMailbox)
{
    Seed();
    ASSERT_TRUE(Open());
    CServiceConfig *config = CServiceConfig::GetInstance();
    {
        CSingleLock lock(&config->GetLock());
        SServiceFlags flags;
        flags[15] = true;
        flags.errorSummary = "left over";
        config->SetServiceFlags(flags);
    }
    // From a worker, as the controller calls it.
    HANDLE worker = StartThread([&] { m_window->ShowServicesDialog(true); });
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    SServiceFlags flags;
    {
        CSingleLock lock(&config->GetLock());
        flags = config->GetServiceFlags();
    }
    EXPECT_EQ(flags.Count(), 15u);
    EXPECT_FALSE(flags[15]);
    EXPECT_EQ(flags.errorSummary, "");
    OnWindow([](CTestMainWindow &window) {
        EXPECT_TRUE(window.GetServicesDialog().IsWindowVisible());
        window.ShowServicesDialog(false);
        EXPECT_FALSE(window.GetServicesDialog().IsWindowVisible());
    });
}

TEST_F(MainWindowTest, ShutdownWaitsForAnOpenErrorMessageWhichThenRunsNoFollowUp)
{
    Seed({.autoLoginStartup = true});
    ASSERT_TRUE(Open());
    ASSERT_TRUE(WaitForState("LOGGED_IN"));
    m_boxes.HoldBoxes(true);
    // The window object, which stays until its destruction has ended (m_window is cleared first).
    CTestMainWindow *window = m_window.get();
    std::optional<int> answer = 0;
    HANDLE shower = StartThread([&] { answer = window->ShowGuardedBox("lost", MB_RETRYCANCEL, true); });
    ASSERT_TRUE(m_boxes.WaitForOpenBox(10000));

    std::atomic<bool> closed{false};
    HANDLE closer = StartThread([&] {
        Close();
        closed = true;
    });
    ASSERT_TRUE(Eventually([&] { return window->IsShuttingDown(); }));
    // Waiting for the box, the window still serves what a worker sends it.
    EXPECT_EQ(::SendMessage(m_hwnd, CMainDialog::ShowOptionsDialogMessage(), 0, 0), 0);
    EXPECT_FALSE(closed);

    m_boxes.CloseBox(IDRETRY);
    WaitForSingleObject(shower, INFINITE);
    WaitForSingleObject(closer, INFINITE);
    CloseHandle(shower);
    CloseHandle(closer);
    EXPECT_EQ(answer, std::nullopt) << "the shutdown skips the follow-up";
    EXPECT_TRUE(closed);
}

TEST_F(MainWindowTest, ShutdownWithoutAnOpenMessageDoesNotWaitAndRunsOnce)
{
    Seed();
    ASSERT_TRUE(Open());
    std::atomic<int> *messages = &m_window->shutdownMessages;
    OnWindow([](CTestMainWindow &window) {
        // The controller's shutdown runs the window's first; a second call changes nothing.
        window.Controller().Shutdown();
        window.Shutdown();
        EXPECT_TRUE(window.IsShuttingDown());
    });
    EXPECT_EQ(*messages, 1);
    Close();
}

TEST_F(MainWindowTest, HelpStartsTheBinFoldersScriptByItselfOrSaysTheHelpIsMissing)
{
    Seed();
    ASSERT_TRUE(Open());
    OnWindow([](CTestMainWindow &window) { window.ShowHelp(); });
    const std::vector<SMessageBoxRequest> shown = m_boxes.Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text,
              "The help file was not found.\nPlease reinstall the application, or contact your Service Provider.");
    EXPECT_EQ(shown[0].caption, "CalVora Vistrel - Enterprise");
    EXPECT_EQ(shown[0].type & MB_ICONMASK, MB_ICONINFORMATION);

    // The script records its folder and its arguments.
    const std::string bin = InstallFolder() + "/bin";
    const std::string script = bin + "/runHelp.bat";
    testing_support::WriteFileText(script, "#!/bin/sh\necho \"$(pwd) $#\" > \"" + StateRootPath() + "/help.txt\"\n");
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    OnWindow([](CTestMainWindow &window) { window.SendMessage(WM_HELP); });
    ASSERT_TRUE(Eventually([&] { return !testing_support::ReadFileText(StateRootPath() + "/help.txt").empty(); }));
    EXPECT_EQ(testing_support::ReadFileText(StateRootPath() + "/help.txt"), bin + " 0\n");
    EXPECT_EQ(m_boxes.Shown().size(), 1u);
}

} // namespace
} // namespace main_window_test
