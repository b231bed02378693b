// The pages of the options dialog through the dialog as the main window opens it: validation of
// the connection, the lock while logged in, the language list and the proxy fields.

#include "tests/dialogs/OptionsDialogFixture.h"

#include "dialogs/OptionsGeneralPage.h"
#include "dialogs/OptionsUpdatePage.h"

#include "core/Utils.h"
#include "dialogs/OptionsOLIntegration.h"
#include "platform/registry/Hives.h"
#include "platform/registry/RegistryFaults.h"
#include "testing/support/HeldHive.h"

#include <functional>
#include <memory>

namespace options_test {
namespace options_pages_test {

using testing_support::Eventually;
using Connection = COptionsConnectionPage;
using Account = COptionsAccountPage;
using General = COptionsGeneralPage;
using Update = COptionsUpdatePage;

// Gives the machine hive a custom language named Klingon with the extension tlh. The tests pick it
// by that name and then look for the same values under the user's key.
constexpr const char *kMachineSeed = "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings]\n"
                                     "\"retainUserSettings\"=dword:00000000\n"
                                     "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                                     "\"langExt\"=\"custom\"\n\"langCustomExt\"=\"tlh\"\n"
                                     "\"langCustomDisplayName\"=\"Klingon\"\n";

// Puts a text into a field as a paste would, past what the field lets a user type.
void Paste(CUiDriver &driver, HWND field, const std::string &text)
{
    driver.OnWindowThread(field, [&] {
        ::SetWindowText(field, text.c_str());
        return LRESULT(0);
    });
}

// All cases run in one open dialog, each on top of what the last one left. The counts of boxes and
// applies are therefore taken just before the click and compared as differences.
TEST_F(OptionsDialogTest, TheConnectionIsCheckedOnApply)
{
    // The ports probe both ends of the range: 1024 and 65535 pass, 80 and 65536 are refused.
    // "2208x" passes because it is cut to 2208 before the check, and "local host " loses its
    // blanks.
    const struct {
        bool required;
        const char *host;
        const char *port;
        const char *message; // "" when it passes
        const char *shownPort;
    } cases[] = {
        {false, "localhost", "80", "The port number must be between 1024 and 65535.", "80"},
        {false, "localhost", "2208x", "", "2208"},
        {false, "localhost", "65536", "The port number must be between 1024 and 65535.", "65536"},
        {false, "local host ", "1024", "", "1024"},
        {false, "", "65535", "", "65535"},
        {false, "", "", "The port number must be between 1024 and 65535.", ""},
        {true, "", "2208", "You must provide valid server details.", "2208"},
    };
    Seed();
    SeedSavedCredentials();
    SeedLanguage("en_US"); // as installed: leaving the General page then changes no language
    OpenOptions();
    ASSERT_TRUE(SelectNode("Connection"));
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.host << ":" << c.port << (c.required ? " required" : ""));
        m_window->SetCredentialsRequired(c.required);
        Paste(m_driver, Control(Connection::kHostId), c.host);
        Paste(m_driver, Control(Connection::kPortId), c.port);
        const std::size_t boxes = m_boxes.Shown().size();
        const int applied = Applied();
        ASSERT_TRUE(Click(COptionsDialog::kApplyId));
        if (*c.message == '\0') {
            // The text after << is evaluated only when the check fails, which means that one more
            // box was shown, so back() has an entry to read.
            EXPECT_EQ(m_boxes.Shown().size(), boxes) << m_boxes.Shown().back().text;
            EXPECT_EQ(Applied(), applied + 1);
            // For a case that passes, shownPort is also the stored value: "2208x" must reach the
            // registry as 2208.
            EXPECT_EQ(UserValue("secureHostPort"), c.shownPort);
        } else {
            ASSERT_EQ(m_boxes.Shown().size(), boxes + 1);
            EXPECT_EQ(m_boxes.Shown().back().text, c.message);
            EXPECT_EQ(Applied(), applied);
            // The focus goes to the field at fault. That is the host only when it is blank while
            // credentials are required; a blank host that is not required leaves the port as the
            // one to correct.
            EXPECT_EQ(m_driver.FocusOf(Dialog()), Control(*c.host == '\0' && c.required ? Connection::kHostId
                                                                                         : Connection::kPortId));
        }
        // Checked after refused cases too: the fields show the tidied text whether or not the
        // apply went through, and a refused port such as 80 stays there to be corrected.
        EXPECT_EQ(Text(Connection::kPortId), c.shownPort);
        EXPECT_EQ(Text(Connection::kHostId), RemoveSpaces(c.host));
    }
}

