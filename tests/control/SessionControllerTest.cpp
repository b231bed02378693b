// The session controller against the telephony server simulator over TLS: the KTP registration
// and ZRI login with the server's digest checks, every way the server refuses or ends a session,
// a lost connection, and the password-expiry check with a scripted dialog.

#include "testing/application/ScriptedChangePasswordPage.h"
#include "tests/control/SessionFixture.h"

#include "testing/support/Deadline.h"

#include "connection/XmlTrafficLog.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace control_tests;
using testing_application::CScriptedChangePasswordPage;
using testing_telephony::SAccount;
using testing_telephony::TelephonyScenario;

namespace {

// Runs the session controller with real socket, KTP and ZRI managers against a telephony server
// simulator, and judges each step by the session model events a recorder has gathered. Most tests
// follow one path: connect, register over KTP, log in over ZRI, then let one side refuse or end
// the session. Results arrive on another thread, so a test waits for the expected event before it
// reads the list, and clears the list before the step it wants to judge. The last two tests need
// no server: they call the dialog loop and the model directly.
constexpr int kKTP = CSessionModel::kKTPStateChanged;
// The fixture writes these two update types as plain 0 (WaitForKTP) and 1 (LogIn), so its waits
// match only while the model keeps those values.
constexpr int kZRI = CSessionModel::kZRIStateChanged;
constexpr int kUp = CSessionModel::keLinkUp;
constexpr int kFailed = CSessionModel::keLinkFailed;
constexpr int kLoggedOut = CSessionModel::keLinkLoggedOut;

// The reason goes into the XML attribute unescaped, so it must hold no quote or markup characters.
std::string UnRegisterDocument(const std::string &reason)
{
    return TelephonyScenario::KTPDocument("17.0", "unRegister",
                                          "<user userUid=\"uid-4711\" userLogoutReason=\"" + reason + "\"/>");
}

} // namespace

TEST_F(SessionTest, RegistersThenLogsInToServicesWithTheLanguageNormalised)
{
    // Only the Spanish locale with a region changes: es_MX becomes es_ES, while a bare es and
    // pt_BR pass through as they are.
    const struct {
        const char *serverLocale;
        const char *language;
    } cases[] = {{"es_MX", "es_ES"}, {"es", "es"}, {"pt_BR", "pt_BR"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.serverLocale);
        SAccount account;
        account.locale = c.serverLocale;
        // The simulator takes its account when it is constructed, so each locale needs a new
        // server and a new connection.
        Reconnect(account);
        Register();
        EXPECT_TRUE(m_server->Scenario().IsRegistered());
        // Register clears the recorder first, so this is the whole KTP history of one
        // registration: state 1, then up, neither of them repeated.
        EXPECT_EQ(m_events.Events(kKTP),
                  (std::vector<SSessionEvent>{{kKTP, 1, 0, "", ""}, {kKTP, kUp, 0, "", ""}}));

        ASSERT_TRUE(m_controller.LoginToServices());
        ASSERT_TRUE(m_events.WaitFor({kZRI, kUp, 0, c.language, ""}));
        EXPECT_TRUE(m_server->Scenario().IsLoggedIn());
        EXPECT_EQ(m_controller.GetSessionModel().GetLanguageCode(), c.language);
        // Logged in already: a second ZRI login is refused.
        EXPECT_FALSE(m_controller.LoginToServices());
    }
    // Only digests travelled: the password itself never reached the server.
    for (const std::string &document : m_server->Received())
        EXPECT_EQ(document.find(m_account.password), std::string::npos) << document;
}

