// The Outlook and LDAP pages of the options dialog as the main window opens it: the Contacts page
// following the Outlook switch of the dialog's copy, the LDAP Directory page following the LDAP
// switch, its validation, its attribute map, and a directory set on the page searched through the
// contact controller against a real slapd.

#include "tests/dialogs/OptionsDialogFixture.h"

#include "dialogs/OptionsDialingRulesPage.h"
#include "dialogs/OptionsLDAPDirectoryPage.h"
#include "dialogs/OptionsLDAPIntegrationPage.h"
#include "dialogs/OptionsOLContacts.h"
#include "dialogs/OptionsOLIntegration.h"

#include "core/SecurityManager.h"
#include "directories/ContactNotificationSink.h"
#include "platform/win/TextConversion.h"
#include "testing/ldap/SlapdServer.h"

#include <mutex>

namespace options_test {
namespace options_directory_pages_test {

using testing_support::Eventually;
using Contacts = COptionsOLContacts;
using Directory = COptionsLDAPDirectoryPage;

// The tests follow an edit from a control into the dialog's copy of the options, and on Apply or
// OK from there into the controller's working options and the registry. OptionsDirectoryPagesTest
// adds the steps these pages need: reaching child nodes, editing cells of the attribute map and
// checking whole groups of controls, whose ids are listed in the arrays here. CResultSink serves
// the last test, which runs a real search with the settings entered on the page. A page must be
// selected before its controls are used, because ids are resolved on the page shown.
constexpr int kContactControls[] = {Contacts::kDefaultFolderId, Contacts::kAllFoldersId,
                                    Contacts::kCallerLookupId};
// The Directory page's items that follow the integration switch alone, and those that also need
// "Requires Authentication".
constexpr int kDirectoryItems[] = {Directory::kAddressId,
                                   Directory::kAddressLabelId,
                                   Directory::kPortId,
                                   Directory::kPortLabelId,
                                   Directory::kSearchBaseId,
                                   Directory::kSearchBaseLabelId,
                                   Directory::kRecursiveId,
                                   Directory::kUseSSLId,
                                   Directory::kAuthenticationId,
                                   Directory::kSearchFilterId,
                                   Directory::kSearchFilterLabelId,
                                   Directory::kAttributesId,
                                   Directory::kAttributesLabelId};
constexpr int kAuthenticationItems[] = {Directory::kLoginId, Directory::kLoginLabelId, Directory::kPasswordId,
                                        Directory::kPasswordLabelId};

// Takes the documents of the contact controller's searches.
class CResultSink : public IContactNotificationSink {
public:
    // Keeps each document with its directory number, converted to UTF-8 so that the tests can
    // search it with ordinary string literals. The lock is needed because the test polls Documents
    // while results may still be coming in.
    void OnDirectoryResultUtf8(int directory, const std::u16string &xml, LONG) override
    {
        std::lock_guard lock(m_lock);
        m_documents.emplace_back(directory, Utf16ToUtf8(xml));
    }
    void OnDirectoryResult(int, const std::string &, LONG) override {}
    void OnSpeedDialsUnavailable() override {}
    // The documents of one directory's searches.
    std::vector<std::string> Documents(int directory)
    {
        std::lock_guard lock(m_lock);
        // A copy is returned, so the caller can go on reading it after the lock is released.
        std::vector<std::string> documents;
        for (const auto &[each, xml] : m_documents)
            if (each == directory)
                documents.push_back(xml);
        return documents;
    }

private:
    // Guards m_documents.
    std::mutex m_lock;
    // Directory number and UTF-8 document, in order of arrival.
    std::vector<std::pair<int, std::string>> m_documents;
};

// Adds helpers for the child pages, the attribute map and groups of controls to the shared dialog
// fixture. Apart from MapRows, the map's helpers act through the driver's clicks and keys, so the
// dialog sees the same events as from a user.
class OptionsDirectoryPagesTest : public OptionsDialogTest {
protected:
    // The child pages, below their integration nodes.
    bool SelectContacts() { return m_driver.SelectTreeItem(Tree(), {"Outlook Integration", "Contacts"}); }
    bool SelectDirectory() { return m_driver.SelectTreeItem(Tree(), {"LDAP Integration", "Directory"}); }

