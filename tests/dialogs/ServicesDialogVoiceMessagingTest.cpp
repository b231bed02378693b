/*
 * Drives the services dialog's two voice messaging pages through their window controls against a
 * simulated server, and checks what they show, refuse, store and send. A test first calls Ready,
 * which sets the server's answers before logging in and showing the dialog, and then clicks and
 * types through m_driver. The results are read in three places: the documents m_server received,
 * the boxes m_boxes recorded, and the record in CServiceConfig. That record is shared with the
 * client's own threads, so the helpers that read or change it take its lock object first.
 */
#include "tests/dialogs/ServicesDialogFixture.h"

#include "core/Folders.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"

#include <filesystem>

// The suite's files are compiled together: this file's names live in a namespace of its own.
namespace services_dialog_test::voice_messaging {
namespace {

// Paths for Select, the group first and then the node. MessagingNodes gives the same nodes as a
// flat list, with a leading space for each level.
const std::vector<std::string> kVoice = {"Messaging", "Voice Messaging"};
const std::vector<std::string> kGreeting = {"Messaging", "Greeting Only Mailbox"};

constexpr const char *kVoiceRead = "UserVoiceMessagingUserGetVoiceManagementRequest13mp8";
constexpr const char *kAdvancedRead = "UserVoiceMessagingUserGetAdvancedVoiceManagementRequest14sp3";
constexpr const char *kGreetingRead = "UserVoiceMessagingUserGetGreetingRequest18";
// VoiceChanges looks for this as a substring, so it also matches a request name that goes on after
// it.
constexpr const char *kVoiceChange = "UserVoiceMessagingUserModifyVoiceManagementRequest";
constexpr const char *kGreetingChange = "UserVoiceMessagingUserModifyGreetingRequest16";
// The group mail server with its one setting: what unified messaging needs.
constexpr const char *kCompleteMailServer =
    "<mailServerSelection>Group Mail Server</mailServerSelection>"
    "<groupMailServerEmailAddress>voicemail@example.com</groupMailServerEmailAddress>";

// The voice messaging page's controls.
constexpr int kOn = 1073, kOff = 1074, kAllCalls = 1053, kBusyCalls = 1054, kUnansweredCalls = 1055;
constexpr int kUnified = 1006, kForward = 1007, kWaitingIndicator = 1028, kForwardAddress = 1027;
constexpr int kNotify = 1044, kNotifyAddress = 1016, kCarbonCopy = 1045, kCarbonCopyAddress = 1017;
constexpr int kTransfer = 1046, kTransferNumber = 1018;
// The greeting-only page's controls.
constexpr int kDisableDeposit = 1114, kDisconnect = 1115, kForwardCall = 1116, kDestination = 1117;

// Adds the steps and lookups that the tests of both pages share. The stored record is reached past
// the dialog, so a test can tell what a page shows from what has been saved.
class ServicesDialogVoiceMessagingTest : public ServicesDialogTest {
protected:
    // The simulator with the account's server version and the answers of `reads` (request,
    // content), logged in, the dialog shown.
    void Ready(const std::string &serverVersion,
               const std::vector<std::pair<std::string, std::string>> &reads = {})
    {
        testing_telephony::SAccount account;
        account.serverVersion = serverVersion;
        StartServer(account);
        // The scenario belongs to the running simulator, so the answers are set after StartServer.
        // They must be there before LogIn, after which the client can ask for them.
        for (const auto &[request, content] : reads)
            m_server->Scenario().Services().SetServiceAnswer(request, content);
        LogIn();
        ShowDialog();
    }

    // The nodes of the "Messaging" group, the group first.
    std::vector<std::string> MessagingNodes()
    {
        // A node of depth 0 decides whether the nodes below it count, until the next one of depth
        // 0. "Messaging" switches the flag on and is added without an indent, "Voice Messaging" at
        // depth 1 is added as " Voice Messaging", and the next group switches the flag off again.
        std::vector<std::string> nodes;
        bool inGroup = false;
        for (const CUiDriver::STreeItem &item : m_driver.TreeSnapshot(Tree())) {
            if (item.depth == 0)
                inGroup = item.text == "Messaging";
            if (inGroup)
                nodes.push_back(std::string(item.depth, ' ') + item.text);
        }
        return nodes;
    }