TEST_F(SessionTest, AfterALoginWithTheTrafficLogOnNoFileHoldsTheSessionKeyThePasswordOrItsDigests)
{
    // Both switches are on before the connection opens, so the documents that carry the key and
    // the digests pass through the log.
    SetXmlTrafficLogOptions(true, 1 << 20);
    m_socket.EnableTrafficLog(true);
    Connect();
    LogIn();
    m_socket.Close();
    SetXmlTrafficLogOptions(false, 0);

    // The secrets as they travelled: the password, the key and both digests.
    std::vector<std::string> secrets{m_account.password, m_controller.GetSessionModel().GetSessionKey()};
    // Cuts the digests out of the received documents. In "<signedPassword>ab12</signedPassword>"
    // the tag starts at 0 and the name has 14 characters; the 2 added for the angle brackets give
    // from = 16, the next '<' is at 20, and the 4 characters between are kept.
    for (const std::string &text : m_server->Received()) {
        for (const std::string element : {"securePassword", "signedPassword"}) {
            const std::size_t start = text.find("<" + element + ">");
            if (start != std::string::npos) {
                const std::size_t from = start + element.size() + 2;
                secrets.push_back(text.substr(from, text.find('<', from) - from));
            }
        }
    }
    // Password, key and two digests make four. If a digest were missing from the documents or
    // found twice, the test would stop here and not search for the wrong set.
    ASSERT_EQ(secrets.size(), 4u);
    // An empty string is found in any text and a very short one turns up by chance, so either
    // would make the search below meaningless.
    for (const std::string &secret : secrets)
        ASSERT_GE(secret.size(), 4u) << "too short to search for";

    const std::string trafficLog = testing_support::ReadFileText(GetLogFilePath(kXmlTrafficLogFileName));
    // The masked key proves that the registration's traffic was logged; without this, an empty log
    // would pass the search too.
    EXPECT_NE(trafficLog.find("<sessionKey key=\"********\"/>"), std::string::npos) << trafficLog;
    int files = 0;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(StateRootPath())) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string text = testing_support::ReadFileText(entry.path().string());
        for (const std::string &secret : secrets)
            EXPECT_EQ(text.find(secret), std::string::npos) << entry.path() << " holds " << secret;
    }
    // A walk that found no files would pass without having searched anything, so a minimum is
    // required.
    EXPECT_GE(files, 4); // the log, the traffic log, the received files, the registry
}

TEST_F(SessionTest, WithoutManagersBoundTheRegistrationFailsAtOnceAndDocumentsStillArrive)
{
    Connect(/*bind=*/false);
    // Login succeeds because it only starts the attempt. The failure comes as an event, after the
    // server's version has arrived and no KTP manager is there to register with.
    ASSERT_TRUE(m_controller.Login(m_account.user, m_account.password));
    ASSERT_TRUE(m_events.WaitForKTP(kFailed, -1));
    EXPECT_EQ(m_controller.GetSessionModel().GetServerVersion(), "17.0");
    EXPECT_FALSE(m_server->Scenario().IsRegistered());

    // The reader thread was not held: the next document is handled.
    ASSERT_TRUE(m_server->Push(UnRegisterDocument("ClientLogout")));
    EXPECT_TRUE(m_events.WaitForKTP(kLoggedOut, 0));
}

TEST_F(SessionTest, EachRefusalOfTheLoginGivesItsReason)
{
    // The simulator itself rejects the first two cases, by user and by digest; the others are
    // scripted through the two refusal columns.
    const struct {
        const char *name;
        const char *user;
        const char *password;
        const char *refusal;      // the registration's failure cause; "" accepts
        const char *loginFailure; // the ZRI login's error summary; "" accepts
        int reason;
    } cases[] = {
        {"unknown user", "bob@example.com", "secret", "", "", 1},
        {"wrong password", "alice@example.com", "wrong", "", "", 1},
        {"unsupported version", "alice@example.com", "secret", "UnsupportedVersion", "", 6},
        {"call control not allowed", "alice@example.com", "secret", "UnauthorizedClientCallControl", "", 3},
        {"account disabled", "alice@example.com", "secret", "", "[Error 5202] Account is disabled.", 0},
    };
    Connect();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_controller.Logout();
        // Without clearing, a wait could be met by an event of an earlier case: the first two both
        // end in failed with reason 1.
        m_events.Clear();
        m_server->Scenario().RefuseRegistration(c.refusal);
        ASSERT_TRUE(m_controller.Login(c.user, c.password));
        // A refused ZRI login shows up on the KTP link: the registration is up first, then the
        // refusal turns it to failed with reason 0. The refusal is scripted before LoginToServices
        // so that it meets that request.
        if (*c.loginFailure != '\0') {
            ASSERT_TRUE(m_events.WaitForKTP(kUp, 0));
            m_server->Scenario().FailNext("LoginRequest14sp4", c.loginFailure);
            ASSERT_TRUE(m_controller.LoginToServices());
        }
        ASSERT_TRUE(m_events.WaitForKTP(kFailed, c.reason));
        // The failure must also be the last KTP event, not one that a further state change has
        // followed.
        EXPECT_EQ(m_events.Events(kKTP).back(), (SSessionEvent{kKTP, kFailed, c.reason, "", ""}));
    }
}

