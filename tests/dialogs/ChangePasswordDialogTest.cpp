// The password change dialog as the user meets it: opened by the login when the password has
// expired or soon will (on the socket reader thread), again after the server refused a change,
// and by the Account page's "Change Password" (on the user-interface thread), against the
// simulator over TLS with the real controller behind the main window.

#include "tests/dialogs/OptionsDialogFixture.h"

#include "dialogs/OptionsChangePasswordPage.h"
#include "dialogs/OptionsGeneralPage.h"

#include "control/SessionModel.h"
#include "core/Folders.h"
#include "core/SecurityManager.h"
#include "platform/ui/Gdi.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace options_test {
namespace change_password_dialog_test {

using testing_support::Eventually;
using Page = COptionsChangePasswordPage;
using PasswordChanges = std::vector<std::pair<std::string, std::string>>;

constexpr const char *kOldPassword = "secret"; // the seeded account's
constexpr const char *kNewPassword = "N3w-Pass-4711";
constexpr const char *kExpired = "This is your first login attempt or your password has expired. You must change "
                                 "your password before proceeding.";
constexpr const char *kRequired = "Password is a required field";
constexpr const char *kMismatch = "Passwords don't match";
constexpr const char *kCriteria = "Password doesnot meet required criteria.";
constexpr const char *kWrongPassword = "Wrong Password for the Username.";

std::string ExpiresIn(const std::string &days)
{
    return "Your Password expires in " + days + " day(s). Do you want to change before proceeding?";
}

class ChangePasswordDialogTest : public OptionsDialogTest {
protected:
    // A simulator whose login information names these days ("" for none), the user's settings
    // with saved credentials and a traffic log, and the window; the login is started.
    void LogIn(const std::string &days, const std::string &userValues = "")
    {
        OpenFor(days, userValues);
        StartLogin();
    }
    void OpenFor(const std::string &days, const std::string &userValues = "")
    {
        testing_telephony::SAccount account;
        account.passwordExpiresDays = days;
        m_server = std::make_unique<testing_telephony::TelephonyServer>(account, m_certs.Issue("localhost"));
        Seed();
        SeedSavedCredentials();
        SeedUser("\"logLevel\"=dword:00000000\n" + userValues);
        ASSERT_TRUE(Open());
    }
    // The controller's password dialog.
    Page &Dialog() { return *m_window->GetOptionsDialog().GetChangePasswordPage(); }
    void StartLogin()
    {
        OnWindow([](CTestMainWindow &window) { window.Controller().StartLoginThread(false); });
    }

    HWND WaitForPasswordDialog() { return m_driver.WaitForDialog(Page::IDD); }
    HWND Item(HWND dialog, int id) { return m_driver.Control(dialog, id); }
    std::string Message(HWND dialog) { return m_driver.Text(Item(dialog, Page::kMessageId)); }
    bool OnReaderThread(HWND dialog)
    {
        return GetWindowThreadProcessId(dialog, nullptr) != GetWindowThreadProcessId(m_hwnd, nullptr);
    }
    // Types into the three fields (an empty text leaves its field empty) and clicks OK.
    void Submit(HWND dialog, const std::string &oldPassword, const std::string &newPassword,
                const std::string &confirm)
    {
        const std::pair<int, const std::string &> fields[] = {
            {Page::kOldPasswordId, oldPassword}, {Page::kNewPasswordId, newPassword}, {Page::kConfirmPasswordId, confirm}};
        for (const auto &[id, text] : fields)
            if (!text.empty())
                ASSERT_TRUE(m_driver.Type(Item(dialog, id), text));
        ASSERT_TRUE(m_driver.Click(Item(dialog, IDOK)));
    }
    // The dialog the login opens shows `message`; the user cancels it.
    void CancelAtLogin(const std::string &message)
    {
        const HWND dialog = WaitForPasswordDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(OnReaderThread(dialog));
        EXPECT_EQ(Message(dialog), message);
        ASSERT_TRUE(m_driver.Click(Item(dialog, IDCANCEL)));
    }
    void ExpectEmptyFields(HWND dialog)
    {
        for (int id : {Page::kOldPasswordId, Page::kNewPasswordId, Page::kConfirmPasswordId})
            EXPECT_EQ(m_driver.Text(Item(dialog, id)), "") << id;
    }