    int CurrentPage()
    {
        // Stays 0 when the dialog has no current page. The lambda writes to this local by
        // reference, so OnDialog has to have run it by the time it returns.
        int id = 0;
        OnDialog([&](CServicesVstEntDialog &dialog) {
            if (CServicePage *page = dialog.GetCurrentPage())
                id = page->GetDialogId();
        });
        return id;
    }

    // The server's version as the controller reports it; the dialog has acted on it on return.
    void ServerVersion(const std::string &version)
    {
        Settle([&](CServicesVstEntDialog &dialog) { dialog.SetServerVersion(2, version); });
    }

    // Returns a copy, made before `lock` goes out of scope, so a test can compare its values
    // without keeping the shared record locked.
    static CServiceVMConfig StoredVoice()
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        return config->GetVMConfig();
    }
    static CServiceVMGreetingOnlyConfig StoredGreeting()
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        return config->GetVMGreetingOnlyConfig();
    }
    // Changes the stored record as a read from the server would, without a refresh of the pages.
    template <class Change> static void ChangeStored(Change change)
    {
        // The change is handed the whole configuration, so the same helper serves the voice record
        // and the greeting record. Open pages keep what they show; a test that wants the new
        // values on screen has to show the dialog again.
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        change(*config);
    }

    // The voice messaging changes the simulator received (their request names do not end in
    // "ModifyRequest").
    std::vector<std::string> VoiceChanges() const
    {
        // Keeps the order in which the documents arrived. One condition tests both names, so a
        // document is added once at most.
        std::vector<std::string> changes;
        for (const std::string &document : m_server->Received())
            if (Holds(document, kVoiceChange) || Holds(document, kGreetingChange))
                changes.push_back(document);
        return changes;
    }

    // Apply shows whether the dialog sees a difference between its pages and the stored record,
    // which is why the tests use it as the sign of a pending change.
    bool ApplyEnabled() { return m_driver.Enabled(Control(CServiceDialog::kApplyId)); }
    // Waits for the change of `request`, which must be the only voice messaging change sent,
    // and expects `parts` in it.
    std::string Sent(const char *request, std::initializer_list<const char *> parts)
    {
        // The wait comes before the count, because the request may still be on its way when the
        // click on OK returns. The checks are EXPECT ones: the ASSERT macros need a function that
        // returns nothing.
        EXPECT_TRUE(m_server->WaitForReceived(request));
        const std::vector<std::string> changes = VoiceChanges();
        EXPECT_EQ(changes.size(), 1u) << testing::PrintToString(changes);
        // After a failed wait the list can be empty, and front() must not be called on it. The
        // empty text then makes each expected part fail with its name.
        const std::string change = changes.empty() ? "" : changes.front();
        for (const char *part : parts)
            EXPECT_TRUE(Holds(change, part)) << part << " in " << change;
        return change;
    }
    // A plain search for text, not a parse of the document, so the expected parts must be spelled
    // exactly as they are sent, tags included.
    static bool Holds(const std::string &document, const std::string &text)
    {
        return document.find(text) != std::string::npos;
    }
};