TEST_F(SessionTest, TheServerEndingTheRegistrationLogsOutOfBothProtocols)
{
    // ClientLogout alone counts as an ordinary logout. The forced logouts are failures with a
    // reason of their own, and a word the controller does not know gives -1.
    const struct {
        const char *reason;
        int state;
        int stateReason;
    } cases[] = {
        {"ForceLogoutR", kFailed, 9}, {"ClientLogout", kLoggedOut, 0}, {"ForceLogoutD", kFailed, 7},
        {"ForceLogoutL", kFailed, 4}, {"ForceLogoutU", kFailed, 3},    {"SomethingNew", kFailed, -1},
    };
    Connect();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.reason);
        // Each push ends both protocols but leaves the connection open, so the next case logs in
        // again over the same socket.
        LogIn();
        m_events.Clear();
        ASSERT_TRUE(m_server->Push(UnRegisterDocument(c.reason)));
        ASSERT_TRUE(m_events.WaitForKTP(c.state, c.stateReason));
        // ZRI goes first and is logged out, not failed, even where KTP fails. As the KTP event
        // comes last, having waited for it means that the ZRI event is in the list too.
        EXPECT_EQ(m_events.Events(), (std::vector<SSessionEvent>{{kZRI, kLoggedOut, 0, "", ""},
                                                                 {kKTP, c.state, c.stateReason, "", ""}}));
    }
    EXPECT_NE(Log().find("User logged out because of : ForceLogoutR"), std::string::npos);
}

TEST_F(SessionTest, ALostConnectionFailsALiveSessionOnceAndNothingAfterALogout)
{
    Connect();
    LogIn();
    m_events.Clear();
    m_server->DropConnections();
    // Waiting for the shutdown itself, not for one of the events, lets the full list be compared,
    // so a failure reported twice would show.
    ASSERT_TRUE(m_shutdown.Wait());
    EXPECT_EQ(m_events.Events(),
              (std::vector<SSessionEvent>{{kZRI, kFailed, 0, "", ""}, {kKTP, kFailed, 4, "", ""}}));

    // A server that closes right after our logout is no failure.
    Reconnect(SAccount{});
    LogIn();
    m_controller.LogoutAll();
    // The drop must come after the server has received the logout; otherwise this could be a
    // connection lost in the middle of a session. The logout's own events are then cleared, so
    // that the list holds only what the drop causes.
    ASSERT_TRUE(m_server->WaitForReceived("unRegister"));
    m_events.Clear();
    m_server->DropConnections();
    ASSERT_TRUE(m_shutdown.Wait());
    EXPECT_TRUE(m_events.Events().empty());
    EXPECT_EQ(m_controller.GetSessionModel().GetKTPState(), kLoggedOut);
}