    // The texts of the attribute map's rows, (remote, local) each.
    std::vector<std::pair<std::string, std::string>> MapRows()
    {
        std::vector<std::pair<std::string, std::string>> rows;
        // at() throws on a row with fewer than two cells, so a malformed row fails the test
        // instead of being read out of bounds.
        for (const auto &row : m_driver.ListSnapshot(Control(Directory::kAttributesId)).rows)
            rows.emplace_back(row.cells.at(0), row.cells.at(1));
        return rows;
    }

    // Types `text` into a cell of the map as a user does: a click selects the row, a click on the
    // selected row opens the editor, Enter ends the edit.
    void EditCell(int row, int column, const std::string &text)
    {
        const HWND list = Control(Directory::kAttributesId);
        HWND editor = nullptr;
        // Two clicks at most. On an unselected row the first click leaves the focus on the list
        // and the second opens the editor. On a row already selected the first click may open it,
        // and the loop then stops so that no further click disturbs the edit.
        for (int click = 0; click < 2 && editor == nullptr; ++click) {
            ASSERT_TRUE(m_driver.ClickCell(list, row, column));
            const HWND focus = m_driver.FocusOf(Dialog());
            // The editor is recognised as the focused window whose parent is the list, so its
            // control id need not be known.
            if (focus != list && GetParent(focus) == list)
                editor = focus;
        }
        // The fatal assertions need a function returning void, and a failure leaves only this
        // helper: the calling test carries on with its next line.
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(m_driver.ReplaceText(editor, text));
        ASSERT_TRUE(m_driver.PressKey(editor, VK_RETURN));
    }

    // A click toggles the box, so it is sent only when the state differs from the one wanted. With
    // the box ticked and `checked` true, nothing is clicked.
    void SetCheck(int id, bool checked)
    {
        if ((m_driver.Check(Control(id)) == BST_CHECKED) != checked)
            ASSERT_TRUE(Click(id));
    }

    // The selection of an edit field: first and one past the last character.
    std::pair<int, int> Selection(int id)
    {
        const HWND field = Control(id);
        // EM_GETSEL returns both positions in one value, the start in the low word and the end in
        // the high word. Five characters selected from the beginning give 0x00050000, which is
        // returned as {0, 5}. The message is sent from the thread that owns the field.
        const auto selection = static_cast<DWORD>(
            m_driver.OnWindowThread(field, [field] { return ::SendMessage(field, EM_GETSEL, 0, 0); }));
        return {LOWORD(selection), HIWORD(selection)};
    }