TEST_F(ServicesDialogVoiceMessagingTest, ForwardingToAnAddressSendsItWithTheRedirectFlagsAsShown)
{
    // The three redirect flags alternate true, false, true, so a page that mixed up the busy box
    // with either of its neighbours would fail below.
    Ready("17.0",
          {{kVoiceRead, "<isActive>true</isActive><processing>Unified Voice and Email Messaging</processing>"
                        "<alwaysRedirectToVoiceMail>true</alwaysRedirectToVoiceMail>"
                        "<busyRedirectToVoiceMail>false</busyRedirectToVoiceMail>"
                        "<noAnswerRedirectToVoiceMail>true</noAnswerRedirectToVoiceMail>"}});
    EXPECT_EQ(MessagingNodes(), (std::vector<std::string>{"Messaging", " Voice Messaging"}));
    ASSERT_TRUE(Select(kVoice));
    EXPECT_EQ(m_driver.Text(PageControl(CServicePage::kTitleId)), " Voice Messaging");
    EXPECT_EQ(m_driver.Check(PageControl(kOn)), BST_CHECKED);
    EXPECT_EQ(m_driver.Check(PageControl(kUnified)), BST_CHECKED);
    // The waiting indicator goes with unified messaging and the address field with forwarding.
    // Just one of the two is enabled here, and the click on the forwarding radio further down
    // swaps them.
    EXPECT_TRUE(m_driver.Enabled(PageControl(kWaitingIndicator)));
    EXPECT_FALSE(m_driver.Enabled(PageControl(kForwardAddress)));
    EXPECT_EQ(m_driver.Check(PageControl(kAllCalls)), BST_CHECKED);
    EXPECT_EQ(m_driver.Check(PageControl(kBusyCalls)), BST_UNCHECKED);
    EXPECT_EQ(m_driver.Check(PageControl(kUnansweredCalls)), BST_CHECKED);

    // A reload of a record whose redirect flags are clear shows them clear.
    ChangeStored([](CServiceConfig &config) {
        config.GetVMConfig().SetAlwaysRedirectToVoiceMail(false);
        config.GetVMConfig().SetNoAnswerRedirectToVoiceMail(false);
    });
    // ChangeStored does not touch the open page, so the dialog is shown again to make it load the
    // record.
    ShowDialog();
    for (int box : {kAllCalls, kBusyCalls, kUnansweredCalls})
        EXPECT_EQ(m_driver.Check(PageControl(box)), BST_UNCHECKED) << box;
    // Filling the controls from the record must not count as an edit by the user.
    EXPECT_FALSE(ApplyEnabled());

    ASSERT_TRUE(m_driver.Click(PageControl(kForward)));
    EXPECT_FALSE(m_driver.Enabled(PageControl(kWaitingIndicator)));
    EXPECT_TRUE(m_driver.Enabled(PageControl(kForwardAddress)));
    EXPECT_TRUE(ApplyEnabled());
    ASSERT_TRUE(m_driver.ReplaceText(PageControl(kForwardAddress), "bob@example.com"));
    // The reload left all three boxes clear, so this one click makes busy calls the only flag that
    // is set.
    ASSERT_TRUE(m_driver.Click(PageControl(kBusyCalls)));
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));

    // Each flag is now the opposite of the server's first answer: true, false, true has become
    // false, true, false. A change built from the old record would therefore not match. The
    // address is matched from the ">" that ends its opening tag, so attributes in that tag make no
    // difference.
    Sent(kVoiceChange, {"<isActive>true</isActive>", "<processing>Deliver To Email Address Only</processing>",
                        ">bob@example.com</voiceMessageDeliveryEmailAddress>",
                        "<alwaysRedirectToVoiceMail>false</alwaysRedirectToVoiceMail>",
                        "<busyRedirectToVoiceMail>true</busyRedirectToVoiceMail>",
                        "<noAnswerRedirectToVoiceMail>false</noAnswerRedirectToVoiceMail>"});
    // Delivery to an address needs no mail server of the user's.
    EXPECT_TRUE(m_boxes.Shown().empty());
    EXPECT_FALSE(m_driver.Visible(m_hwnd));
}