TEST_F(SessionTest, ThePasswordCheckOpensTheDialogOnlyWhenTheServerSaysSo)
{
    using Step = CScriptedChangePasswordPage::SStep;
    // The warning begins between 2 days and 1: at 2 no dialog opens, at 1 it does. Cancelling
    // keeps a password that is still valid logged in but ends the session of an expired one (-1).
    // An input error runs the dialog once more.
    const struct {
        const char *name;
        const char *days; // passwordExpiresDays; "" none
        std::vector<Step> steps;
        int runs;
        bool loggedIn; // else logged out of both protocols
    } cases[] = {
        {"never expires", "2147483647", {}, 0, true},
        {"no expiry named", "", {}, 0, true},
        {"beyond the warning", "2", {}, 0, true},
        {"within the warning, cancelled", "1", {{IChangePasswordPage::kCancelled, ""}}, 1, true},
        {"expired, cancelled", "-1", {{IChangePasswordPage::kCancelled, ""}}, 1, false},
        {"expired, input error, cancelled",
         "-1",
         {{IChangePasswordPage::kInputError, ""}, {IChangePasswordPage::kCancelled, ""}},
         2,
         false},
    };
    // One page serves all the cases while the expected runs are counted per case, so Script has to
    // start the count afresh.
    CScriptedChangePasswordPage page(m_zri, m_socket, m_account.user, m_account.password);
    m_controller.SetChangePasswordPage(&page);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SAccount account;
        account.passwordExpiresDays = c.days;
        Reconnect(account);
        // Scripted after the old session has ended and before the new login, because the password
        // check runs the page on the session's reader thread.
        page.Script(c.steps);
        Register();
        ASSERT_TRUE(m_controller.LoginToServices());
        if (c.loggedIn) {
            ASSERT_TRUE(m_events.WaitFor({kZRI, kUp, 0, "en_US", ""}));
        } else {
            ASSERT_TRUE(m_events.WaitForKTP(kLoggedOut, 0));
            EXPECT_TRUE(m_server->WaitForReceived("LogoutRequest"));
            EXPECT_TRUE(m_server->WaitForReceived("unRegister"));
            // The logout is the only ZRI event: with an expired password the services are not
            // reported up before the dialog has been answered.
            EXPECT_TRUE(m_events.Events(kZRI) == (std::vector<SSessionEvent>{{kZRI, kLoggedOut, 0, "", ""}}));
        }
        EXPECT_EQ(page.Runs(), c.runs);
        // A missing expiry is expected as kNeverExpires; any other text is compared as the number
        // it spells.
        EXPECT_EQ(page.GetDaysToExpiry(), *c.days ? std::stoi(c.days) : IChangePasswordPage::kNeverExpires);
    }
}

TEST_F(SessionTest, ARefusedPasswordChangeRunsTheDialogAgainUntilTheServerAccepts)
{
    SAccount account;
    account.passwordExpiresDays = "-1";
    Connect(account);
    CScriptedChangePasswordPage page(m_zri, m_socket, account.user, account.password);
    page.Script({{IChangePasswordPage::kSent, "short"}, {IChangePasswordPage::kSent, "Longer-4711"}});
    m_controller.SetChangePasswordPage(&page);
    // Only the next change request fails, so "short" is refused and "Longer-4711" goes through.
    m_server->Scenario().FailNext("PasswordModifyRequest", "[Error 4813] Password does not meet the rules.");
    Register();
    ASSERT_TRUE(m_controller.LoginToServices());

    ASSERT_TRUE(testing_support::Eventually([&] { return page.Changes() == 1; }));
    EXPECT_EQ(page.Runs(), 2);
    // The page gets the code and the text without the brackets and the word Error: "[Error 4813]
    // Password..." becomes "4813 Password...".
    EXPECT_EQ(page.Errors(), (std::vector<std::string>{"4813 Password does not meet the rules."}));
    // Logged in after each run that sent a change and after the accepted change: the last login
    // may still be on its way when the accepted change is counted.
    ASSERT_TRUE(m_events.WaitForCount(kZRI, 3));
    // The wait is satisfied by three or more events; this check rules out a fourth that has
    // already come.
    EXPECT_EQ(m_events.Events(kZRI).size(), 3u);
    EXPECT_EQ(m_controller.GetSessionModel().GetKTPState(), kUp);
}

