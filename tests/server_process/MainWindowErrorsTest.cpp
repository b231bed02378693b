// The main window's error messages: each box's text, buttons and owner, what each answer starts
// (a login at once or after the retry interval, the reconnect wait, or nothing), auto-reconnect
// mode without boxes, boxes open while the process shuts down, the language notices and the
// message with details.

#include "tests/server_process/MainWindowFixture.h"

#include "core/ResourceLoader.h"
#include "dialogs/CustomMessageBox.h"
#include "testing/support/UnusedPort.h"
#include "testing/ui/UiDriver.h"

namespace main_window_test {
namespace {

using testing_support::Eventually;

// Starts with a line break because it is appended to a first sentence, so the expected box text
// has two lines. The boxes with Retry and Cancel buttons in the first test carry this line.
constexpr const char *kRetryLine = "\nPress 'Retry' to attempt to reconnect, or try again later.";
constexpr const char *kProviderLine = "\nPlease contact your service provider.";
// Account disabled is the one case in the first test that expects these flags without
// MB_SYSTEMMODAL.
constexpr UINT kTopmost = MB_SETFOREGROUND | MB_TOPMOST;
constexpr UINT kSystemTopmost = MB_SYSTEMMODAL | kTopmost;
// Waits without a time limit and then closes the handle, so a handle is joined once and not used
// afterwards. When boxes are held open, the reporter's box has to be closed before this call, or
// the wait does not end.
void Join(HANDLE thread)
{
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
}

using Operation = void (CMainDialog::*)();

// Report suits tests whose boxes are answered without the test's help. A test that holds boxes
// open starts its reporter thread itself, because Report would block until a box that only the
// test can close has closed.
class MainWindowErrorsTest : public MainWindowTest {
protected:
    // Reports the error on a thread of its own, as a login thread or the socket reader does, and
    // waits until the report has ended.
    DWORD Report(Operation operation)
    {
        DWORD threadId = 0;
        CTestMainWindow *window = m_window.get();
        // The lambda copies the window pointer and the operation, and Join keeps this frame alive
        // until the thread has ended, so threadId is filled in by the time it is returned.
        Join(StartThread([window, operation] { (window->*operation)(); }, &threadId));
        return threadId;
    }
};

// The boxes are held open so that the window's state can be checked while one is showing. For each
// case a reporter thread raises the error, the test waits for the box, closes it with its default
// button and joins the reporter before comparing what was recorded.
TEST_F(MainWindowErrorsTest, EachErrorShowsItsTextAndButtonsOverTheMainWindowOnTheReportingThread)
{
    // In the Retry and Cancel boxes MB_DEFBUTTON2 makes Cancel the default, so an unattended box
    // does not ask for a login. holdsLoginsBack is what IsDisconnectSuppressed must return while
    // the box is open; it is false just for the socket failure.
    const struct {
        const char *name;
        Operation operation;
        std::string text;
        UINT type;
        bool holdsLoginsBack;
    } cases[] = {
        {"service unavailable", &CMainDialog::OnServiceUnavailable,
         std::string("The service is unavailable.") + kRetryLine,
         MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION | kSystemTopmost, true},
        {"unknown error", &CMainDialog::OnUnknownError,
         std::string("An unknown error has occurred.") + kRetryLine,
         MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION | kSystemTopmost, true},
        {"invalid credentials", &CMainDialog::OnInvalidCredentials,
         std::string("Invalid username or password.") + kRetryLine,
         MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONINFORMATION | kSystemTopmost, true},
        {"network failure", &CMainDialog::OnNetworkFailure,
         "Network connection failure. Please try again later.", MB_OK | MB_ICONEXCLAMATION | kSystemTopmost,
         true},
        {"account disabled", &CMainDialog::OnAccountDisabled,
         std::string("The account is disabled.") + kProviderLine, MB_OK | MB_ICONEXCLAMATION | kTopmost,
         true},
        {"connection lost", &CMainDialog::OnConnectionLost,
         std::string("The service is unavailable.") + kRetryLine,
         MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION | kSystemTopmost, true},
        {"incompatible version", &CMainDialog::OnIncompatibleVersion,
         std::string("The version of the software is incompatible with the server.") + kProviderLine,
         MB_OK | MB_ICONEXCLAMATION | kSystemTopmost, true},
        {"incompatible version (registration)", &CMainDialog::OnIncompatibleVersionAlt,
         std::string("The version of the software is incompatible with the server.") + kProviderLine,
         MB_OK | MB_ICONINFORMATION | kSystemTopmost, true},
        {"signed in elsewhere", &CMainDialog::OnSignedInElsewhere,
         "You have been logged out as you have signed in at another location.",
         MB_OK | MB_ICONINFORMATION | kSystemTopmost, true},
        {"login time-out", &CMainDialog::OnLoginTimeout,
         std::string("A timeout has occurred whilst logging in to the server.") + kRetryLine,
         MB_RETRYCANCEL | MB_DEFBUTTON2 | MB_ICONEXCLAMATION | kSystemTopmost, true},
        {"repeated login requests", &CMainDialog::OnRepeatedLoginRequests,
         std::string("The server ended the session after each log-in, so logging in again has stopped.") +
             kProviderLine, MB_OK | MB_ICONEXCLAMATION | kSystemTopmost,
         true},
        {"sockets", &CMainDialog::OnSocketsCreationFailed,
         std::string("Windows sockets creation failed.") + kProviderLine,
         MB_OK | MB_ICONEXCLAMATION | kSystemTopmost, false},
    };
    Seed();
    ASSERT_TRUE(Open());
    m_boxes.HoldBoxes(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The list of shown boxes grows over the whole loop, so each case compares with the count
        // before its own box: in the third case before is 2 and the size must become 3.
        const std::size_t before = m_boxes.Shown().size();
        DWORD threadId = 0;
        CTestMainWindow *window = m_window.get();
        HANDLE reporter = StartThread([window, &c] { (window->*c.operation)(); }, &threadId);
        // The report runs on another thread, so the flag below may be read only once the box is
        // known to be open.
        ASSERT_TRUE(Eventually([&] { return m_boxes.OpenCount() == 1; }));
        EXPECT_EQ(m_window->IsDisconnectSuppressed(), c.holdsLoginsBack);
        // Nobody answers: the default button, which never asks for another login.
        m_boxes.CloseBox(MessageBoxDefaultAnswer(c.type));
        // Joining first ensures that the reporting code has finished with the box, including
        // whatever it does after the answer, before the flag is expected to be clear.
        Join(reporter);
        EXPECT_FALSE(m_window->IsDisconnectSuppressed());
        const std::vector<SMessageBoxRequest> shown = m_boxes.Shown();
        ASSERT_EQ(shown.size(), before + 1);
        EXPECT_EQ(shown.back().text, c.text);
        EXPECT_EQ(shown.back().caption, "CalVora Vistrel - Enterprise");
        EXPECT_EQ(shown.back().type, c.type);
        EXPECT_EQ(shown.back().owner, m_hwnd);
        EXPECT_EQ(shown.back().threadId, threadId);
    }
    // Checked once after the loop, so a follow-up started by one of the default answers would show
    // here: an armed reconnect wait, a changed session state or, below, data received by the
    // server.
    OnWindow([](CTestMainWindow &window) {
        EXPECT_FALSE(window.IsReconnectWaitArmed());
        EXPECT_EQ(window.Controller().GetSessionState(), CApplicationController::SP_NOT_LOGGED_IN);
    });
    EXPECT_TRUE(m_server->Received().empty());
}

// A user's language file made before a message was added has no text for it: the box shows that
// part in English, never as an empty box, and the parts the file has in its own language.
TEST_F(MainWindowErrorsTest, AMessageNewerThanTheLanguageFileIsShownInEnglish)
{
    // Both messages end with the provider line, which the French table has. The table lacks the
    // first sentence of the repeated login message, so that box mixes an English line with a
    // French one, while the sockets box is French throughout.
    const struct {
        const char *name;
        Operation operation;
        std::string text;
    } cases[] = {
        {"repeated login requests", &CMainDialog::OnRepeatedLoginRequests,
         "The server ended the session after each log-in, so logging in again has stopped.\n"
         "Veuillez contacter votre fournisseur de services."},
        {"sockets", &CMainDialog::OnSocketsCreationFailed,
         "Échec de la création des sockets.\nVeuillez contacter votre fournisseur de services."},
    };
    // Holds just two entries, one per line as number=text. The table is a local object whose
    // address is handed to ResourceLoader, so it has to outlive every lookup made through it.
    CStringTable french;
    ASSERT_TRUE(french.Parse("203=Échec de la création des sockets.\n"
                             "10106=Veuillez contacter votre fournisseur de services.\n"));
    Seed();
    ASSERT_TRUE(Open());
    ResourceLoader::SetModule(&french);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Report(c.operation);
        ASSERT_FALSE(m_boxes.Shown().empty());
        EXPECT_EQ(m_boxes.Shown().back().text, c.text);
    }
    // Puts the built-in table back before the local one goes out of scope; the other tests here
    // expect the English texts.
    ResourceLoader::SetModule(ResourceLoader::GetBuiltInModule());
}

TEST_F(MainWindowErrorsTest, TheSignInElsewhereMessageIsShownOnTheWindowsThread)
{
    Seed();
    ASSERT_TRUE(Open());
    // Posting returns at once and leaves the work to the window's own thread, so the box has to be
    // waited for. Unlike an error reported from a login thread, this box must carry the id of the
    // thread that created the window.
    ASSERT_TRUE(PostMessage(m_hwnd, CMainDialog::FireErrorMessage(), 0, 0));
    ASSERT_TRUE(Eventually([&] { return m_boxes.Shown().size() == 1; }));
    EXPECT_EQ(m_boxes.Shown()[0].text, "You have been logged out as you have signed in at another location.");
    EXPECT_EQ(m_boxes.Shown()[0].threadId, GetWindowThreadProcessId(m_hwnd, nullptr));
}

// What an error's follow-up starts, as the login clock sees it: a delayed login waits the retry
// interval first; a login at once reaches the unreachable server and pauses the login interval.
enum class ELogin { None, Delayed, AtOnce };

// Each case opens a fresh window, sets the modes and the network, reports one error and closes
// again. The login is recognised by the lengths of the waits it begins on the login clock, and the
// reconnect wait by its armed flag.
TEST_F(MainWindowErrorsTest, EachAnswerStartsTheLoginOrTheReconnectWaitItsRuleGives)
{
    // Zero can stand for no box because the button ids of a message box start at IDOK, which is 1.
    enum : int { kNoBox = 0 };
    // The Cancel rows show the rule for the reconnect wait: with the option on and the network
    // down it is armed, with the network up or the option off it is not. Retry logs in at once in
    // each row, but after a time-out it leaves an armed wait alone, whereas after an unavailable
    // service or a lost connection it ends it. In auto mode a time-out leads to a delayed login
    // even with the option off.
    const struct {
        const char *name;
        Operation operation;
        bool autoMode; // the controller's auto-reconnect mode
        bool option;   // the autoReconnect option
        bool networkUp;
        bool optionsVisible; // the options dialog shows
        bool armedBefore;    // the reconnect wait was armed before the error
        int answer;          // kNoBox: no box may show
        ELogin login;
        bool armedAfter;
    } cases[] = {
        {"unavailable: Cancel", &CMainDialog::OnServiceUnavailable, false, false, true, false, false,
         IDCANCEL, ELogin::None, false},
        {"unavailable: Cancel, network down", &CMainDialog::OnServiceUnavailable, false, true, false, false,
         false, IDCANCEL, ELogin::None, true},
        {"unavailable: Cancel, network up", &CMainDialog::OnServiceUnavailable, false, true, true, false,
         false, IDCANCEL, ELogin::None, false},
        {"unavailable: Retry ends the wait", &CMainDialog::OnServiceUnavailable, false, true, false, false,
         true, IDRETRY, ELogin::AtOnce, false},
        {"unavailable: Retry, options open", &CMainDialog::OnServiceUnavailable, false, false, true, true,
         false, IDRETRY, ELogin::AtOnce, false},
        {"unavailable, auto", &CMainDialog::OnServiceUnavailable, true, true, true, false, false, kNoBox,
         ELogin::Delayed, false},
        {"unavailable, auto, option off", &CMainDialog::OnServiceUnavailable, true, false, true, false, false,
         kNoBox, ELogin::None, false},
        {"unavailable, auto, options open", &CMainDialog::OnServiceUnavailable, true, true, true, true, false,
         kNoBox, ELogin::None, false},
        {"lost: Cancel, network down", &CMainDialog::OnConnectionLost, false, true, false, false, false,
         IDCANCEL, ELogin::None, true},
        {"lost: Cancel", &CMainDialog::OnConnectionLost, false, false, false, false, false, IDCANCEL,
         ELogin::None, false},
        {"lost: Retry ends the wait", &CMainDialog::OnConnectionLost, false, true, false, false, true,
         IDRETRY, ELogin::AtOnce, false},
        {"lost, auto, network down", &CMainDialog::OnConnectionLost, true, true, false, false, false, kNoBox,
         ELogin::None, true},
        {"lost, auto, network up", &CMainDialog::OnConnectionLost, true, true, true, false, false, kNoBox,
         ELogin::Delayed, false},
        {"lost, auto, option off", &CMainDialog::OnConnectionLost, true, false, true, false, false, kNoBox,
         ELogin::None, false},
        {"time-out: Retry keeps the wait", &CMainDialog::OnLoginTimeout, false, true, false, false, true,
         IDRETRY, ELogin::AtOnce, true},
        {"time-out: Cancel", &CMainDialog::OnLoginTimeout, false, false, true, false, false, IDCANCEL,
         ELogin::None, false},
        {"time-out, auto", &CMainDialog::OnLoginTimeout, true, false, true, false, false, kNoBox,
         ELogin::Delayed, false},
        {"credentials: Retry", &CMainDialog::OnInvalidCredentials, false, false, true, false, false, IDRETRY,
         ELogin::AtOnce, false},
        {"credentials: Cancel", &CMainDialog::OnInvalidCredentials, false, false, true, false, false,
         IDCANCEL, ELogin::None, false},
        {"unknown: Retry", &CMainDialog::OnUnknownError, false, false, true, false, false, IDRETRY,
         ELogin::AtOnce, false},
        {"unknown: Cancel", &CMainDialog::OnUnknownError, false, false, true, false, false, IDCANCEL,
         ELogin::None, false},
        {"network failure", &CMainDialog::OnNetworkFailure, false, true, false, false, false, IDOK,
         ELogin::None, false},
    };
    UseLoginClock();
    const std::string unreachable = testing_support::UnusedLoopbackPort();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t boxes = m_boxes.Shown().size();
        // The clock keeps its wait lengths across the cases, so this count marks where the waits
        // of this case begin.
        const std::size_t waits = m_loginClock.WaitLengths().size();
        // The option is turned on once the window is up: a stored one would log in at start-up.
        Seed({.port = unreachable});
        m_networkUp = true;
        ASSERT_TRUE(Open());
        // The network is up for the opening and down while the options are applied and the wait is
        // armed. It takes the case's own value just before the error is reported, so no earlier
        // step runs under that value.
        m_networkUp = false;
        OnWindow([&](CTestMainWindow &window) {
            COptionsConfig options = window.Controller().GetOptionsConfig();
            options.GetGeneralConfig().SetAutoReconnect(c.option);
            window.ApplyOptions(&options);
            if (c.armedBefore) {
                // Arming has to succeed, or the rows in which Retry ends the wait would pass with
                // no wait to end.
                EXPECT_TRUE(window.ArmReconnectTimer());
            }
            // Set after the options are applied, so that the case's mode stands whatever the
            // option did to it. The rows need the two apart, for example auto mode on with the
            // option off.
            window.Controller().SetAutoReconnect(c.autoMode);
            if (c.optionsVisible)
                window.GetOptionsDialog().ShowWindow(SW_SHOW);
        });
        m_networkUp = c.networkUp;
        // Queued before the report, which does not return until its box is answered. Cases without
        // a box queue nothing, since an unused answer could be taken by a later case's box.
        if (c.answer != kNoBox)
            m_boxes.QueueAnswer(c.answer);
        Report(c.operation);
        EXPECT_EQ(m_boxes.Shown().size() - boxes, c.answer == kNoBox ? 0u : 1u);
        OnWindow([&](CTestMainWindow &window) { EXPECT_EQ(window.IsReconnectWaitArmed(), c.armedAfter); });
        // The shutdown releases what waits and joins every login thread the answer started.
        Close();
        const std::vector<DWORD> lengths = m_loginClock.WaitLengths();
        // Keeps just this case's waits: if 3 were recorded before and 4 now, started holds the
        // fourth. The login threads are already joined, so the list no longer grows.
        const std::vector<DWORD> started(lengths.begin() + static_cast<std::ptrdiff_t>(waits), lengths.end());
        switch (c.login) {
        case ELogin::None:
            EXPECT_TRUE(started.empty());
            break;
        // The shutdown ends this wait before a login is tried. A login interval after the retry
        // interval would mean that an attempt was still made.
        case ELogin::Delayed:
            EXPECT_EQ(started, std::vector<DWORD>{kRetryInterval});
            break;
        // The attempt fails at the unused port and then pauses. Exactly one login interval
        // therefore means one attempt, with no retry wait before or after it.
        case ELogin::AtOnce:
            EXPECT_EQ(started, std::vector<DWORD>{kLoginInterval});
            break;
        }
    }
}

