// The question a login asks when the server's certificate cannot be verified: the simulator over
// TLS with a self-signed certificate, the dialog answered as a user would, and what each answer
// does to the login and to the user's certificate exceptions.

#include "tests/server_process/MainWindowFixture.h"

#include "connection/CertificateExceptionStore.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/image/Image.h"
#include "server_process/SSlErroInfoDialog.h"
#include "testing/ui/UiDriver.h"

#include <atomic>
#include <thread>

namespace main_window_test {
namespace {

using testing_support::Eventually;

class MainWindowCertificateTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_server = std::make_unique<testing_telephony::TelephonyServer>(
            testing_telephony::SAccount{}, testing_tls::TestCertificates::SelfSigned("localhost"));
        UseLoginClock();
    }

    // Logs in; the certificate is refused and, once the pause after a failed connection is over,
    // the question is asked on the login thread.
    void LogInToTheUntrustedServer()
    {
        // Afresh each time: a shutdown forgets the credentials the user did not ask to keep.
        Seed();
        ASSERT_TRUE(Open());
        m_begun = m_loginClock.Begun();
        OnWindow([](CTestMainWindow &window) { window.Controller().Login(); });
        ASSERT_TRUE(Eventually([&] { return m_loginClock.Begun() == m_begun + 1; }));
        m_loginClock.Advance(kLoginInterval);
    }

    // The certificates the user trusts, kept in the account's profile.
    std::vector<SAcceptedCertificate> Exceptions()
    {
        CCertificateExceptionStore store;
        store.Load(GetProfileConfFilePath("CertificateExceptions.conf", "alice@example.com"));
        return store.Entries();
    }

    CUiDriver m_driver;
    int m_begun = 0; // the login clock's waits before the login
};

TEST_F(MainWindowCertificateTest, TheQuestionNamesTheProblemAndOffersPermanentTrust)
{
    LogInToTheUntrustedServer();
    const HWND dialog = m_driver.WaitForDialog(CSSlErroInfoDialog::IDD);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(m_driver.Text(dialog), "Untrusted Connection Error");
    EXPECT_EQ(GetParent(dialog), nullptr);
    EXPECT_EQ(m_driver.Text(m_driver.Control(dialog, CSSlErroInfoDialog::kTextId)),
              "The identity of server could not be verified. Do you want to continue?");
    const HWND trust = m_driver.Control(dialog, CSSlErroInfoDialog::kTrustId);
    EXPECT_EQ(m_driver.Text(trust), "Permanently trust this site");
    EXPECT_EQ(m_driver.Check(trust), BST_UNCHECKED);
    EXPECT_EQ(m_driver.StaticIcon(m_driver.Control(dialog, CSSlErroInfoDialog::kIconId)),
              LoadIcon(nullptr, IDI_WARNING));
    EXPECT_EQ(m_driver.Text(m_driver.Control(dialog, IDOK)), "Yes");
    EXPECT_EQ(m_driver.Text(m_driver.Control(dialog, IDCANCEL)), "No");
    EXPECT_TRUE(m_driver.Click(m_driver.Control(dialog, IDCANCEL)));
}