TEST_F(ServicesDialogVoiceMessagingTest, ACheckedFieldMustHoldAnAddressOrANumberAlsoWhileOff)
{
    // The mail server is complete so that the valid cases below, applied with unified messaging,
    // bring up no warning about it. Such a box would upset their count.
    Ready("17.0", {{kAdvancedRead, kCompleteMailServer}});
    ASSERT_TRUE(Select(kVoice));
    // Off, as the server has it: only the two radios can be used.
    for (int id :
         {kAllCalls, kUnified, kForward, kWaitingIndicator, kNotify, kCarbonCopy, kTransfer, kNotifyAddress})
        EXPECT_FALSE(m_driver.Enabled(PageControl(id))) << id;
    EXPECT_TRUE(m_driver.Enabled(PageControl(kOn)));
    EXPECT_TRUE(m_driver.Enabled(PageControl(kOff)));

    // One row is one attempt to apply the page: which box is used, what is typed in its field, and
    // how the page answers.
    const struct {
        int box; // a check box, or the forwarding radio
        int edit;
        const char *typed;
        // False clicks the box a second time after typing, so the text stays in a field that is
        // switched off.
        bool keepChecked;
        // True chooses the Off radio before Apply, with the box still checked and the text still
        // in place.
        bool off;
        int message; // 0: valid
        // What the field holds after Apply. A refused address is emptied. A number without digits,
        // such as "abc", stays as typed, while "555 1234" is refused with message 265 but left as
        // "5551234", ready to be applied again.
        const char *shown;
    } cases[] = {
        {kForward, kForwardAddress, "bob.example.com@", true, false, 133, ""},
        {kForward, kForwardAddress, "bob@example", true, false, 133, ""},
        {kForward, kForwardAddress, "bob", true, false, 133, ""},
        // A domain alone is no address, though it has a "." and enough characters.
        {kForward, kForwardAddress, "bob.example.com", true, false, 133, ""},
        {kNotify, kNotifyAddress, "alice.example.com", true, false, 134, ""},
        {kCarbonCopy, kCarbonCopyAddress, "carol.smith.example", true, false, 201, ""},
        {kNotify, kNotifyAddress, "bob@localhost", true, false, 134, ""},
        {kCarbonCopy, kCarbonCopyAddress, "carol", true, false, 201, ""},
        // Cleaned, not refused: what cannot be in an address goes.
        {kCarbonCopy, kCarbonCopyAddress, "carol smith@example.com", true, false, 0,
         "carolsmith@example.com"},
        // An address whose box is unchecked is not looked at.
        {kNotify, kNotifyAddress, "bob", false, false, 0, "bob"},
        {kTransfer, kTransferNumber, "555 1234", true, false, 265, "5551234"},
        {kTransfer, kTransferNumber, "", true, false, 136, ""},
        {kTransfer, kTransferNumber, "abc", true, false, 136, "abc"},
        // Off leaves the fields as they are, and they are still checked.
        {kNotify, kNotifyAddress, "bob", true, true, 134, ""},
        {kTransfer, kTransferNumber, "(030) 1234", true, true, 265, "0301234"},
    };
    // The cases run on one open dialog, and each inherits what the one before it left on the page.
    for (const auto &entry : cases) {
        SCOPED_TRACE(std::to_string(entry.box) + " \"" + entry.typed + "\"");
        // Start from a page with nothing to check: switched on, unified messaging, no box checked.
        ASSERT_TRUE(m_driver.Click(PageControl(kOn)));
        // Works only after the click on kOn, since this radio is disabled while Off is chosen, as
        // it is after a case with `off` set.
        ASSERT_TRUE(m_driver.Click(PageControl(kUnified)));
        // A click toggles a check box, so only those that are checked are clicked.
        for (int box : {kNotify, kCarbonCopy, kTransfer})
            if (m_driver.Check(PageControl(box)) == BST_CHECKED)
                ASSERT_TRUE(m_driver.Click(PageControl(box)));
        // Boxes and changes add up over the whole table, so each case compares with the counts
        // taken at its own start.
        const std::size_t boxes = m_boxes.Shown().size();
        const int modifies = m_window.modifies;

        // The box comes before the text because its field is disabled while it is unchecked. For
        // kForward the click chooses a radio instead.
        ASSERT_TRUE(m_driver.Click(PageControl(entry.box)));
        ASSERT_TRUE(m_driver.ReplaceText(PageControl(entry.edit), entry.typed));
        if (!entry.keepChecked) {
            ASSERT_TRUE(m_driver.Click(PageControl(entry.box)));
            EXPECT_FALSE(m_driver.Enabled(PageControl(entry.edit)));
        }
        if (entry.off) {
            ASSERT_TRUE(m_driver.Click(PageControl(kOff)));
            for (int id : {kAllCalls, kBusyCalls, kUnansweredCalls, kUnified, kForward, kWaitingIndicator,
                           kForwardAddress, kNotify, kCarbonCopy, kTransfer, kNotifyAddress,
                           kCarbonCopyAddress, kTransferNumber})
                EXPECT_FALSE(m_driver.Enabled(PageControl(id))) << id;
            EXPECT_TRUE(m_driver.Enabled(PageControl(kOn)));
            EXPECT_TRUE(m_driver.Enabled(PageControl(kOff)));
        }
        // Apply and not OK, since the dialog has to stay open for the next case.
        ASSERT_TRUE(m_driver.Click(Control(CServiceDialog::kApplyId)));
        if (entry.message == 0) {
            EXPECT_EQ(m_boxes.Shown().size(), boxes);
        } else {
            // Has to stop the test on failure: without a new box, back() would give the box of an
            // earlier case, or there would be none at all.
            ASSERT_EQ(m_boxes.Shown().size(), boxes + 1);
            EXPECT_EQ(m_boxes.Shown().back().text, ResourceLoader::GetString(entry.message));
            EXPECT_EQ(m_driver.FocusOf(m_hwnd), PageControl(entry.edit));
            // A page that does not validate sends nothing.
            EXPECT_EQ(m_window.modifies, modifies);
            // The refused page was not saved to the record either. The bit must also be clear of
            // the valid cases applied earlier in the table.
            EXPECT_EQ(ModifiedMask() & SERVICE_MODIFIED_VM, 0u);
        }
        EXPECT_EQ(m_driver.Text(PageControl(entry.edit)), entry.shown);
    }
}