// The box is not held and no answer is queued, so it ends with nobody's choice. The login must not
// be repeated after that.
TEST_F(MainWindowErrorsTest, AFailedLoginNobodyAnswersShowsOneBoxAndTriesNoMore)
{
    UseLoginClock();
    Seed({.port = testing_support::UnusedLoopbackPort()});
    ASSERT_TRUE(Open());
    OnWindow([](CTestMainWindow &window) { window.Controller().Login(); });
    // The clock may move only when the login thread is already waiting; time that passes before
    // the wait begins would not count towards its end.
    ASSERT_TRUE(Eventually([&] { return m_loginClock.Waiting() == 1; }));
    m_loginClock.Advance(kLoginInterval);
    ASSERT_TRUE(Eventually([&] { return m_boxes.Shown().size() == 1; }));
    // Lets the login threads finish before the waits are counted, so a second attempt could not
    // begin unnoticed after the check.
    OnWindow([](CTestMainWindow &window) { window.Controller().WaitForWorkerThreads(); });
    EXPECT_EQ(m_boxes.Shown()[0].text, std::string("The service is unavailable.") + kRetryLine);
    EXPECT_EQ(m_loginClock.Begun(), 1) << "one attempt";
}

TEST_F(MainWindowErrorsTest, InAutoReconnectModeTheAttemptsComeOneRetryIntervalApart)
{
    UseLoginClock();
    // The option puts the controller in auto-reconnect mode and logs in at start-up.
    Seed({.autoReconnect = true, .port = testing_support::UnusedLoopbackPort()});
    ASSERT_TRUE(Open());
    std::vector<DWORD> expected;
    // Each round covers two waits, the pause after a failure and the retry interval, so begun
    // takes the values 0, 2 and 4. In the second round the test waits for a count of 3, then 4.
    for (int begun = 0; begun < 6; begun += 2) {
        // The attempt failed and pauses for the login interval; then the next waits its turn.
        // A wait counts as begun once its end is fixed, so the clock moves only after that.
        ASSERT_TRUE(Eventually([&] { return m_loginClock.Begun() == begun + 1; }));
        m_loginClock.Advance(kLoginInterval);
        ASSERT_TRUE(Eventually([&] { return m_loginClock.Begun() == begun + 2; }));
        expected.insert(expected.end(), {kLoginInterval, static_cast<DWORD>(kRetryInterval)});
        // Compares the whole history and not just the newest wait, so an extra or swapped wait in
        // an earlier round is also noticed.
        EXPECT_EQ(m_loginClock.WaitLengths(), expected);
        m_loginClock.Advance(kRetryInterval);
    }
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(MainWindowErrorsTest, TheShutdownWaitsForEveryOpenBoxAndTheirAnswersStartNoLogin)
{
    Seed();
    ASSERT_TRUE(Open());
    m_boxes.HoldBoxes(true);
    // Taken once, so that the reporters and the checks made during the shutdown do not read
    // m_window while Close runs on another thread.
    CTestMainWindow *window = m_window.get();
    // Each box opens before the next reporter starts: the presenter closes the oldest box first,
    // so the order is fixed here, not left to how the threads are scheduled.
    HANDLE lost = StartThread([window] { window->OnConnectionLost(); });
    ASSERT_TRUE(Eventually([&] { return m_boxes.OpenCount() == 1; }));
    HANDLE timeout = StartThread([window] { window->OnLoginTimeout(); });
    ASSERT_TRUE(Eventually([&] { return m_boxes.OpenCount() == 2; }));

    std::atomic<bool> closed{false};
    // Close needs a thread of its own because it waits for the open boxes, and it is the test
    // thread that closes them. The flag is atomic since one thread writes it and the other reads
    // it.
    HANDLE closer = StartThread([&] {
        Close();
        closed = true;
    });
    // Retry may be given only after the shutdown has begun. Given earlier it would be an ordinary
    // answer, which starts a login.
    ASSERT_TRUE(Eventually([&] { return window->IsShuttingDown(); }));
    // Closes the oldest box, that of the lost connection, which is why its reporter is the one
    // joined next.
    m_boxes.CloseBox(IDRETRY);
    Join(lost);
    // The other box is still open: the shutdown still waits for it.
    EXPECT_TRUE(window->IsDisconnectSuppressed());
    // SendMessage to another thread's window returns when that thread has handled the message, so
    // the window's thread must still be answering during the shutdown. A request for the options
    // dialog gets 0 then.
    EXPECT_EQ(::SendMessage(m_hwnd, CMainDialog::ShowOptionsDialogMessage(), 0, 0), 0);
    EXPECT_FALSE(closed);
    m_boxes.CloseBox(IDRETRY);
    Join(timeout);
    // Joined last, since the shutdown can end only when both reporters have finished with their
    // boxes.
    Join(closer);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(m_server->Received().empty()) << "Retry started no login";
}

// Checks that the suppression lasts as long as at least one box is open. A plain flag cleared by
// the first box to close would let the disconnect timer act while the second box is still showing.
TEST_F(MainWindowErrorsTest, TheLoginTimeOutWaitsUntilTheLastOfTwoOpenBoxesHasClosed)
{
    Seed();
    ASSERT_TRUE(Open());
    m_boxes.HoldBoxes(true);
    CTestMainWindow *window = m_window.get();
    HANDLE first = StartThread([window] { window->OnNetworkFailure(); });
    ASSERT_TRUE(Eventually([&] { return m_boxes.OpenCount() == 1; }));
    HANDLE second = StartThread([window] { window->OnAccountDisabled(); });
    ASSERT_TRUE(Eventually([&] { return m_boxes.OpenCount() == 2; }));
    // The oldest box closes first.
    m_boxes.CloseBox(IDOK);
    Join(first);
    // The timer is started while the second box is open and the clock is moved by its full 1000,
    // so it would be due; the controller must still see no tick.
    OnWindow([](CTestMainWindow &window) { window.StartDisconnectTimer(1000); });
    AdvanceAndSettle(1000);
    EXPECT_EQ(window->Controller().disconnectTicks, 0) << "one box is still open";
    m_boxes.CloseBox(IDOK);
    Join(second);
    OnWindow([](CTestMainWindow &window) {
        EXPECT_FALSE(window.IsDisconnectSuppressed());
        // Started anew now that no box is open. The final count of 1 covers both timers, so it
        // also shows that the suppressed one did not tick later.
        window.StartDisconnectTimer(1000);
    });
    m_boxes.HoldBoxes(false);
    AdvanceAndSettle(1000);
    EXPECT_EQ(window->Controller().disconnectTicks, 1);
}

// The user's custom language: its code and its display name with an escape sequence.
void SetCustomLanguage(CTestMainWindow &window)
{
    // Edits a copy of the options and applies it as a whole. The doubled backslash keeps the
    // escape sequence as plain characters in the setting, so any decoding is left to the code that
    // shows the name.
    COptionsConfig options = window.Controller().GetOptionsConfig();
    options.GetGeneralConfig().SetLangCustomExt("pt_BR");
    options.GetGeneralConfig().SetLangCustomDisplayName("Portugu\\u00eas");
    window.ApplyOptions(&options);
}

TEST_F(MainWindowErrorsTest, AProfilesLanguageChangeNamesTheLanguageItKnows)
{
    const std::string restart =
        " This setting will be applied when you restart CalVora Vistrel - Enterprise.";
    // The custom language is found here by its own code, pt_BR, and its name appears as it is
    // stored. The word custom, an unknown code and an empty code name no language, so no box may
    // show.
    const struct {
        const char *code;
        std::string text; // "" when nothing shows
    } cases[] = {
        {"de_DE",
         "The language will be changed to German (Germany) after synchronizing with your profile." + restart},
        {"zh_CN",
         "The language will be changed to Chinese Simplified (PRC) after synchronizing with your profile." +
             restart},
        {"pt_BR",
         "The language will be changed to Portugu\\u00eas after synchronizing with your profile." + restart},
        {"custom", ""},
        {"xx_XX", ""},
        {"", ""},
    };
    Seed();
    ASSERT_TRUE(Open());
    OnWindow(SetCustomLanguage);
    ASSERT_TRUE(m_boxes.Shown().empty()) << "the language itself did not change";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const std::size_t before = m_boxes.Shown().size();
        CTestMainWindow *window = m_window.get();
        // The lambda refers to the loop's case, which is valid because the thread is joined before
        // the loop moves on. The join also means that a box, if there was one, has already been
        // recorded.
        Join(StartThread([window, &c] { window->OnLanguageChanged(c.code); }));
        const std::vector<SMessageBoxRequest> shown = m_boxes.Shown();
        ASSERT_EQ(shown.size() - before, c.text.empty() ? 0u : 1u);
        // With no new box, the last entry would belong to an earlier case, so there is nothing to
        // compare.
        if (c.text.empty())
            continue;
        EXPECT_EQ(shown.back().text, c.text);
        EXPECT_EQ(shown.back().caption, "CalVora Vistrel - Enterprise");
        EXPECT_EQ(shown.back().type, MB_OK | kSystemTopmost);
        EXPECT_EQ(shown.back().owner, m_hwnd);
    }
}