    // Uses a non-fatal check and prints the id, so one run reports every control in the wrong
    // state.
    void ExpectEnabled(std::span<const int> ids, bool enabled)
    {
        for (int id : ids)
            EXPECT_EQ(Enabled(id), enabled) << id;
    }
};

TEST_F(OptionsDirectoryPagesTest, TheContactsPageFollowsTheOutlookSwitchOfTheCopy)
{
    Seed();
    // Both values differ from what the end of the test expects to change: the integration must
    // come back to 1, the folder choice must end at 0.
    SeedUser("\"olIntegration\"=dword:00000001\n\"olRetrieveAllFolders\"=dword:00000001\n");
    OpenOptions();
    ASSERT_TRUE(SelectContacts());
    ExpectEnabled(kContactControls, true);
    EXPECT_EQ(m_driver.Check(Control(Contacts::kAllFoldersId)), BST_CHECKED);
    EXPECT_EQ(m_driver.Check(Control(Contacts::kDefaultFolderId)), BST_UNCHECKED);

    // Switched off, the page keeps what it showed, disabled.
    ASSERT_TRUE(SelectNode("Outlook Integration"));
    // The click toggles the seeded "on" to "off". Selecting Contacts afterwards saves this page
    // into the copy, from which the Contacts page takes its state.
    ASSERT_TRUE(Click(COptionsOLIntegration::kEnableId));
    EXPECT_TRUE(Enabled(COptionsDialog::kApplyId));
    ASSERT_TRUE(SelectContacts());
    ExpectEnabled(kContactControls, false);
    EXPECT_EQ(m_driver.Check(Control(Contacts::kAllFoldersId)), BST_CHECKED);

    // Switched on again, it shows the copy's choices.
    ASSERT_TRUE(SelectNode("Outlook Integration"));
    ASSERT_TRUE(Click(COptionsOLIntegration::kEnableId));
    ASSERT_TRUE(SelectContacts());
    ExpectEnabled(kContactControls, true);
    EXPECT_EQ(m_driver.Check(Control(Contacts::kAllFoldersId)), BST_CHECKED);
    // Choosing the default folder clears the choice of all folders, which is why
    // olRetrieveAllFolders is stored as 0 below.
    ASSERT_TRUE(Click(Contacts::kDefaultFolderId));
    ASSERT_TRUE(Click(IDOK));
    EXPECT_EQ(UserNumber("olIntegration"), 1u);
    EXPECT_EQ(UserNumber("olRetrieveAllFolders"), 0u);
}

TEST_F(OptionsDirectoryPagesTest, OnlyAChangedFolderChoiceMakesTheContactsPageDirtyAndOkStoresBothChoices)
{
    Seed();
    SeedUser("\"olIntegration\"=dword:00000001\n\"olRetrieveAllFolders\"=dword:00000001\n");
    OpenOptions();
    ASSERT_TRUE(SelectContacts());
    ASSERT_TRUE(Click(Contacts::kAllFoldersId)); // the stored choice again
    EXPECT_FALSE(Enabled(COptionsDialog::kApplyId));
    ASSERT_TRUE(Click(Contacts::kCallerLookupId));
    // The lookup box really changes a value, so it enables Apply where clicking the already chosen
    // folder option did not.
    EXPECT_TRUE(Enabled(COptionsDialog::kApplyId));
    ASSERT_TRUE(Click(Contacts::kDefaultFolderId));
    ASSERT_TRUE(Click(IDOK));
    EXPECT_EQ(Applied(), 1);
    EXPECT_EQ(UserNumber("olRetrieveAllFolders"), 0u);
    EXPECT_EQ(UserNumber("olPreferredCLIDLookup"), 1u);
    // The controller's working options are compared as well as the registry, since OK must update
    // both.
    EXPECT_FALSE(Working().GetOLConfig().GetRetrieveAllFolders());
    EXPECT_TRUE(Working().GetOLConfig().GetOutlookOptions().GetPreferredCLIDLookup());
}

TEST_F(OptionsDirectoryPagesTest, TheMainWindowsOutlookSwitchReloadsThePagesFromTheCopy)
{
    Seed();
    OpenOptions();
    ASSERT_TRUE(SelectContacts());
    ExpectEnabled(kContactControls, false);
    // Called while the Contacts page is on view, so the controls below must change without the
    // page being selected again.
    OnWindow([](CTestMainWindow &window) { window.OnOutlookIntegrationChanged(true); });
    ExpectEnabled(kContactControls, true);
    EXPECT_EQ(m_driver.Check(Control(Contacts::kDefaultFolderId)), BST_CHECKED);
    // A switch made in the main window is not an edit made in the dialog, so there is nothing to
    // apply.
    EXPECT_FALSE(Enabled(COptionsDialog::kApplyId));
    EXPECT_TRUE(m_window->GetOptionsDialog().GetConfig().GetOLConfig().GetOlIntegration());
}

TEST_F(OptionsDirectoryPagesTest, TheIntegrationSwitchesKeepEveryEditTheUserHasNotSavedYet)
{
    Seed();
    SeedSavedCredentials();
    SeedLanguage("en_US");
    OpenOptions();
    // A new password typed on the Account page, then the LDAP box ticked on its own page.
    ASSERT_TRUE(SelectNode("Account"));
    ASSERT_TRUE(Replace(COptionsAccountPage::kPasswordId, "n3w secret"));
    // Leaving the Account page moves the typed password into the copy, where it has to survive the
    // two integration switches that follow.
    ASSERT_TRUE(SelectNode("LDAP Integration"));
    ASSERT_TRUE(Click(COptionsLDAPIntegrationPage::kEnableId));
    // A prefix typed on the page shown when the main window switches Outlook on.
    ASSERT_TRUE(SelectNode("Dialing Rules"));
    ASSERT_TRUE(Replace(COptionsDialingRulesPage::kPrefixId, "9"));
    // The "9" has been typed but its page has not been left. Reloading the pages from the copy
    // without taking in the page shown first would lose it.
    OnWindow([](CTestMainWindow &window) { window.OnOutlookIntegrationChanged(true); });
    EXPECT_EQ(Text(COptionsDialingRulesPage::kPrefixId), "9");
    EXPECT_TRUE(Enabled(COptionsDialog::kApplyId));

    ASSERT_TRUE(Click(IDOK));
    // The streamed text is evaluated only if the assertion fails, so front() is not called on an
    // empty list.
    ASSERT_TRUE(m_boxes.Shown().empty()) << m_boxes.Shown().front().text;
    EXPECT_EQ(Applied(), 1);
    EXPECT_EQ(Working().GetAccountsConfig().GetPassword(), "n3w secret");
    // The registry holds the password encrypted, so it is decrypted before the comparison.
    EXPECT_EQ(CSecurityManager::Decrypt(UserValue("password")), "n3w secret");
    EXPECT_EQ(UserValue("dialOutPrefix"), "9");
    EXPECT_EQ(UserNumber("LDAPConnectionType"), 1u);
    EXPECT_TRUE(Working().GetOLConfig().GetOlIntegration());
}

TEST_F(OptionsDirectoryPagesTest, TheLDAPBoxSwitchesTheDirectoryPageWhichIsCheckedOnlyWhileOn)
{
    Seed();
    // 0x11170 is 65536 + 4464, above the highest port of 65535. It stays in the settings unnoticed
    // until the integration is switched on.
    SeedUser("\"LDAPDirectoryPort\"=dword:00011170\n"); // 70000
    SeedLanguage("en_US");                              // as installed: applying shows no language notice
    OpenOptions();
    ASSERT_TRUE(SelectDirectory());
    ExpectEnabled(kDirectoryItems, false);
    ExpectEnabled(kAuthenticationItems, false);
    ASSERT_TRUE(SelectNode("Dialing Rules"));
    ASSERT_TRUE(Replace(COptionsDialingRulesPage::kPrefixId, "9"));
    // Off: the stored port is not checked.
    ASSERT_TRUE(Click(COptionsDialog::kApplyId));
    EXPECT_TRUE(m_boxes.Shown().empty());
    // The edited prefix gives Apply something to store, and the bad port does not stop it while
    // the integration is off.
    EXPECT_EQ(Applied(), 1);

    ASSERT_TRUE(SelectNode("LDAP Integration"));
    ASSERT_TRUE(Click(COptionsLDAPIntegrationPage::kEnableId));
    EXPECT_TRUE(Enabled(COptionsDialog::kApplyId));
    ASSERT_TRUE(SelectDirectory());
    ExpectEnabled(kDirectoryItems, true);
    ExpectEnabled(kAuthenticationItems, false);
    // Ticked and unticked again, authentication ends up off. No login or password is then
    // required, and the port is the only thing left to refuse.
    ASSERT_TRUE(Click(Directory::kAuthenticationId));
    ExpectEnabled(kAuthenticationItems, true);
    ASSERT_TRUE(Click(Directory::kAuthenticationId));
    ExpectEnabled(kAuthenticationItems, false);

    ASSERT_TRUE(Click(IDOK));
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "The port number must be between 0 and 65535.");
    EXPECT_EQ(SelectedNode(), "Directory");
    EXPECT_EQ(m_driver.FocusOf(Dialog()), Control(Directory::kPortId));
    // All five digits of "70000" are selected, so the user's next keystroke replaces them.
    EXPECT_EQ(Selection(Directory::kPortId), (std::pair{0, 5}));
    // Still the one from the earlier Apply: the refused OK added none.
    EXPECT_EQ(Applied(), 1);

