// The options dialog through its main window: opening, the page tree, OK, Apply and Cancel, the
// credentials request of a login, and asking for a page from another thread.

#include "tests/dialogs/OptionsDialogFixture.h"

#include "control/ApplicationController.h"
#include "dialogs/OptionsDialingRulesPage.h"

#include <algorithm>
#include <filesystem>
#include <thread>

namespace options_test {
namespace options_dialog_test {

using testing_support::Eventually;

// Each test seeds the registry, opens the dialog, acts on it through m_driver and then compares
// three views of the outcome: the controls, the stored user values, and the main window's counters
// for applied options, reconnects and hiding. Seeding comes before OpenOptions, so the window
// starts from the seeded values. State that belongs to the window is read inside OnWindow. Both
// kPrefixId and the other control ids are looked up on the page shown, so a test selects the
// page's node first.
constexpr int kPrefixId = COptionsDialingRulesPage::kPrefixId;

TEST_F(OptionsDialogTest, OpensWithEveryNodeInOrderGeneralSelectedAndApplyDisabled)
{
    Seed();
    OpenOptions();
    // Each pair is a node's text and its image index. The index does not follow the node order:
    // "Updates" is the tenth node but uses image 5, and "Contacts" shares image 4 with its parent.
    const std::vector<std::pair<std::string, int>> expected = {
        {"General", 0},          {"Account", 1},        {"Connection", 2}, {"Dialing Rules", 3},
        {"Outlook Integration", 4}, {"Contacts", 4},     {"LDAP Integration", 6}, {"Directory", 6},
        {"Web Screen Pop", 7},   {"Updates", 5},        {"About", 8}};
    const std::vector<CUiDriver::STreeItem> tree = m_driver.TreeSnapshot(Tree());
    // A fatal check, because the loop below indexes both lists with the same i.
    ASSERT_EQ(tree.size(), expected.size());
    for (std::size_t i = 0; i < tree.size(); ++i) {
        EXPECT_EQ(tree[i].text, expected[i].first);
        EXPECT_EQ(tree[i].image, expected[i].second) << tree[i].text;
        EXPECT_EQ(tree[i].selectedImage, expected[i].second) << tree[i].text;
        // Contacts and Directory are the children of the integration nodes before them.
        const bool child = tree[i].text == "Contacts" || tree[i].text == "Directory";
        EXPECT_EQ(tree[i].depth, child ? 1 : 0) << tree[i].text;
    }
    EXPECT_EQ(SelectedNode(), "General");
    EXPECT_FALSE(Enabled(COptionsDialog::kApplyId));
    EXPECT_EQ(m_driver.Text(Dialog()), "CalVora Vistrel - Enterprise Options");
    EXPECT_TRUE(m_driver.Topmost(Dialog()));
    // No "about.bmp" in the installation: the built-in picture.
    OnWindow([](CTestMainWindow &window) {
        EXPECT_EQ(window.GetOptionsDialog().GetAboutImageOrigin().resource, "#218");
    });
}

TEST_F(OptionsDialogTest, TheInstallationsAboutPictureAndIconAreUsedWhenPresent)
{
    Seed();
    // copy_file does not create missing folders, so conf has to exist before the two copies.
    std::filesystem::create_directories(InstallFolder() + "/conf");
    std::filesystem::copy_file(QX_SOURCE_DIR "/dialogs/resources/OptionsAbout.bmp", InstallFolder() + "/conf/about.bmp");
    std::filesystem::copy_file(QX_SOURCE_DIR "/dialogs/resources/Options.ico", InstallFolder() + "/conf/toolbar.ico");
    OpenOptions();
    OnWindow([this](CTestMainWindow &window) {
        EXPECT_EQ(window.GetOptionsDialog().GetAboutImageOrigin().file, InstallFolder() + "/conf/about.bmp");
    });
    // The window's icon handle is traced back to the file it was loaded from, which tells the
    // installation's icon from a built-in one.
    SImageRecord icon;
    ASSERT_TRUE(GetImageRecord(m_driver.WindowIcon(Dialog(), true), &icon));
    EXPECT_EQ(icon.origin.file, InstallFolder() + "/conf/toolbar.ico");
}

TEST_F(OptionsDialogTest, OkAppliesTheEditedCopyOnceStoresItAndHidesTheDialog)
{
    Seed();
    OpenOptions();
    ASSERT_TRUE(SelectNode("Dialing Rules"));
    ASSERT_TRUE(Replace(kPrefixId, "9"));
    // Typing alone enables Apply; the page does not have to be left first.
    EXPECT_TRUE(Enabled(COptionsDialog::kApplyId));
    // The edit travels through the copy when another page is chosen.
    ASSERT_TRUE(SelectNode("Account"));
    ASSERT_TRUE(Click(IDOK));
    EXPECT_EQ(Applied(), 1);
    EXPECT_EQ(UserValue("dialOutPrefix"), "9");
    EXPECT_EQ(Working().GetDialogRulesConfig().GetDialOutPrefix(), "9");
    EXPECT_FALSE(m_driver.Visible(Dialog()));
    EXPECT_EQ(m_window->optionsHidden, 1);
}

TEST_F(OptionsDialogTest, CancelAfterEditsAppliesNothingAndReopeningShowsTheStoredValues)
{
    Seed();
    // The stored "8" differs from the typed "9", so the checks below can tell which of the two
    // survived Cancel.
    SeedUser("\"dialOutPrefix\"=\"8\"\n");
    OpenOptions();
    ASSERT_TRUE(SelectNode("Dialing Rules"));
    ASSERT_TRUE(Replace(kPrefixId, "9"));
    ASSERT_TRUE(Click(IDCANCEL));
    EXPECT_EQ(Applied(), 0);
    EXPECT_FALSE(m_driver.Visible(Dialog()));
    EXPECT_EQ(m_window->optionsHidden, 1);
    EXPECT_EQ(UserValue("dialOutPrefix"), "8");
    // The same dialog is shown a second time: the abandoned "9" must be gone and Apply disabled
    // again.
    ShowOptions();
    EXPECT_FALSE(Enabled(COptionsDialog::kApplyId));
    ASSERT_TRUE(SelectNode("Dialing Rules"));
    EXPECT_EQ(Text(kPrefixId), "8");
}

TEST_F(OptionsDialogTest, OkWithoutEditsAppliesNothingAndReconnectsOnlyWithAutoReconnect)
{
    // Each round opens and closes its own main window, so the counters are expected to start at
    // zero both times.
    for (const bool autoReconnect : {false, true}) {
        SCOPED_TRACE(autoReconnect);
        Seed({.autoReconnect = autoReconnect});
        SeedSavedCredentials();
        m_networkUp = false; // a reconnect only arms its wait
        OpenOptions();
        ASSERT_TRUE(Click(IDOK));
        EXPECT_EQ(Applied(), 0);
        // Nothing was edited, so the reconnect depends on the setting alone: 0 in the first round,
        // 1 in the second.
        EXPECT_EQ(m_window->reconnects, autoReconnect ? 1 : 0);
        EXPECT_EQ(m_window->optionsHidden, 1);
        Close();
    }
}

TEST_F(OptionsDialogTest, ApplyStoresTheEditsKeepsTheDialogOpenAndDisablesApply)
{
    Seed();
    OpenOptions();
    ASSERT_TRUE(SelectNode("Dialing Rules"));
    ASSERT_TRUE(Replace(kPrefixId, "71"));
    ASSERT_TRUE(Click(COptionsDialog::kApplyId));
    EXPECT_EQ(Applied(), 1);
    EXPECT_EQ(UserValue("dialOutPrefix"), "71");
    EXPECT_TRUE(m_driver.Visible(Dialog()));
    EXPECT_FALSE(Enabled(COptionsDialog::kApplyId));
    EXPECT_EQ(m_window->reconnects, 0);
}

TEST_F(OptionsDialogTest, ALoginWithoutAUserNameAsksOnTheAccountPageAndLogsInWithThePasswordAsTyped)
{
    testing_telephony::SAccount account;
    // Leading, doubled and trailing spaces are part of the password. If they were trimmed or
    // merged on the way, the login at the end would not match this account.
    account.password = " pass  word ";
    m_server = std::make_unique<testing_telephony::TelephonyServer>(account, m_certs.Issue("localhost"));
    Seed({.credentials = false});
    ASSERT_TRUE(Open());
    OnWindow([](CTestMainWindow &window) { window.Controller().StartLoginThread(false); });
    // The login runs on its own thread, so the request appears some time later and is polled for.
    // Both conditions are read in one call on the window's thread, so they describe the same
    // moment.
    ASSERT_TRUE(Eventually([&] {
        bool asked = false;
        OnWindow([&](CTestMainWindow &window) {
            asked = window.GetOptionsDialog().IsWindowVisible() && window.GetOptionsDialog().IsCredentialsRequired();
        });
        return asked;
    }));
    EXPECT_EQ(SelectedNode(), "Account");
    ASSERT_TRUE(Click(IDOK));
    // Fatal, because the following checks read the first box. The fields are still empty here, so
    // OK is refused, the dialog stays open and nothing is applied.
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "You must provide a valid username and password.");
    EXPECT_EQ(m_boxes.Shown()[0].caption, "CalVora Vistrel - Enterprise");
    EXPECT_EQ(m_boxes.Shown()[0].type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(m_driver.FocusOf(Dialog()), Control(COptionsAccountPage::kUserNameId));
    EXPECT_TRUE(m_driver.Visible(Dialog()));
    EXPECT_EQ(Applied(), 0);

    ASSERT_TRUE(Replace(COptionsAccountPage::kUserNameId, "alice@example.com"));
    ASSERT_TRUE(Replace(COptionsAccountPage::kPasswordId, " pass  word "));
    ASSERT_TRUE(Click(IDOK));
    EXPECT_EQ(Applied(), 1);
    EXPECT_FALSE(m_driver.Visible(Dialog()));
    // The test does not start a second login: applying the credentials is enough for the state to
    // reach LOGGED_IN.
    EXPECT_TRUE(WaitForState("LOGGED_IN"));
    EXPECT_EQ(Working().GetAccountsConfig().GetPassword(), " pass  word ");
}

TEST_F(OptionsDialogTest, AnInvalidPageElsewhereIsSelectedReloadedShownAndFocused)
{
    Seed();
    // Port 80 lies below the lower limit of 1024, so the Connection page is invalid before anyone
    // has opened it.
    SeedUser("\"useSecureConn\"=dword:00000000\n\"hostPort\"=\"80\"\n");
    OpenOptions();
    ASSERT_EQ(SelectedNode(), "General");
    // OK is pressed on General with no edit made, which shows that pages not on view are checked
    // too.
    ASSERT_TRUE(Click(IDOK));
    EXPECT_EQ(SelectedNode(), "Connection");
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown()[0].text, "The port number must be between 1024 and 65535.");
    HWND port = Control(COptionsConnectionPage::kPortId);
    EXPECT_TRUE(m_driver.Visible(port));
    EXPECT_EQ(m_driver.Text(port), "80");
    EXPECT_EQ(m_driver.FocusOf(Dialog()), port);
    EXPECT_TRUE(m_driver.Visible(Dialog()));
    EXPECT_EQ(Applied(), 0);
}

TEST_F(OptionsDialogTest, APageAskedForFromAnotherThreadIsSelectedOnTheDialogsThread)
{
    Seed();
    OpenOptions();
    // The order matters, since each case starts from the selection the one before left. 2 selects
    // Connection and 3 leaves it alone; 1 selects Account and 0 leaves that alone.
    const struct {
        int page;
        const char *selected;
    } cases[] = {{2, "Connection"}, {3, "Connection"}, {1, "Account"}, {0, "Account"}};
    for (const auto &c : cases) {
        std::thread worker([&] { m_window->ShowOptionsPage(c.page); });
        // The selection is read only after the call has returned and the worker has ended, and
        // without polling.
        worker.join();
        EXPECT_EQ(SelectedNode(), c.selected) << c.page;
    }
    const std::vector<CUiDriver::STreeItem> tree = m_driver.TreeSnapshot(Tree());
    // SelectedNode returns the first selected item it finds, so the count is checked separately to
    // rule out a second one.
    EXPECT_EQ(std::count_if(tree.begin(), tree.end(), [](const auto &item) { return item.selected; }), 1);
}

} // namespace options_dialog_test
} // namespace options_test