TEST_F(MainWindowErrorsTest, ApplyingAnotherLanguageNamesItOverTheOptionsDialog)
{
    const std::string restart =
        ". This setting will be applied when you restart CalVora Vistrel - Enterprise.";
    // The order matters because the window stays open and each code becomes the current language:
    // the second de_DE changes nothing and shows no box. An unknown code such as xx_XX is named by
    // the custom display name, here with its escape sequence decoded.
    const struct {
        const char *code;
        std::string name; // "" when nothing shows
    } cases[] = {
        {"de_DE", "German (Germany)"}, {"de_DE", ""},          {"custom", "Custom"},
        {"ar_custom", "Custom"},       {"xx_XX", "Português"}, {"es", "Spanish (CALA)"},
    };
    Seed();
    ASSERT_TRUE(Open());
    OnWindow(SetCustomLanguage);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const std::size_t before = m_boxes.Shown().size();
        OnWindow([&](CTestMainWindow &window) {
            COptionsConfig options = window.Controller().GetOptionsConfig();
            options.GetGeneralConfig().SetLangExt(c.code);
            window.ApplyOptions(&options);
        });
        const std::vector<SMessageBoxRequest> shown = m_boxes.Shown();
        ASSERT_EQ(shown.size() - before, c.name.empty() ? 0u : 1u);
        if (c.name.empty())
            continue;
        EXPECT_EQ(shown.back().text, "The language will be changed to " + c.name + restart);
        EXPECT_EQ(shown.back().type, MB_OK | MB_SETFOREGROUND);
        // This change is made through the options, so its box belongs to the options dialog and
        // not to the main window as in the test above.
        EXPECT_EQ(shown.back().owner, m_window->GetOptionsDialog().m_hWnd);
    }
}

