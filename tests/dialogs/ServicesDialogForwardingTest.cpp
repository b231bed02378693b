#include "tests/dialogs/ServicesDialogFixture.h"

namespace services_dialog_test {
namespace services_dialog_forwarding_test {

const std::vector<std::string> kAlways = {"Incoming Calls", "Call Forwarding Always"};
const std::vector<std::string> kNoAnswer = {"Incoming Calls", "Call Forwarding No Answer"};

class ServicesDialogForwardingTest : public ServicesDialogTest {
protected:
    void Open(const testing_telephony::SAccount &account = {})
    {
        StartServer(account);
    }
    // Needs Open first, since LogIn seeds the settings with the simulator's port. An answer
    // scripted after this call comes too late for the login's reads.
    void Ready()
    {
        LogIn();
        ShowDialog();
    }
    std::string LastBox() { return m_boxes.Shown().empty() ? "" : m_boxes.Shown().back().text; }
};

TEST_F(ServicesDialogForwardingTest, AlwaysCleansTheNumberShowsWhatWentThenSendsItOnTheNextOK)
{
    Open();
    Ready();
    ASSERT_TRUE(Select(kAlways));
    ASSERT_TRUE(m_driver.Click(PageControl(1030)));
    ASSERT_TRUE(m_driver.ReplaceText(PageControl(1032), "+49 30 1234"));
    // The first OK only strips the blanks, "+49 30 1234" becoming "+49301234", and reports it; the
    // dialog stays open and the controller is not asked to send.
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    const SMessageBoxRequest box = m_boxes.Shown().front();
    EXPECT_EQ(box.text, "Invalid characters have been truncated.\nA phone number must contain only -, 0-9 or a E.164 "
                        "formatted number.");
    EXPECT_EQ(box.caption, "CalVora Vistrel - Enterprise");
    EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONERROR);
    EXPECT_EQ(m_driver.Text(PageControl(1032)), "+49301234");
    EXPECT_TRUE(m_driver.Visible(m_hwnd));
    EXPECT_EQ(m_window.modifies, 0);

    // The number now in the control needs no more cleaning, so the same button sends it and hides
    // the dialog.
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    ASSERT_TRUE(m_server->WaitForReceived("UserCallForwardingAlwaysModifyRequest"));
    const std::vector<std::string> changes = Changes();
    // Exactly one document also shows that the first OK sent nothing.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_NE(changes[0].find("<isActive>true</isActive>"), std::string::npos) << changes[0];
    EXPECT_NE(changes[0].find("+49301234"), std::string::npos) << changes[0];
    EXPECT_FALSE(m_driver.Visible(m_hwnd));
    EXPECT_EQ(m_window.hidden, 1);
}

TEST_F(ServicesDialogForwardingTest, ANumberToSwitchOnMustHoldSomethingDialableAndLosesWhatIsNot)
{
    Open();
    Ready();
    const std::vector<std::string> busy = {"Incoming Calls", "Call Forwarding Busy"};
    const std::vector<std::string> remote = {"Call Control", "Remote Office"};
    // Messages 118, 119, 120 and 216 belong to one page each and mean nothing dialable was left;
    // 265 means some characters were dropped and the rest kept, as "(030) 1234" becomes "0301234".
    const struct {
        std::vector<std::string> page;
        int on, off, edit;
        bool switchOn;
        const char *typed;
        int message; // 0: valid
        const char *shown;
    } cases[] = {
        {kAlways, 1030, 1031, 1032, true, "", 118, ""},
        {kNoAnswer, 1037, 1038, 1039, true, "", 119, ""},
        {busy, 1034, 1035, 1036, true, "", 120, ""},
        {remote, 1070, 1071, 1072, true, "", 216, ""},
        {kAlways, 1030, 1031, 1032, true, "abc", 118, "abc"},
        // The remote office page writes the cleaned number back even when nothing is left.
        {remote, 1070, 1071, 1072, true, "abc", 216, ""},
        {kAlways, 1030, 1031, 1032, true, "al:ice@example.com", 265, "alice@example.com"},
        {remote, 1070, 1071, 1072, true, "(030) 1234", 265, "0301234"},
        {busy, 1034, 1035, 1036, false, "not a number", 0, "not a number"},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.page.back() + " \"" + entry.typed + "\"");
        // The presenter keeps the boxes of earlier rows, so each row compares with the count at
        // its start.
        const std::size_t boxes = m_boxes.Shown().size();
        ASSERT_TRUE(Select(entry.page));
        ASSERT_TRUE(m_driver.Click(PageControl(entry.on)));
        ASSERT_TRUE(m_driver.ReplaceText(PageControl(entry.edit), entry.typed));
        if (!entry.switchOn) {
            ASSERT_TRUE(m_driver.Click(PageControl(entry.off)));
        }
        // Apply runs the page's check but leaves the dialog open for the next row.
        ASSERT_TRUE(m_driver.Click(Control(CServiceDialog::kApplyId)));
        if (entry.message == 0) {
            EXPECT_EQ(m_boxes.Shown().size(), boxes);
        } else {
            ASSERT_EQ(m_boxes.Shown().size(), boxes + 1);
            EXPECT_EQ(LastBox(), ResourceLoader::GetString(entry.message));
            EXPECT_EQ(m_driver.FocusOf(m_hwnd), PageControl(entry.edit));
        }
        EXPECT_EQ(m_driver.Text(PageControl(entry.edit)), entry.shown);
        // Off is always valid: the next case may leave the page.
        ASSERT_TRUE(m_driver.Click(PageControl(entry.off)));
    }
}