    PasswordChanges Changes() { return m_server->Scenario().PasswordChanges(); }
    std::string StoredPassword() { return CSecurityManager::Decrypt(UserValue("password")); }
    // The services session stands: the password check ended with the user logged in. The session
    // state reaches the window later, as a posted message: wait for it with WaitForState.
    bool WaitForServices()
    {
        return Eventually([&] {
            int state = CSessionModel::keLinkLoggedOut;
            OnWindow([&](CTestMainWindow &window) {
                state = window.Controller().GetSessionController().GetSessionModel().GetZRIState();
            });
            return state == CSessionModel::keLinkUp;
        });
    }

    // No log file of the user holds any of the texts.
    void ExpectNotInLogs(const std::vector<std::string> &texts)
    {
        const std::filesystem::path logs = GetLogFilePathUnchecked("");
        ASSERT_TRUE(std::filesystem::exists(logs));
        for (const auto &entry : std::filesystem::recursive_directory_iterator(logs)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream content;
            content << file.rdbuf();
            for (const std::string &text : texts)
                EXPECT_EQ(content.str().find(text), std::string::npos) << text << " in " << entry.path();
        }
    }
};

TEST_F(ChangePasswordDialogTest, AnExpiredPasswordIsChangedAtLoginAndTheNewOneLogsInAgain)
{
    LogIn("-1");
    const HWND dialog = WaitForPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(OnReaderThread(dialog));
    EXPECT_EQ(m_driver.Text(dialog), "Password Change ");
    EXPECT_EQ(Message(dialog), kExpired);
    ExpectEmptyFields(dialog);
    SPaintRecord paint;
    EXPECT_TRUE(Eventually([&] { return m_driver.LastPaint(Item(dialog, Page::kMessageId), paint); }));
    EXPECT_EQ(paint.state.textColour, RGB(255, 0, 0));

    ASSERT_TRUE(m_driver.Type(Item(dialog, Page::kNewPasswordId), kNewPassword));
    EXPECT_EQ(m_driver.ShownText(Item(dialog, Page::kNewPasswordId)), std::string(13, '*'));
    ASSERT_NO_FATAL_FAILURE(Submit(dialog, kOldPassword, "", kNewPassword));
    ASSERT_TRUE(Eventually([&] { return Changes() == PasswordChanges{{kOldPassword, kNewPassword}}; }));
    ASSERT_TRUE(WaitForServices());
    EXPECT_TRUE(WaitForState("LOGGED_IN"));
    // The server's answer comes after the dialog has closed: the reader thread then puts the new
    // password into the controller's options and the main window applies them, storing them and
    // updating the encrypted copy the next login reads (after the registry, so waiting for the
    // registry alone lets that login find the old password).
    ASSERT_TRUE(Eventually([&] { return Applied() == 1; }));
    EXPECT_EQ(StoredPassword(), kNewPassword);
    EXPECT_EQ(Working().GetAccountsConfig().GetPassword(), kNewPassword);
    EXPECT_EQ(CSecurityManager::Decrypt(Working().GetAccountsConfig().GetStoredPassword()), kNewPassword);
    EXPECT_NE(UserValue("password"), kNewPassword);

    // The server no longer asks for a change; the new password logs in.
    m_server->Scenario().SetPasswordExpiresDays("");
    OnWindow([](CTestMainWindow &window) { window.Controller().Logout(); });
    ASSERT_TRUE(m_server->WaitForReceived("unRegister"));
    ASSERT_TRUE(WaitForState("NOT_LOGGED_IN"));
    StartLogin();
    ASSERT_TRUE(WaitForServices());
    EXPECT_TRUE(WaitForState("LOGGED_IN"));
    EXPECT_TRUE(m_server->Scenario().IsLoggedIn());
    EXPECT_EQ(Changes().size(), 1u);
    Close();
    ExpectNotInLogs({kOldPassword, kNewPassword});
}

TEST_F(ChangePasswordDialogTest, WithinTheWarningTheLoginAsksAndACancelKeepsTheSession)
{
    LogIn("1", "\"numberofdaystodisplaypswdchangedlgbeforeexpiry\"=dword:00000001\n");
    ASSERT_NO_FATAL_FAILURE(CancelAtLogin(ExpiresIn("1")));
    EXPECT_TRUE(WaitForServices());
    EXPECT_TRUE(WaitForState("LOGGED_IN"));
    EXPECT_TRUE(Changes().empty());
}

TEST_F(ChangePasswordDialogTest, AnExpiredPasswordLeftUnchangedLogsOut)
{
    LogIn("-1");
    ASSERT_NO_FATAL_FAILURE(CancelAtLogin(kExpired));
    EXPECT_TRUE(m_server->WaitForReceived("unRegister"));
    EXPECT_TRUE(WaitForState("NOT_LOGGED_IN"));
    EXPECT_TRUE(Changes().empty());
}

TEST_F(ChangePasswordDialogTest, BeyondTheWarningOrWithoutAnExpiryTheLoginAsksNothing)
{
    const struct {
        const char *days;
        int warningDays;
    } cases[] = {{"5", 4}, {"2147483647", 2147483647}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.days);
        LogIn(c.days, "\"numberofdaystodisplaypswdchangedlgbeforeexpiry\"=dword:" + Hex(c.warningDays) + "\n");
        // The check ends before the services session stands: a dialog would be open by now.
        ASSERT_TRUE(WaitForServices());
        EXPECT_EQ(m_driver.WaitForDialog(Page::IDD, 0), nullptr);
        Close();
    }
}