// Switches voice messaging on with unified messaging and presses OK.
class ServicesDialogVoiceMailServerTest : public ServicesDialogVoiceMessagingTest {
protected:
    // Expects a record that is off with unified messaging already chosen, so the click on kOn is
    // the only edit. The click on OK does not return while a warning is held open, so a test that
    // holds one calls this on another thread. A failed ASSERT ends this function and not the test
    // that called it.
    void SwitchOnAndOK()
    {
        ASSERT_TRUE(Select(kVoice));
        ASSERT_EQ(m_driver.Check(PageControl(kUnified)), BST_CHECKED);
        ASSERT_TRUE(m_driver.Click(PageControl(kOn)));
        ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    }
};

TEST_F(ServicesDialogVoiceMailServerTest,
       UnifiedMessagingWithoutACompleteMailServerWarnsOnceWithoutALockAndStillSends)
{
    // The server names its group mail server without the server's address.
    Ready("17.0", {{kAdvancedRead, "<mailServerSelection>Group Mail Server</mailServerSelection>"}});
    // A mail server named without its address does not count as set up, so the stored flag is
    // false and the warning is due.
    ASSERT_FALSE(StoredVoice().GetMailServerSelection());
    // Held boxes stay open until CloseBox, which gives the test time to look at the lock. It must
    // be set before the thread starts.
    m_boxes.HoldBoxes(true);
    HANDLE user = StartThread([&] { SwitchOnAndOK(); });
    ASSERT_TRUE(m_boxes.WaitForOpenBox(10000));
    // While the warning is open the reader thread can store what the server sends.
    CCriticalSection &lock = CServiceConfig::GetInstance()->GetLock();
    // Tried from this thread, which is not the one that opened the warning, so a lock held around
    // the box shows up as a failure. TryLock reports it at once where a plain lock would hang the
    // test.
    const bool free = lock.TryLock();
    if (free)
        lock.Unlock();
    // EXPECT and not ASSERT: leaving the test here would leave the box open and the thread
    // running.
    EXPECT_TRUE(free);
    m_boxes.CloseBox(IDOK);
    // The thread uses the fixture through its captured reference, so it must have ended before the
    // results are read and before the test returns.
    WaitForSingleObject(user, INFINITE);
    CloseHandle(user);

    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    const SMessageBoxRequest box = m_boxes.Shown().front();
    EXPECT_EQ(box.text, ResourceLoader::GetString(155));
    EXPECT_EQ(box.caption, "CalVora Vistrel - Enterprise");
    // The icon is one value within several bits, so it is masked and compared as a whole; topmost
    // is a single bit and is only tested for being set.
    EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONEXCLAMATION);
    EXPECT_NE(box.type & MB_TOPMOST, 0u);
    Sent(kVoiceChange,
         {"<isActive>true</isActive>", "<processing>Unified Voice and Email Messaging</processing>"});
    // The flag is the server's, not the page's.
    EXPECT_FALSE(StoredVoice().GetMailServerSelection());
}