    ASSERT_TRUE(Replace(Directory::kPortId, "389"));
    ASSERT_TRUE(Click(IDOK));
    // The corrected port lets the second OK through, which makes it the second application after
    // the earlier Apply.
    EXPECT_EQ(Applied(), 2);
    EXPECT_FALSE(m_driver.Visible(Dialog()));
    EXPECT_EQ(UserNumber("LDAPConnectionType"), 1u);
    EXPECT_EQ(UserNumber("LDAPDirectoryPort"), 389u);
    EXPECT_EQ(UserValue("dialOutPrefix"), "9");
}

TEST_F(OptionsDirectoryPagesTest, AStoredType2ShowsTheIntegrationOnAndSavesAs1)
{
    Seed();
    SeedUser("\"LDAPConnectionType\"=dword:00000002\n");
    OpenOptions();
    ASSERT_TRUE(SelectNode("LDAP Integration"));
    EXPECT_EQ(m_driver.Check(Control(COptionsLDAPIntegrationPage::kEnableId)), BST_CHECKED);
    ASSERT_TRUE(SelectDirectory()); // leaving the page saves it into the copy
    ExpectEnabled(kDirectoryItems, true);
    // OK applies nothing when nothing was edited, so this click supplies the edit. The save that
    // follows writes the type back as 1 instead of the seeded 2.
    ASSERT_TRUE(Click(Directory::kUseSSLId));
    ASSERT_TRUE(Click(IDOK));
    EXPECT_EQ(UserNumber("LDAPConnectionType"), 1u);
    EXPECT_EQ(UserNumber("LDAPUseSSL"), 1u);
}

TEST_F(OptionsDirectoryPagesTest, TheDirectoryIsCheckedOnApplyWhileTheIntegrationIsOn)
{
    // The first four rows each break one rule and name the message and the field that gets the
    // focus; the last three pass. An empty address is refused only with authentication on, as the
    // second and fifth rows show. An empty port passes and is taken as 0.
    const struct {
        bool authentication;
        const char *address;
        const char *port;
        const char *login;
        const char *password;
        const char *message; // "" when it passes
        int focus;
    } cases[] = {
        {false, "ldap.example.com", "70000", "", "", "The port number must be between 0 and 65535.",
         Directory::kPortId},
        {true, "", "389", "cn=reader", "secret", "Provide Directory Address for LDAP Integration.",
         Directory::kAddressId},
        {true, "ldap.example.com", "389", "", "secret", "Provide a Authenticated DN before continuing.",
         Directory::kLoginId},
        {true, "ldap.example.com", "389", "cn=reader", "",
         "Provide a Authenticated Password before continuing.", Directory::kPasswordId},
        {false, "", "389", "", "", "", 0},
        {false, "ldap.example.com", "", "", "", "", 0},
        {true, "ldap.example.com", "636", "cn=reader", "secret", "", 0},
    };
    Seed();
    SeedUser("\"LDAPConnectionType\"=dword:00000001\n");
    SeedLanguage("en_US");
    OpenOptions();
    ASSERT_TRUE(SelectDirectory());
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.address << ":" << c.port << " " << c.login << "/" << c.password
                                        << (c.authentication ? " authenticated" : ""));
        // Set before the fields are filled, because the login and password fields are enabled only
        // while this box is ticked.
        SetCheck(Directory::kAuthenticationId, c.authentication);
        ASSERT_TRUE(Replace(Directory::kAddressId, c.address));
        ASSERT_TRUE(Replace(Directory::kPortId, c.port));
        if (c.authentication) {
            ASSERT_TRUE(Replace(Directory::kLoginId, c.login));
            ASSERT_TRUE(Replace(Directory::kPasswordId, c.password));
        }
        // The rows share one open dialog, so boxes and applications add up. Each row compares with
        // the counts taken just before its own Apply.
        const std::size_t boxes = m_boxes.Shown().size();
        const int applied = Applied();
        ASSERT_TRUE(Click(COptionsDialog::kApplyId));
        if (*c.message == '\0') {
            EXPECT_EQ(m_boxes.Shown().size(), boxes) << m_boxes.Shown().back().text;
            EXPECT_EQ(Applied(), applied + 1);
            // An empty port field is rewritten by Apply: the field then shows "0" and the working
            // options hold 0.
            const std::string port = *c.port == '\0' ? "0" : c.port;
            EXPECT_EQ(Text(Directory::kPortId), port);
            EXPECT_EQ(std::to_string(Working().GetLDAPConfig().GetDirectoryPort()), port);
        } else {
            ASSERT_EQ(m_boxes.Shown().size(), boxes + 1);
            EXPECT_EQ(m_boxes.Shown().back().text, c.message);
            EXPECT_EQ(Applied(), applied);
            EXPECT_EQ(m_driver.FocusOf(Dialog()), Control(c.focus));
        }
    }
}