// Two ports are stored, 2209 as hostPort and the test server's as secureHostPort, while the page
// has a single port field. The box decides which of them that field shows and which one an apply
// overwrites.
TEST_F(OptionsDialogTest, TheSecureBoxChoosesWhichStoredPortIsShownAndSaved)
{
    Seed();
    SeedUser("\"hostPort\"=\"2209\"\n");
    OpenOptions();
    const std::string securePort = std::to_string(m_server->SecurePort());
    ASSERT_TRUE(SelectNode("Connection"));
    EXPECT_EQ(Text(Connection::kPortId), securePort);
    ASSERT_TRUE(Click(Connection::kSecureId));
    EXPECT_EQ(Text(Connection::kPortId), "2209");
    ASSERT_TRUE(Replace(Connection::kPortId, "3000"));
    // Ticking again shows the stored secure port in place of the typed one.
    ASSERT_TRUE(Click(Connection::kSecureId));
    EXPECT_EQ(Text(Connection::kPortId), securePort);
    // The earlier 3000 was lost when the box was ticked, so it is typed anew with the box clear
    // and applied without another toggle. Only hostPort may change then; the secure port must
    // still be the server's.
    ASSERT_TRUE(Click(Connection::kSecureId));
    ASSERT_TRUE(Replace(Connection::kPortId, "3000"));
    ASSERT_TRUE(Click(COptionsDialog::kApplyId));
    EXPECT_EQ(UserValue("hostPort"), "3000");
    EXPECT_EQ(UserValue("secureHostPort"), securePort);
    EXPECT_EQ(UserNumber("useSecureConn"), 0u);
}