TEST_F(ServicesDialogVoiceMailServerTest, UnifiedMessagingWithACompleteMailServerSendsWithoutAWord)
{
    // The user's own mail server, password and all.
    constexpr const char *kPassword = "Mailbox-Secret-4711";
    Ready("17.0",
          {{kAdvancedRead,
            std::string("<mailServerSelection>Personal Mail Server</mailServerSelection>"
                        "<personalMailServerNetAddress>mail.example.com</personalMailServerNetAddress>"
                        "<personalMailServerEmailAddress>alice@example.com</personalMailServerEmailAddress>"
                        "<personalMailServerUserId>alice</personalMailServerUserId>"
                        "<personalMailServerPassword>") +
                kPassword + "</personalMailServerPassword>"}});
    // With the server's address, the mail address, the user id and the password all given, the
    // stored flag is true, and that is what keeps the warning away.
    ASSERT_TRUE(StoredVoice().GetMailServerSelection());
    // Called directly on this thread, because no box is expected that could block it.
    SwitchOnAndOK();
    Sent(kVoiceChange, {"<isActive>true</isActive>"});
    EXPECT_TRUE(m_boxes.Shown().empty());
    EXPECT_TRUE(StoredVoice().GetMailServerSelection());
    // Nothing in the logs folder holds the password.
    const std::filesystem::path logs =
        std::filesystem::path(GetLogFilePath("Application_Log.txt")).parent_path();
    // Goes through subfolders too. A missing logs folder makes the iterator throw, so the check
    // cannot pass just because there was nothing to search.
    for (const auto &file : std::filesystem::recursive_directory_iterator(logs))
        if (file.is_regular_file())
            EXPECT_FALSE(Holds(testing_support::ReadFileText(file.path().string()), kPassword))
                << file.path();
}

TEST_F(ServicesDialogVoiceMessagingTest, TheGreetingOnlyNodeFollowsTheServersVersion)
{
    Ready("17.0");
    EXPECT_EQ(MessagingNodes(), (std::vector<std::string>{"Messaging", " Voice Messaging"}));
    OnDialog([](CServicesVstEntDialog &dialog) { dialog.SelectService(SERVICE_PAGE_VM); });
    EXPECT_EQ(SelectedText(), "Voice Messaging");
    OnDialog([](CServicesVstEntDialog &dialog) { dialog.SelectService(SERVICE_PAGE_VM_GREETING_ONLY); });
    // 258 is the page that the selection before this one opened: asking for a service without a
    // node leaves the current page in place.
    EXPECT_EQ(CurrentPage(), 258);
    EXPECT_NE(SelectedText(), "Greeting Only Mailbox");

    const std::vector<std::string> withGreeting = {"Messaging", " Voice Messaging", " Greeting Only Mailbox"};
    const std::vector<std::string> without = {"Messaging", " Voice Messaging"};
    // Applied in turn to the same open dialog, so the node has to come and go more than once. The
    // last entry must be one that shows the node, because the steps after the loop select it.
    const struct {
        const char *version;
        bool greeting;
    } versions[] = {{"18.0", true}, {"19.2", true}, {"1", true}, {"17.0", false}, {"9", false}, {"18", true}};
    for (const auto &entry : versions) {
        SCOPED_TRACE(entry.version);
        ServerVersion(entry.version);
        EXPECT_EQ(MessagingNodes(), entry.greeting ? withGreeting : without);
    }

    OnDialog([](CServicesVstEntDialog &dialog) { dialog.SelectService(SERVICE_PAGE_VM_GREETING_ONLY); });
    EXPECT_EQ(SelectedText(), "Greeting Only Mailbox");
    EXPECT_EQ(CurrentPage(), 316);
    EXPECT_EQ(m_driver.Text(PageControl(CServicePage::kTitleId)), " Greeting Only Mailbox");
    // An older server takes the page away: the first service is shown again.
    ServerVersion("17.0");
    // The node that was selected no longer exists, so both the selection in the tree and the page
    // shown have to move to another service.
    EXPECT_EQ(SelectedText(), "Anonymous Call Rejection");
    EXPECT_EQ(CurrentPage(), 181);
}