TEST_F(MainWindowErrorsTest, FailedServicesShowTheirDetailsBehindMoreOnlyForOneService)
{
    // A count of 0 is treated like a single service and offers the details; with 3 services the
    // link is hidden.
    const struct {
        int count;
        bool more;
    } cases[] = {{0, true}, {1, true}, {3, false}};
    Seed();
    ASSERT_TRUE(Open());
    CUiDriver driver;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        DWORD threadId = 0;
        CTestMainWindow *window = m_window.get();
        // The message does not return until its dialog is closed, so it runs on its own thread
        // while the test thread inspects the dialog and clicks OK. This is a real dialog found by
        // the driver, not a box recorded by m_boxes.
        HANDLE reporter = StartThread(
            [window, &c] {
                std::string text = "There was an error configuring your Do Not Disturb service.";
                std::string details = "refused by the server";
                window->ShowMessageWithMore(text, details, c.count);
            },
            &threadId);
        const HWND box = driver.WaitForDialog(CCustomMessageBox::IDD);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(GetWindowThreadProcessId(box, nullptr), threadId);
        // No parent or owner is expected, unlike the error boxes, which belong to the main window.
        EXPECT_EQ(GetParent(box), nullptr);
        EXPECT_EQ(driver.Text(box), "CalVora Vistrel - Enterprise");
        EXPECT_EQ(driver.Text(driver.Control(box, CCustomMessageBox::kMessageId)),
                  "There was an error configuring your Do Not Disturb service.");
        const HWND link = driver.Control(box, CCustomMessageBox::kLinkId);
        EXPECT_EQ(driver.Visible(link), c.more);
        if (c.more) {
            EXPECT_EQ(driver.Text(link), "More");
            EXPECT_EQ(driver.Text(driver.Control(box, CCustomMessageBox::kDetailsId)),
                      "Details: refused by the server");
        } else {
            // The details were passed in this case too, but for several services the dialog drops
            // them and keeps just the label.
            EXPECT_EQ(driver.Text(driver.Control(box, CCustomMessageBox::kDetailsId)), "Details: ");
        }
        // Clicking OK is what lets ShowMessageWithMore return; without it the join below would
        // wait forever.
        EXPECT_TRUE(driver.Click(driver.Control(box, IDOK)));
        Join(reporter);
    }
}

} // namespace
} // namespace main_window_test