TEST_F(SessionTest, ALogoutWhileTheWarningDialogIsOpenLeavesTheServicesClosedForTheNextLogin)
{
    SAccount account;
    account.passwordExpiresDays = "1";
    Connect(account);
    CScriptedChangePasswordPage page(m_zri, m_socket, account.user, account.password);
    m_controller.SetChangePasswordPage(&page);
    // Holding the run open keeps the check waiting inside the dialog, so the logout is certain to
    // arrive while it is showing.
    page.HoldNextRunOpen();
    Register();
    ASSERT_TRUE(m_controller.LoginToServices());
    // LoginToServices returns before the dialog opens on the other thread, hence the wait.
    ASSERT_TRUE(testing_support::Eventually([&] { return page.IsOpen(); }));

    // The logout closes the dialog as cancelled, which would keep a password that has not
    // expired yet logged in; but the session is gone.
    m_controller.LogoutAll();
    EXPECT_TRUE(m_server->WaitForReceived("unRegister"));
    // With no expiry the next login opens no dialog, so LogIn can run to its end.
    account.passwordExpiresDays = "";
    Reconnect(account); // the reader thread, and with it the check, has ended
    // Had the check gone on to report the services up after the cancel, the state would be wrong
    // here and the next LoginToServices would be refused as already logged in.
    EXPECT_EQ(m_controller.GetSessionModel().GetZRIState(), CSessionModel::keLinkLoggedOut);
    // LogoutAll has run twice by now, once directly and once in Reconnect, yet the window was
    // closed only once.
    EXPECT_EQ(page.Closes(), 1);
    LogIn();
    EXPECT_TRUE(m_server->Scenario().IsLoggedIn());
}

TEST(SessionControllerDialogTest, TheDialogRunsAgainAfterAnInputErrorAndAnOpenWindowIsOnlyRaised)
{
    using Step = CScriptedChangePasswordPage::SStep;
    constexpr int kSent = IChangePasswordPage::kSent;
    constexpr int kCancelled = IChangePasswordPage::kCancelled;
    constexpr int kInputError = IChangePasswordPage::kInputError;
    // An input error repeats the dialog, sending ends it with true and cancelling with false. A
    // window that is already open gives true with no run at all.
    const struct {
        std::vector<Step> steps;
        bool hasWindow;
        int runs;
        bool ok;
    } cases[] = {
        {{{kSent, ""}}, false, 1, true},
        {{{kCancelled, ""}}, false, 1, false},
        {{{kInputError, ""}, {kInputError, ""}, {kSent, ""}}, false, 3, true},
        {{{kInputError, ""}, {kCancelled, ""}}, false, 2, false},
        {{}, true, 0, true},
    };
    // Neither manager is connected here; they only serve to construct the page.
    CZRIManager zri;
    CSocketManager socket;
    for (const auto &c : cases) {
        // A new controller for each case, so that the check without a page really starts with none
        // set.
        CSessionController controller;
        EXPECT_FALSE(controller.ShowChangePasswordDialog()) << "no page";
        CScriptedChangePasswordPage page(zri, socket, "alice", "secret");
        page.Script(c.steps);
        page.hasWindow = c.hasWindow;
        controller.SetChangePasswordPage(&page);
        EXPECT_EQ(controller.ShowChangePasswordDialog(), c.ok);
        EXPECT_EQ(page.Runs(), c.runs);
        EXPECT_EQ(page.broughtToTop, c.hasWindow ? 1 : 0);
        // The application's logout closes an open window, logged in or not.
        controller.LogoutAll();
        EXPECT_EQ(page.closes, c.hasWindow ? 1 : 0);
    }
}

TEST(SessionModelTest, TheSameKTPStateIsReportedOnceWhateverTheReason)
{
    CSessionModel model;
    CSessionRecorder recorder;
    model.Attach(&recorder);
    // The second call repeats state and reason, the third changes only the reason; neither is
    // reported, so the observer keeps seeing reason 1.
    model.SetKTPState(kFailed, 1);
    model.SetKTPState(kFailed, 1);
    model.SetKTPState(kFailed, 2);
    EXPECT_EQ(recorder.Events(), (std::vector<SSessionEvent>{{kKTP, kFailed, 1, "", ""}}));
    // ZRI states and versions are always reported.
    model.SetZRIState(kLoggedOut);
    model.SetZRIState(kLoggedOut);
    model.SetServerVersion("17.0");
    // One KTP event, two equal ZRI events and one version event make four.
    EXPECT_EQ(recorder.Events().size(), 4u);
    EXPECT_EQ(recorder.Events().back(),
              (SSessionEvent{CSessionModel::kServerVersionChanged, 0, 0, "", "17.0"}));
}