TEST_F(ServicesDialogVoiceMessagingTest, ForwardingAfterTheGreetingNeedsADialableNumberAndSendsIt)
{
    Ready("18.0");
    EXPECT_EQ(MessagingNodes(),
              (std::vector<std::string>{"Messaging", " Voice Messaging", " Greeting Only Mailbox"}));
    ASSERT_TRUE(Select(kGreeting));
    // No greeting answer was set, so the page opens with messages allowed, and the controls that
    // depend on the box are disabled.
    EXPECT_EQ(m_driver.Check(PageControl(kDisableDeposit)), BST_UNCHECKED);
    for (int id : {kDisconnect, kForwardCall, kDestination})
        EXPECT_FALSE(m_driver.Enabled(PageControl(id))) << id;

    // The server's setting changed meanwhile to what the user now picks: nothing to apply.
    ChangeStored(
        [](CServiceConfig &config) { config.GetVMGreetingOnlyConfig().SetDisableMessageDeposit(true); });
    ASSERT_TRUE(m_driver.Click(PageControl(kDisableDeposit)));
    EXPECT_TRUE(m_driver.Enabled(PageControl(kDisconnect)));
    EXPECT_TRUE(m_driver.Enabled(PageControl(kForwardCall)));
    EXPECT_FALSE(m_driver.Enabled(PageControl(kDestination)));
    // Apply follows a comparison with the stored record, not the click itself: the record was just
    // set to true and the page now says true as well. The forwarding radio then makes the two
    // differ.
    EXPECT_FALSE(ApplyEnabled());

    ASSERT_TRUE(m_driver.Click(PageControl(kForwardCall)));
    EXPECT_TRUE(m_driver.Enabled(PageControl(kDestination)));
    EXPECT_TRUE(ApplyEnabled());
    // The order matters: the last entry leaves "5551234" in the field, and that is the number OK
    // accepts and sends below.
    const struct {
        const char *typed;
        int message;
        const char *shown;
    } invalid[] = {{"", 159, ""}, {"abc", 159, "abc"}, {"555 1234", 265, "5551234"}};
    for (const auto &entry : invalid) {
        SCOPED_TRACE(entry.typed);
        const std::size_t boxes = m_boxes.Shown().size();
        ASSERT_TRUE(m_driver.ReplaceText(PageControl(kDestination), entry.typed));
        ASSERT_TRUE(m_driver.Click(Control(CServiceDialog::kApplyId)));
        ASSERT_EQ(m_boxes.Shown().size(), boxes + 1);
        EXPECT_EQ(m_boxes.Shown().back().text, ResourceLoader::GetString(entry.message));
        EXPECT_EQ(m_driver.FocusOf(m_hwnd), PageControl(kDestination));
        EXPECT_EQ(m_driver.Text(PageControl(kDestination)), entry.shown);
    }
    // Three refused attempts to apply must have sent nothing, or the single change expected after
    // OK would not be the only one.
    EXPECT_TRUE(Changes().empty());
    EXPECT_TRUE(VoiceChanges().empty());

    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    Sent(kGreetingChange, {"<disableMessageDeposit>true</disableMessageDeposit>",
                           "<disableMessageDepositAction>Forward</disableMessageDepositAction>",
                           "<greetingOnlyForwardDestination>5551234</greetingOnlyForwardDestination>"});
}