TEST_F(ChangePasswordDialogTest, ARefusalByThePasswordRulesOpensTheDialogAgainAndACancelForgetsIt)
{
    LogIn("1");
    m_server->Scenario().FailNext("PasswordModifyRequest", "[Error 4813] At least 8 characters; - one digit");
    HWND dialog = WaitForPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NO_FATAL_FAILURE(Submit(dialog, kOldPassword, kNewPassword, kNewPassword));
    dialog = WaitForPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(OnReaderThread(dialog));
    EXPECT_EQ(Message(dialog), kCriteria);
    ExpectEmptyFields(dialog);

    // The session stays; the Account page's next run shows only the expiry.
    ASSERT_TRUE(m_driver.Click(Item(dialog, IDCANCEL)));
    ASSERT_TRUE(WaitForServices());
    ShowOptions();
    ASSERT_TRUE(SelectNode("Account"));
    ASSERT_TRUE(Click(COptionsAccountPage::kChangePasswordId));
    dialog = WaitForPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(OnReaderThread(dialog));
    EXPECT_EQ(Message(dialog), ExpiresIn("1"));
    ASSERT_TRUE(m_driver.Click(Item(dialog, IDCANCEL)));
    EXPECT_EQ(Changes(), (PasswordChanges{{kOldPassword, kNewPassword}}));
    EXPECT_EQ(StoredPassword(), kOldPassword);
    Close();
    ExpectNotInLogs({kOldPassword, kNewPassword});
}