TEST_F(MainWindowCertificateTest, EachAnswerSetsTheExceptionActionAndOnlyYesLogsIn)
{
    enum EAnswer { kNo, kYes, kYesAndTrust };
    // In this order: a permanent trust would end the questions of later cases.
    const struct {
        const char *name;
        EAnswer answer;
        int action;
        bool logsIn;
        std::size_t exceptions;
        const char *logged;
    } cases[] = {
        {"No", kNo, CApplicationController::kCertificateRefuse, false, 0,
         "MainDialog.OnCertificateError\n\n"},
        {"Yes", kYes, CApplicationController::kCertificateNotAsked, true, 0,
         "User clicked Yes and Permanenty trust this site is FALSE."},
        {"Yes, trusted", kYesAndTrust, CApplicationController::kCertificateTrust, true, 1,
         "User clicked Yes and Permanenty trust this site is TRUE. Adding to windows cert store"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogInToTheUntrustedServer();
        const HWND dialog = m_driver.WaitForDialog(CSSlErroInfoDialog::IDD);
        ASSERT_NE(dialog, nullptr);
        if (c.answer == kYesAndTrust) {
            EXPECT_TRUE(m_driver.Click(m_driver.Control(dialog, CSSlErroInfoDialog::kTrustId)));
        }
        EXPECT_TRUE(m_driver.Click(m_driver.Control(dialog, c.answer == kNo ? IDCANCEL : IDOK)));
        if (c.logsIn) {
            EXPECT_TRUE(WaitForState("LOGGED_IN"));
        }
        CTickCountingController *controller = &m_window->Controller();
        EXPECT_TRUE(Eventually([&] { return controller->GetSslExceptionAction() == c.action; }));
        const std::vector<SAcceptedCertificate> exceptions = Exceptions();
        ASSERT_EQ(exceptions.size(), c.exceptions);
        if (!exceptions.empty()) {
            EXPECT_EQ(exceptions[0].m_ipAddress, "localhost");
        }
        Close();
        if (!c.logsIn) {
            EXPECT_EQ(m_loginClock.Begun(), m_begun + 1) << "no other login";
            EXPECT_TRUE(m_server->Received().empty());
        }
        EXPECT_NE(testing_support::ReadFileText(GetLogFilePath(kServerLogFileName)).find(c.logged),
                  std::string::npos);
    }
    // The trusted server is no longer questioned.
    Seed();
    ASSERT_TRUE(Open());
    OnWindow([](CTestMainWindow &window) { window.Controller().Login(); });
    EXPECT_TRUE(WaitForState("LOGGED_IN"));
}

TEST_F(MainWindowCertificateTest, AQuestionThatCannotBeAskedIsLoggedAndChangesNothing)
{
    m_driver.AnswerModal(CSSlErroInfoDialog::IDD, -1);
    LogInToTheUntrustedServer();
    ASSERT_TRUE(Eventually([&] {
        return testing_support::ReadFileText(GetLogFilePath(kServerLogFileName))
                   .find("Dialog box could not be created!") != std::string::npos;
    }));
    OnWindow([](CTestMainWindow &window) {
        EXPECT_EQ(window.Controller().GetSslExceptionAction(), CApplicationController::kCertificateNotAsked);
        EXPECT_EQ(window.Controller().GetSessionState(), CApplicationController::SP_LOG_IN_ERROR);
    });
    Close();
    EXPECT_EQ(m_loginClock.Begun(), 1) << "no other login";
    EXPECT_TRUE(m_boxes.Shown().empty());
}

// A logout or the shutdown that begins while the question is open ends it as No, the answer of a
// question nobody answers: the shutdown, which waits for the login thread, never waits for a
// person.
TEST_F(MainWindowCertificateTest, ALogoutOrTheShutdownEndsAnOpenQuestionAsNo)
{
    for (const bool shutdown : {false, true}) {
        SCOPED_TRACE(shutdown ? "shutdown" : "logout");
        LogInToTheUntrustedServer();
        const HWND dialog = m_driver.WaitForDialog(CSSlErroInfoDialog::IDD);
        ASSERT_NE(dialog, nullptr);
        std::atomic<bool> closed = false;
        std::thread closer;
        if (shutdown)
            closer = std::thread([&] {
                Close();
                closed = true;
            });
        else
            OnWindow([](CTestMainWindow &window) { window.Controller().Logout(); });
        const bool endedAlone = Eventually([&] { return shutdown ? closed.load() : !IsWindow(dialog); });
        if (!endedAlone)
            m_driver.Click(m_driver.Control(dialog, IDCANCEL)); // somebody answers, so the test can end
        if (closer.joinable())
            closer.join();
        EXPECT_TRUE(endedAlone);
        if (!shutdown) {
            CTickCountingController *controller = &m_window->Controller();
            EXPECT_TRUE(Eventually([&] {
                return controller->GetSslExceptionAction() == CApplicationController::kCertificateRefuse;
            }));
            Close();
        }
        EXPECT_EQ(m_loginClock.Begun(), m_begun + 1) << "no other login";
        EXPECT_NE(testing_support::ReadFileText(GetLogFilePath(kServerLogFileName))
                      .find("MainDialog.OnCertificateError\n\n"),
                  std::string::npos);
    }
}

} // namespace
} // namespace main_window_test