TEST_F(ServicesDialogVoiceMessagingTest, AGreetingWithoutAnActionShowsNoRadioAndSavesNoneBack)
{
    // The answer sets the flag but names no action, a state that neither radio stands for.
    Ready("18.0", {{kGreetingRead, "<disableMessageDeposit>true</disableMessageDeposit>"}});
    ASSERT_TRUE(Select(kGreeting));
    EXPECT_EQ(m_driver.Check(PageControl(kDisableDeposit)), BST_CHECKED);
    EXPECT_EQ(m_driver.Check(PageControl(kDisconnect)), BST_UNCHECKED);
    EXPECT_EQ(m_driver.Check(PageControl(kForwardCall)), BST_UNCHECKED);
    EXPECT_TRUE(m_driver.Enabled(PageControl(kDisconnect)));
    EXPECT_FALSE(m_driver.Enabled(PageControl(kDestination)));

    // Allowing messages again is a change; the action stays none.
    ASSERT_TRUE(m_driver.Click(PageControl(kDisableDeposit)));
    EXPECT_FALSE(m_driver.Enabled(PageControl(kDisconnect)));
    EXPECT_TRUE(ApplyEnabled());
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    // Sent checks only what must be there, so the document is kept to check what must not.
    const std::string change =
        Sent(kGreetingChange, {"<disableMessageDeposit>false</disableMessageDeposit>"});
    // Searched for without brackets, so an empty element would be found as well. The shorter name
    // of the flag does not contain this one.
    EXPECT_FALSE(Holds(change, "disableMessageDepositAction")) << change;
    EXPECT_EQ(StoredGreeting().GetDisableMessageDepositAction(), CServiceVMGreetingOnlyConfig::ACTION_NONE);
}

TEST_F(ServicesDialogVoiceMessagingTest, CancelPutsBackTheVoiceMessagingRecordsTheDialogSaved)
{
    Ready("18.0");
    ASSERT_TRUE(Select(kVoice));
    ASSERT_TRUE(m_driver.Click(PageControl(kOn)));
    ASSERT_TRUE(m_driver.Click(PageControl(kAllCalls)));
    ASSERT_TRUE(Select(kGreeting));
    ASSERT_TRUE(m_driver.Click(PageControl(kDisableDeposit)));
    ASSERT_TRUE(m_driver.Click(PageControl(kDisconnect)));
    ASSERT_TRUE(Select(kVoice));
    // The move back to the first page made the dialog leave the greeting page too, so the choices
    // of both pages are in the record by now, with one bit for each. Without them Cancel would
    // have nothing to undo.
    EXPECT_EQ(ModifiedMask(), SERVICE_MODIFIED_VM | SERVICE_MODIFIED_VM_GREETING_ONLY);

    ASSERT_TRUE(m_driver.Click(Control(IDCANCEL)));
    EXPECT_EQ(ModifiedMask(), 0u);
    // The record is back to the state of the login: off, no redirect, messages allowed and no
    // action.
    EXPECT_FALSE(StoredVoice().IsActive());
    EXPECT_FALSE(StoredVoice().GetAlwaysRedirectToVoiceMail());
    EXPECT_FALSE(StoredGreeting().GetDisableMessageDeposit());
    EXPECT_EQ(StoredGreeting().GetDisableMessageDepositAction(), CServiceVMGreetingOnlyConfig::ACTION_NONE);
    EXPECT_TRUE(Changes().empty());
    EXPECT_TRUE(VoiceChanges().empty());
}

} // namespace
} // namespace services_dialog_test::voice_messaging