TEST_F(ChangePasswordDialogTest, AWrongOldPasswordShowsTheServersTextOnlyWithLanguageSync)
{
    const struct {
        bool langSync;
        std::string message;
    } cases[] = {
        // The client keeps the server's text without its "[Error N]".
        {true, " The old password is not right"},
        {false, kWrongPassword},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.langSync);
        LogIn("-1", std::string("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n\"langSync\"=dword:") +
                        (c.langSync ? "00000001" : "00000000") + "\n");
        m_server->Scenario().FailNext("PasswordModifyRequest", "[Error 4051] The old password is not right");
        HWND dialog = WaitForPasswordDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NO_FATAL_FAILURE(Submit(dialog, "Secret", kNewPassword, kNewPassword));
        dialog = WaitForPasswordDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(Message(dialog), c.message);
        ASSERT_TRUE(m_driver.Click(Item(dialog, IDCANCEL)));
        EXPECT_TRUE(m_server->WaitForReceived("unRegister"));
        Close();
    }
}

TEST_F(ChangePasswordDialogTest, InputErrorsAreToldLocallyAndTheDialogRunsAgainWithEmptyFields)
{
    const struct {
        const char *oldPassword;
        const char *newPassword;
        const char *confirm;
        const char *box;
    } cases[] = {
        {"", kNewPassword, kNewPassword, kRequired},
        {kOldPassword, "", kNewPassword, kRequired},
        {kOldPassword, kNewPassword, "", kMismatch},
        {kOldPassword, kNewPassword, "n3w-pass-4711", kMismatch},
    };
    LogIn("1");
    HWND dialog = WaitForPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.oldPassword << "/" << c.newPassword << "/" << c.confirm);
        const std::size_t boxes = m_boxes.Shown().size();
        ASSERT_NO_FATAL_FAILURE(Submit(dialog, c.oldPassword, c.newPassword, c.confirm));
        ASSERT_EQ(m_boxes.Shown().size(), boxes + 1);
        const SMessageBoxRequest box = m_boxes.Shown().back();
        EXPECT_EQ(box.text, c.box);
        EXPECT_EQ(box.caption, "CalVora Vistrel - Enterprise");
        EXPECT_EQ(box.type, UINT(MB_OK | MB_ICONWARNING | MB_TOPMOST));
        const HWND again = WaitForPasswordDialog();
        ASSERT_NE(again, nullptr);
        EXPECT_NE(again, dialog);
        dialog = again;
        ExpectEmptyFields(dialog);
        EXPECT_EQ(Message(dialog), ExpiresIn("1"));
    }
    ASSERT_TRUE(m_driver.Click(Item(dialog, IDCANCEL)));
    ASSERT_TRUE(WaitForState("LOGGED_IN"));
    ASSERT_TRUE(WaitForServices());
    EXPECT_TRUE(Changes().empty());
}

TEST_F(ChangePasswordDialogTest, TheAccountPagesRunIsRaisedNotRepeatedByTheLoginAndClosedByALogout)
{
    LogIn("");
    ASSERT_TRUE(WaitForState("LOGGED_IN"));
    ShowOptions();
    ASSERT_TRUE(SelectNode("Account"));
    ASSERT_TRUE(Click(COptionsAccountPage::kChangePasswordId));
    const HWND dialog = WaitForPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(OnReaderThread(dialog));
    EXPECT_EQ(Message(dialog), "");
    EXPECT_FALSE(m_driver.Topmost(dialog));

    // The server tells the reader thread that the password has expired: it finds the dialog open
    // and only raises it.
    ASSERT_TRUE(m_server->Push(m_server->Scenario().ZRIDocument(
        "UserGetLoginInfoResponse", "", "<userId>alice@example.com</userId><passwordExpiresDays>-1</passwordExpiresDays>")));
    ASSERT_TRUE(Eventually([&] { return m_driver.Topmost(dialog); }));
    EXPECT_TRUE(WaitForState("LOGGED_IN"));

    OnWindow([](CTestMainWindow &window) { window.Controller().Logout(); });
    EXPECT_TRUE(Eventually([&] { return !IsWindow(dialog); }));
    EXPECT_TRUE(m_server->WaitForReceived("unRegister"));
    EXPECT_EQ(m_driver.WaitForDialog(Page::IDD, 0), nullptr);
    EXPECT_TRUE(Changes().empty());
}