TEST_F(OptionsDirectoryPagesTest, TheAttributeMapKeepsAnEmptyLastRowAndSavesEveryNamedRow)
{
    Seed();
    // In the stored text "|" stands between the remote and the local name of a pair, and a
    // backslash between pairs.
    SeedUser("\"LDAPConnectionType\"=dword:00000001\n\"LDAPAttributes\"=\"cn|FullName\"\n");
    OpenOptions();
    ASSERT_TRUE(SelectDirectory());
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // The single stored pair is shown as the first row, followed by an empty row for a new entry.
    EXPECT_EQ(MapRows(), (Rows{{"cn", "FullName"}, {"", ""}}));
    const auto view = m_driver.ListSnapshot(Control(Directory::kAttributesId));
    ASSERT_EQ(view.columns.size(), 2u);
    EXPECT_EQ(view.columns[0].text, "Remote name");
    EXPECT_EQ(view.columns[1].text, "Local name");
    EXPECT_EQ(view.columns[0].width, view.columns[1].width);
    // The filled row and the empty one save one pair.
    ASSERT_TRUE(Click(Directory::kRecursiveId));
    ASSERT_TRUE(Click(COptionsDialog::kApplyId));
    EXPECT_EQ(Working().GetLDAPConfig().GetAttributes(), "cn|FullName");

    // Typing into the empty row adds the next empty one; a local name alone is kept.
    EditCell(1, 1, "BusinessPhone");
    EXPECT_TRUE(Enabled(COptionsDialog::kApplyId));
    EXPECT_EQ(MapRows(), (Rows{{"cn", "FullName"}, {"", "BusinessPhone"}, {"", ""}}));
    ASSERT_TRUE(Click(COptionsDialog::kApplyId));
    // The second pair has no remote name, so after the separating backslash it starts directly
    // with "|".
    EXPECT_EQ(Working().GetLDAPConfig().GetAttributes(), "cn|FullName\\|BusinessPhone");

    // The row was already applied, so Cancel has nothing to discard and the reopened page must
    // still show it.
    ASSERT_TRUE(Click(IDCANCEL));
    ShowOptions();
    ASSERT_TRUE(SelectDirectory());
    EXPECT_EQ(MapRows(), (Rows{{"cn", "FullName"}, {"", "BusinessPhone"}, {"", ""}}));
}