TEST_F(OptionsDialogTest, WhileLoggedInTheSignInAndConnectionAreLockedAndOnlyThePasswordCanChange)
{
    Seed();
    SeedSavedCredentials();
    ASSERT_TRUE(Open());
    OnWindow([](CTestMainWindow &window) { window.Controller().StartLoginThread(false); });
    // The login runs on its own thread, so the test waits for the state before it shows the
    // dialog; otherwise the pages might be checked before the lock applies.
    ASSERT_TRUE(WaitForState("LOGGED_IN"));
    ShowOptions();
    ASSERT_TRUE(SelectNode("Account"));
    for (int id : {Account::kUserNameId, Account::kPasswordId, Account::kSaveUserNameId, Account::kSavePasswordId})
        EXPECT_FALSE(Enabled(id)) << id;
    // The reverse of the signed-out dialog, where this button is disabled while the sign-in fields
    // can be edited.
    EXPECT_TRUE(Enabled(Account::kChangePasswordId));
    // Locking disables the box but must not clear it: the tick still shows what is saved.
    EXPECT_EQ(m_driver.Check(Control(Account::kSavePasswordId)), BST_CHECKED);
    ASSERT_TRUE(SelectNode("Connection"));
    for (int id : {Connection::kHostId, Connection::kPortId, Connection::kSecureId})
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(OptionsDialogTest, SavingThePasswordGoesOnlyWithSavingTheUserName)
{
    Seed();
    SeedSavedCredentials();
    OpenOptions();
    ASSERT_TRUE(SelectNode("Account"));
    EXPECT_EQ(Text(Account::kUserNameId), "alice@example.com");
    // ShownText reads the characters the field displays, so this compares the mask and not the
    // password behind it.
    EXPECT_EQ(m_driver.ShownText(Control(Account::kPasswordId)), "******");
    EXPECT_TRUE(Enabled(Account::kSavePasswordId));
    EXPECT_FALSE(Enabled(Account::kChangePasswordId));
    // Unticking the user name clears and disables the password box. Ticking it again only enables
    // that box: the password tick does not come back by itself, so the user has to ask for it
    // again.
    ASSERT_TRUE(Click(Account::kSaveUserNameId));
    EXPECT_EQ(m_driver.Check(Control(Account::kSavePasswordId)), BST_UNCHECKED);
    EXPECT_FALSE(Enabled(Account::kSavePasswordId));
    ASSERT_TRUE(Click(Account::kSaveUserNameId));
    EXPECT_TRUE(Enabled(Account::kSavePasswordId));
    EXPECT_EQ(m_driver.Check(Control(Account::kSavePasswordId)), BST_UNCHECKED);
}

TEST_F(OptionsDialogTest, TheLanguageCodeSelectsItsEntry)
{
    // The list has seven entries for an ordinary code and an eighth, Custom, when the stored code
    // is "custom" or ends in "_custom", as "ar_custom" does.
    const struct {
        const char *code;
        const char *shown;
        std::size_t entries;
    } cases[] = {{"es", "Spanish (CALA)", 7}, {"zh_CN", "Chinese Simplified (PRC)", 7}, {"ar_custom", "Custom", 8},
                 {"custom", "Custom", 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        Seed();
        testing_support::SeedRegistry(std::string("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                                                  "\"langExt\"=\"") + c.code + "\"\n");
        OpenOptions();
        EXPECT_EQ(Text(General::kLanguageId), c.shown);
        EXPECT_EQ(m_driver.ComboEntries(Control(General::kLanguageId)).size(), c.entries);
        // Closed at the end of each round, so that the next code is seeded first and then met by a
        // newly opened dialog.
        Close();
    }
}

TEST_F(OptionsDialogTest, AUserWithoutALanguageKeepsTheInstallationsUntilChoosingOne)
{
    Seed();
    SeedSavedCredentials();
    OpenOptions();
    EXPECT_EQ(Text(General::kLanguageId), "");
    // Another edit makes OK apply the options; leaving the General page chose no language.
    ASSERT_TRUE(Click(General::kHideNotificationsId));
    // Moving to another page makes the General page save its fields, which is the moment when a
    // combo box without a selection could be mistaken for a choice.
    ASSERT_TRUE(SelectNode("Account"));
    ASSERT_TRUE(SelectNode("Connection"));
    ASSERT_TRUE(Click(IDOK));
    EXPECT_EQ(Applied(), 1);
    // A change of language is announced in a box, so the absence of one shows that OK saw none. As
    // above, front() is read only if a box exists.
    EXPECT_TRUE(m_boxes.Shown().empty()) << m_boxes.Shown().front().text;
    EXPECT_EQ(Working().GetGeneralConfig().GetLangExt(), "");
    EXPECT_EQ(UserValue("langExt", kLanguageKey), "");

    // A language the user picks is stored and announced.
    ShowOptions();
    // The dialog was last on the Connection page, so General is selected before its combo box is
    // used.
    ASSERT_TRUE(SelectNode("General"));
    ASSERT_TRUE(m_driver.PickComboEntry(Control(General::kLanguageId), "French (France)"));
    ASSERT_TRUE(Click(IDOK));
    // The boxes add up over the whole test and the first OK showed none, so this single one is the
    // announcement.
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_NE(m_boxes.Shown()[0].text.find("French (France)"), std::string::npos) << m_boxes.Shown()[0].text;
    EXPECT_EQ(Working().GetGeneralConfig().GetLangExt(), "fr_FR");
}

// Klingon is picked twice. The first time the dialog is cancelled and the user's key must still
// give "(none)", the helper's answer for a value that is not there. The second time OK is pressed,
// and langExt becomes "custom" while the extension tlh and the name go into values of their own.
TEST_F(OptionsDialogTest, TheInstallersLanguageReachesTheUsersSettingsOnlyWhenApplied)
{
    Seed();
    SeedSavedCredentials();
    testing_support::SeedRegistry(kMachineSeed);
    OpenOptions();
    ASSERT_TRUE(m_driver.PickComboEntry(Control(General::kLanguageId), "Klingon"));
    // Leaving the page saves it into the copy, yet Cancel leaves the user's settings alone.
    ASSERT_TRUE(SelectNode("About"));
    ASSERT_TRUE(Click(IDCANCEL));
    EXPECT_EQ(UserValue("langCustomDisplayName", kLanguageKey), "(none)");
    EXPECT_EQ(UserValue("langCustomExt", kLanguageKey), "(none)");
    ShowOptions();
    ASSERT_TRUE(SelectNode("General"));
    ASSERT_TRUE(m_driver.PickComboEntry(Control(General::kLanguageId), "Klingon"));
    ASSERT_TRUE(Click(IDOK));
    EXPECT_EQ(UserValue("langExt", kLanguageKey), "custom");
    EXPECT_EQ(UserValue("langCustomExt", kLanguageKey), "tlh");
    EXPECT_EQ(UserValue("langCustomDisplayName", kLanguageKey), "Klingon");
}

// An apply whose save does not land is told in the error box and applies nothing: the user's
// settings, the installer's language, the working options and the directories stay as saved, and
// the dialog keeps the edits, so that another try saves them.
class FailedApplyTest : public OptionsDialogTest {
protected:
    // `fail` makes the save fail while its result lives.
    void ExpectAFailedApplyAppliesNothing(const std::function<std::shared_ptr<void>()> &fail)
    {
        Seed();
        SeedSavedCredentials();
        testing_support::SeedRegistry(kMachineSeed);
        OpenOptions();
        // Two edits on two pages, the language and the Outlook box, let the checks below see that
        // neither part is applied when the save fails. Selecting the next page puts the language
        // into the copy.
        ASSERT_TRUE(m_driver.PickComboEntry(Control(General::kLanguageId), "Klingon"));
        ASSERT_TRUE(SelectNode("Outlook Integration"));
        ASSERT_TRUE(Click(COptionsOLIntegration::kEnableId));
        {
            // The inner block limits the fault to this one click. When it closes, the pointer is
            // released and the registry works again, ready for the second OK below.
            const std::shared_ptr<void> failure = fail();
            ASSERT_TRUE(Click(IDOK));
        }
        ASSERT_EQ(m_boxes.Shown().size(), 1u);
        EXPECT_EQ(m_boxes.Shown()[0].text, "Your options could not be saved. Please try again.");
        // The mask keeps only the icon and button bits of the type, so other flags of the box do
        // not matter.
        EXPECT_EQ(m_boxes.Shown()[0].type & (MB_ICONMASK | MB_TYPEMASK), UINT(MB_ICONEXCLAMATION | MB_OK));
        EXPECT_EQ(UserValue("langCustomExt", kLanguageKey), "(none)");
        EXPECT_EQ(UserValue("langCustomDisplayName", kLanguageKey), "(none)");
        EXPECT_EQ(UserNumber("olIntegration"), 0xFFFFFFFFu);
        EXPECT_FALSE(Working().GetOLConfig().GetOlIntegration());
        bool outlookLeftOut = false;
        OnWindow([&](CTestMainWindow &window) {
            outlookLeftOut = window.Controller().GetContactController().IsOutlookDirectoryLoaded();
        });
        EXPECT_TRUE(outlookLeftOut) << "the directories are configured with Outlook";
        EXPECT_TRUE(m_driver.Visible(Dialog())) << "the edits are kept for another try";
        // An enabled Apply button shows that the dialog still counts its edits as unsaved.
        EXPECT_TRUE(Enabled(COptionsDialog::kApplyId));

        // No field is touched between the two clicks, so the values checked from here on can only
        // come from the edits the dialog kept.
        ASSERT_TRUE(Click(IDOK));
        EXPECT_FALSE(m_driver.Visible(Dialog()));
        EXPECT_EQ(UserNumber("olIntegration"), 1u);
        EXPECT_EQ(UserValue("langExt", kLanguageKey), "custom");
        EXPECT_EQ(UserValue("langCustomExt", kLanguageKey), "tlh");
        EXPECT_EQ(UserValue("langCustomDisplayName", kLanguageKey), "Klingon");
        EXPECT_TRUE(Working().GetOLConfig().GetOlIntegration());
    }
};

TEST_F(FailedApplyTest, AnApplyWhoseUserKeyIsRefusedIsToldAndAppliesNothing)
{
    ExpectAFailedApplyAppliesNothing([] {
        // The fault is set when the helper calls this function, after seeding and opening the
        // dialog, so neither of those runs into it.
        platform::registry::InjectRegistryFault(HKEY_CURRENT_USER, kUserKey,
                                                platform::registry::RegistryFault::Open);
        // A shared_ptr made from nullptr with a deleter still owns something: the deleter runs
        // when the last copy goes. It serves here as a scope guard that clears the fault.
        return std::shared_ptr<void>(nullptr, [](void *) { platform::registry::ClearRegistryFaults(); });
    });
}

TEST_F(FailedApplyTest, AnApplyWhoseTransactionCannotBeginIsToldAndAppliesNothing)
{
    // Converting to shared_ptr<void> keeps the original deleter, so the held hive is properly
    // destroyed, and the file let go, at the end of the helper's block.
    ExpectAFailedApplyAppliesNothing(
        [] { return std::make_shared<testing_support::CHeldHive>(platform::registry::UserHiveFile()); });
}

TEST_F(OptionsDialogTest, AutoLoginSavesReconnectionAndLoginAtStartUp)
{
    Seed();
    SeedSavedCredentials();
    m_networkUp = false; // OK then only arms the reconnect wait
    OpenOptions();
    EXPECT_EQ(m_driver.Check(Control(General::kAutoLoginId)), BST_UNCHECKED);
    // One box stands for two settings: this click must store both autoReconnect and
    // autoLoginStartup as 1.
    ASSERT_TRUE(Click(General::kAutoLoginId));
    // The box has the opposite sense of the setting, so ticking it has to turn GetUseToast to
    // false.
    ASSERT_TRUE(Click(General::kHideNotificationsId));
    ASSERT_TRUE(Click(IDOK));
    EXPECT_EQ(UserNumber("autoReconnect"), 1u);
    EXPECT_EQ(UserNumber("autoLoginStartup"), 1u);
    EXPECT_FALSE(Working().GetGeneralConfig().GetUseToast());
    // Exactly one reconnect is asked of the window for the one OK.
    EXPECT_EQ(m_window->reconnects, 1);
}

TEST_F(OptionsDialogTest, TheProxyFieldsFollowTheBoxAndAnHttpProxyIsStoredAsType3)
{
    Seed();
    OpenOptions();
    ASSERT_TRUE(SelectNode("Updates"));
    const int fields[] = {Update::kTypeId, Update::kServerId, Update::kPortId, Update::kUserId, Update::kPasswordId};
    for (int id : fields)
        EXPECT_FALSE(Enabled(id)) << id;
    ASSERT_TRUE(Click(Update::kUseProxyId));
    for (int id : fields)
        EXPECT_TRUE(Enabled(id)) << id;
    // HTTP is already selected once the box is ticked. The test never picks a type, so the 3
    // stored below comes from this default entry.
    EXPECT_EQ(Text(Update::kTypeId), "HTTP");
    ASSERT_TRUE(Replace(Update::kServerId, "proxy.example.com"));
    ASSERT_TRUE(Replace(Update::kPortId, "8080"));
    ASSERT_TRUE(Click(IDOK));
    EXPECT_EQ(UserNumber("useProxy"), 1u);
    EXPECT_EQ(UserNumber("proxyType"), 3u);
    EXPECT_EQ(UserValue("proxyServer"), "proxy.example.com");
    EXPECT_EQ(UserValue("proxyPort"), "8080");
}

} // namespace options_pages_test
} // namespace options_test