TEST_F(ChangePasswordDialogTest, AChangeWhileTheOptionsAreOpenSurvivesTheirOk)
{
    LogIn("");
    ASSERT_TRUE(WaitForState("LOGGED_IN"));
    ShowOptions();
    ASSERT_TRUE(Click(COptionsGeneralPage::kHideNotificationsId)); // a dirty page
    ASSERT_TRUE(SelectNode("Account"));
    ASSERT_TRUE(Click(COptionsAccountPage::kChangePasswordId));
    const HWND dialog = WaitForPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_NO_FATAL_FAILURE(Submit(dialog, kOldPassword, kNewPassword, kNewPassword));
    // Applied once, by the reader thread.
    ASSERT_TRUE(Eventually([&] { return Applied() == 1; }));
    EXPECT_EQ(StoredPassword(), kNewPassword);

    ASSERT_TRUE(Click(IDOK));
    EXPECT_EQ(Applied(), 2);
    EXPECT_EQ(StoredPassword(), kNewPassword);
    EXPECT_EQ(Working().GetAccountsConfig().GetPassword(), kNewPassword);
    EXPECT_FALSE(Working().GetGeneralConfig().GetUseToast());
}

// A logout's close that comes after a run was claimed but before its window exists is kept: the
// run ends as soon as its window is made, and nobody has to answer it.
TEST_F(ChangePasswordDialogTest, ALogoutBetweenARunsClaimAndItsWindowEndsTheRunOnceTheWindowExists)
{
    OpenFor("-1");
    std::atomic<bool> loggedOut = false;
    Dialog().SetRunHook([&](Page::ERunStage stage) {
        if (stage == Page::ERunStage::Claimed && !loggedOut.exchange(true))
            OnWindow([](CTestMainWindow &window) { window.Controller().Logout(); });
    });
    StartLogin();
    ASSERT_TRUE(Eventually([&] { return loggedOut.load(); }));
    EXPECT_TRUE(m_server->WaitForReceived("unRegister"));
    EXPECT_TRUE(WaitForState("NOT_LOGGED_IN"));
    EXPECT_TRUE(Eventually([&] { return !Dialog().HasWindow() && m_driver.WaitForDialog(Page::IDD, 0) == nullptr; }));
    EXPECT_TRUE(Changes().empty());
    Dialog().SetRunHook(nullptr);
}

// A second caller while a run is claimed but its window not made yet waits for the window and
// raises it, as it does an open one; it never raises nothing and goes on as if it had.
TEST_F(ChangePasswordDialogTest, ASecondCallerBeforeTheRunsWindowExistsWaitsForItAndRaisesIt)
{
    OpenFor("1");
    HANDLE waiting = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::atomic<bool> started = false;
    std::atomic<bool> secondWaited = false;
    std::atomic<INT_PTR> secondResult = 0;
    std::thread second;
    Dialog().SetRunHook([&](Page::ERunStage stage) {
        if (stage == Page::ERunStage::SecondCallerWaits) {
            SetEvent(waiting);
        } else if (!started.exchange(true)) {
            // On the login's thread, its run claimed: another caller comes now.
            second = std::thread([&] { secondResult = Dialog().DoModal(); });
            secondWaited = WaitForSingleObject(waiting, 10000) == WAIT_OBJECT_0;
        }
    });
    StartLogin();
    const HWND dialog = WaitForPasswordDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(Eventually([&] { return started.load(); }));
    if (second.joinable())
        second.join();
    EXPECT_TRUE(secondWaited);
    EXPECT_EQ(secondResult.load(), Page::kSent);
    EXPECT_TRUE(m_driver.Topmost(dialog));
    ASSERT_TRUE(m_driver.Click(Item(dialog, IDCANCEL)));
    EXPECT_TRUE(WaitForServices());
    Dialog().SetRunHook(nullptr);
    CloseHandle(waiting);
}

} // namespace change_password_dialog_test
} // namespace options_test