TEST_F(OptionsDirectoryPagesTest, EveryCharacterTypedIntoTheMapSurvivesSavingAndLoadingAgain)
{
    using Rows = std::vector<std::pair<std::string, std::string>>;
    // The separators of the stored list, "=", and Cyrillic and Chinese letters.
    const Rows typed = {{"a|b\\c", "=1|\\"}, {"\xd0\x98\xd0\xbc\xd1\x8f=x", "\xe7\x94\xb5\xe8\xaf\x9d|%7C"}};
    Seed();
    SeedUser("\"LDAPConnectionType\"=dword:00000001\n");
    SeedLanguage("en_US");
    // The first round types the map, the second loads it and saves it again, and the third loads
    // the result of that second save. A value escaped once more on each save would show up here.
    // Seeding stays outside the loop so that the stored options carry over.
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        // Each round starts a new main window, which loads the options the last one stored.
        OpenOptions();
        ASSERT_TRUE(SelectDirectory());
        if (round == 1) {
            // The rows must be filled from the top, since row 1 exists only once something has
            // been typed into row 0.
            for (std::size_t row = 0; row < typed.size(); ++row) {
                EditCell(static_cast<int>(row), 0, typed[row].first);
                EditCell(static_cast<int>(row), 1, typed[row].second);
            }
        } else {
            EXPECT_EQ(MapRows(), (Rows{typed[0], typed[1], {"", ""}}));
            // Another change of the page saves the map again.
            ASSERT_TRUE(Click(Directory::kRecursiveId));
        }
        ASSERT_TRUE(Click(IDOK));
        ASSERT_TRUE(m_boxes.Shown().empty()) << m_boxes.Shown().front().text;
        // The stored text is read back through the options class instead of being compared
        // literally, so the test does not depend on how the separators are escaped.
        COptionsLDAPConfig stored;
        stored.SetAttributes(UserValue("LDAPAttributes"));
        EXPECT_EQ(stored.GetAttributeMappings(), typed) << UserValue("LDAPAttributes");
        Close();
    }
}