TEST_F(ServicesDialogForwardingTest, NoAnswerOffersTheServersRingCountsAndNoneSendsZero)
{
    testing_telephony::SAccount account;
    account.serverVersion = "14.0";
    account.features = {{"34345", false}};
    Open(account);
    Ready();
    ASSERT_TRUE(Select(kNoAnswer));
    const std::vector<std::string> offered = {"None", "2", "3", "4", "5", "6"};
    EXPECT_EQ(m_driver.ComboEntries(PageControl(1057)), offered);
    // The selection is a zero-based index: entry 2 is "3", because "None" takes index 0 and the
    // list has no "1".
    EXPECT_EQ(m_driver.ComboSelection(PageControl(1057)), 2);
    // The count belongs to the switched-on service.
    EXPECT_FALSE(m_driver.Enabled(PageControl(1057)));
    ASSERT_TRUE(m_driver.Click(PageControl(1037)));
    // Without a number the switched-on page would be refused with message 119 and no ring count
    // would be sent.
    ASSERT_TRUE(m_driver.ReplaceText(PageControl(1039), "2000"));
    ASSERT_TRUE(m_driver.PickComboEntry(PageControl(1057), "None"));
    EXPECT_TRUE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    ASSERT_TRUE(m_server->WaitForReceived("UserCallForwardingNoAnswerModifyRequest")) << testing::PrintToString(Changes());
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_NE(Changes()[0].find("<numberOfRings>0</numberOfRings>"), std::string::npos) << Changes()[0];
}

TEST_F(ServicesDialogForwardingTest, ARingCountTheListDoesNotOfferIsShownAsNoneSelectedAndKept)
{
    // The maximum number of rings is one for the process and keeps its last value across
    // sessions: a 14.0 server with feature 34345 sets it to 20 whatever ran before in this process.
    testing_telephony::SAccount account;
    account.serverVersion = "14.0";
    account.features = {{"34345", true}};
    Open(account);
    // Must stand between Open, which creates the simulator, and Ready, whose login reads this
    // answer.
    m_server->Scenario().Services().SetServiceAnswer("UserCallForwardingNoAnswerGetRequest13mp16",
                                                     "<isActive>false</isActive><numberOfRings>25</numberOfRings>");
    Ready();
    ASSERT_TRUE(Select(kNoAnswer));
    // "None" plus 2 to 20 makes 20 entries, so the server's 25 has no entry to select.
    EXPECT_EQ(m_driver.ComboEntries(PageControl(1057)).size(), 20u);
    EXPECT_EQ(m_driver.ComboSelection(PageControl(1057)), -1);
    // Leaving a page writes its edits into the configuration, so this step and the OK after it
    // both get the chance to overwrite the 25 with the empty selection.
    ASSERT_TRUE(Select(kAlways));
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    EXPECT_EQ(ModifiedMask(), 0u);
    EXPECT_EQ(m_window.modifies, 0);
    EXPECT_EQ(m_window.applies, 1);
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        // The configuration is one instance shared with the controller's threads, so it is read
        // under its lock, released at the end of this block.
        CSingleLock lock(&config->GetLock());
        EXPECT_EQ(config->GetCFNAConfig().GetNumberOfRings(), "25");
    }
    EXPECT_TRUE(Changes().empty());
}

} // namespace services_dialog_forwarding_test
} // namespace services_dialog_test