TEST_F(OptionsDirectoryPagesTest, ADirectorySetOnThePageIsStoredAndSearchedThroughTheContactController)
{
    using testing_ldap::CSlapdServer;
    CSlapdServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    Seed();
    SeedSavedCredentials();
    SeedLanguage("en_US");
    OpenOptions();
    ASSERT_TRUE(SelectNode("LDAP Integration"));
    ASSERT_TRUE(Click(COptionsLDAPIntegrationPage::kEnableId));
    ASSERT_TRUE(SelectDirectory());
    ASSERT_TRUE(Replace(Directory::kAddressId, "127.0.0.1"));
    ASSERT_TRUE(Replace(Directory::kPortId, std::to_string(server.Port())));
    ASSERT_TRUE(Replace(Directory::kSearchBaseId, CSlapdServer::kPeople));
    ASSERT_TRUE(Click(Directory::kRecursiveId));
    // Must come before the login and password are entered, because it enables their fields.
    ASSERT_TRUE(Click(Directory::kAuthenticationId));
    ASSERT_TRUE(Replace(Directory::kLoginId, CSlapdServer::kBindDn));
    ASSERT_TRUE(Replace(Directory::kPasswordId, CSlapdServer::kBindPassword));
    ASSERT_TRUE(Replace(Directory::kSearchFilterId, "(objectClass=person)"));
    // Maps the directory's attributes to the element names expected in the result document further
    // down. Filling row 0 creates the empty row 1 used next.
    EditCell(0, 0, "cn");
    EditCell(0, 1, "FullName");
    EditCell(1, 0, "telephoneNumber");
    EditCell(1, 1, "BusinessPhone");
    ASSERT_TRUE(Click(IDOK));
    ASSERT_TRUE(m_boxes.Shown().empty()) << m_boxes.Shown().front().text;

    EXPECT_EQ(UserNumber("LDAPConnectionType"), 1u);
    EXPECT_EQ(UserValue("LDAPDirectoryName"), "127.0.0.1");
    EXPECT_EQ(UserNumber("LDAPDirectoryPort"), server.Port());
    EXPECT_EQ(UserValue("LDAPSearchBase"), CSlapdServer::kPeople);
    EXPECT_EQ(UserNumber("LDAPRecursiveSearch"), 1u);
    EXPECT_EQ(UserNumber("LDAPRequireAuthentication"), 1u);
    EXPECT_EQ(UserValue("LDAPLogin"), CSlapdServer::kBindDn);
    EXPECT_EQ(UserValue("LDAPAttributes"), "cn|FullName\\telephoneNumber|BusinessPhone");
    // The stored value must not contain the password in readable form, and decrypting it must give
    // the password back.
    const std::string password = UserValue("LDAPPassword");
    EXPECT_EQ(password.find(CSlapdServer::kBindPassword), std::string::npos);
    EXPECT_EQ(CSecurityManager::Decrypt(password), CSlapdServer::kBindPassword);
    EXPECT_EQ(UserNumber("LDAPPasswordNew"), 1u);

    CResultSink sink;
    OnWindow([&](CTestMainWindow &window) {
        // Registered before the login starts, so that the speed dials it brings cannot arrive
        // unseen.
        window.Controller().GetContactController().AddNotificationSink(&sink);
        window.Controller().StartLoginThread(false);
    });
    // The speed dials, which the login itself asks for, come once the data protocol's login is
    // done: from then on the server's directories answer a search too.
    ASSERT_TRUE(Eventually([&] { return !sink.Documents(2).empty(); }));
    // A search started while that one is still ending would be dropped as busy.
    ASSERT_TRUE(Eventually([&] {
        // Starts as true, so only an answer read on the window's thread can end the wait.
        bool searching = true;
        OnWindow([&](CTestMainWindow &window) {
            searching = window.Controller().GetContactController().IsSearching();
        });
        return !searching;
    }));
    OnWindow([](CTestMainWindow &window) {
        // The 5 is the directory number under which the sink files the result, as the Documents(5)
        // calls below rely on.
        window.Controller().GetContactController().StartSearch(u"ann", 5, 60000, 0);
    });
    EXPECT_TRUE(Eventually([&] { return !sink.Documents(5).empty(); }, std::chrono::seconds(60)));
    OnWindow([&](CTestMainWindow &window) {
        // The sink lives on the test's stack, so it is taken out before the fatal assertion below
        // can end the test and destroy it.
        window.Controller().GetContactController().RemoveNotificationSink(&sink);
    });
    const std::vector<std::string> documents = sink.Documents(5);
    ASSERT_FALSE(documents.empty());
    EXPECT_NE(documents[0].find("<FullName>Ann Baker</FullName>"), std::string::npos) << documents[0];
    // The entry has two telephone numbers, and they arrive in one element joined by a comma.
    EXPECT_NE(documents[0].find("<BusinessPhone>100,200</BusinessPhone>"), std::string::npos);

    // While the session exists the directory is locked, also when its page is shown again.
    ShowOptions();
    // The integration was stored as on, so it is the running session that keeps these controls
    // disabled here.
    ASSERT_TRUE(SelectDirectory());
    ExpectEnabled(kDirectoryItems, false);
    ExpectEnabled(kAuthenticationItems, false);
}

} // namespace options_directory_pages_test
} // namespace options_test
