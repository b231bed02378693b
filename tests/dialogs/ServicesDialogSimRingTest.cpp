/*
 * Drives the simultaneous ringing page of the services dialog against a scripted server and checks
 * what the user's edits become on their way out. An edit first lives in the list control. Leaving
 * the page, Apply or OK validates it and writes it to the shared configuration, with a mask of
 * what changed; Apply and OK then send the commands. The tests read each stage: rows through
 * Numbers, the record through RecordNumbers and ModifiedMask, commands through ReceivedCommands.
 * Ready comes first in every test, since the other helpers act on the page it opens.
 */
#include "tests/dialogs/ServicesDialogFixture.h"

#include "dataprotocol/ZRISimRingCommands.h"
#include "platform/ui/TimerClock.h"

namespace services_dialog_test {
namespace services_dialog_sim_ring_test {

const std::vector<std::string> kSimRing = {"Incoming Calls", "Simultaneous Ringing"};
const std::vector<std::string> kAlways = {"Incoming Calls", "Call Forwarding Always"};
constexpr int kOnId = 1067;
constexpr int kOffId = 1068;
constexpr int kListId = 1052;
constexpr int kAddId = 1060;
constexpr int kDeleteId = 1062;

// The simultaneous ring page of a user whose ring list the server holds.
class ServicesDialogSimRingTest : public ServicesDialogTest {
protected:
    // The answer is set between server start and login, so the login already meets this list. An
    // ASSERT that fails in here ends only this helper; the calling test runs on.
    void Ready(const std::vector<std::pair<std::string, bool>> &numbers, bool active = false)
    {
        StartServer();
        m_server->Scenario().Services().SetServiceAnswer("UserSimultaneousRingPersonalGetRequest14sp4",
                                                         testing_telephony::ServiceAnswers::SimRingContent(
                                                             active, false, numbers));
        LogIn();
        ShowDialog();
        ASSERT_TRUE(Select(kSimRing));
    }

    HWND List() { return PageControl(kListId); }
    std::vector<std::string> Numbers()
    {
        // One entry per row, empty for a row without cells, so an index in the result is also the
        // row number that ClickCell and EditNumber take.
        std::vector<std::string> numbers;
        for (const auto &row : m_driver.ListSnapshot(List()).rows)
            numbers.push_back(row.cells.empty() ? "" : row.cells[0]);
        return numbers;
    }
    void AddNumber(const std::string &number)
    {
        // Add opens the cell editor on the new row by itself, whereas EditNumber has to
        // double-click an existing row first.
        ASSERT_TRUE(m_driver.Click(PageControl(kAddId)));
        TypeIntoCellEditor(List(), number);
    }
    void EditNumber(int row, const std::string &number)
    {
        ASSERT_TRUE(m_driver.DoubleClickCell(List(), row, 0));
        TypeIntoCellEditor(List(), number);
    }
    void LeaveAndComeBack()
    {
        // Leaving is what validates the page and writes it to the record. Select also returns true
        // when the page refuses to be left, so a test that expects a refusal checks SelectedText
        // instead.
        ASSERT_TRUE(Select(kAlways));
        ASSERT_TRUE(Select(kSimRing));
    }
    std::string LastBox() { return m_boxes.Shown().empty() ? "" : m_boxes.Shown().back().text; }

    static CServiceSRConfig Record()
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        // The configuration is shared, so it is read under its lock. The returned copy is built
        // before the lock is released, which lets a test keep one as its value from before.
        CSingleLock lock(&config->GetLock());
        return config->GetSRConfig();
    }
    // The numbers of the record as the next send would treat them.
    static std::vector<std::string> RecordNumbers()
    {
        std::vector<std::string> numbers;
        // Each entry reads as stored>current plus flags. "5551>5551" is a number the server holds
        // unchanged, ">5553 changed" has no stored number and goes out as an addition, and
        // "5551>5551 pending" was deleted on the page and still has to be deleted on the server.
        for (const SSimRingPhoneNumber &entry : Record().GetPhoneNumberList())
            numbers.push_back(entry.GetStoredPhoneNumber() + ">" + entry.GetPhoneNumber() +
                              (entry.IsPending() ? " pending" : "") + (entry.IsPhoneNumberChanged() ? " changed" : ""));
        return numbers;
    }
};

// Each validation after the first has to recognise the row it already recorded. Taken for new
// again, 5553 would stand in the record twice and go out as two additions.
TEST_F(ServicesDialogSimRingTest, ANumberAddedOnThePageGoesOutOnceHoweverOftenThePageValidates)
{
    Ready({{"5551", false}, {"5552", false}});
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"5551", "5552"}));
    AddNumber("5553");
    EXPECT_TRUE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));
    LeaveAndComeBack();
    // Compared for equality: the list bit alone may be set, which is why no settings command is
    // expected at the end.
    EXPECT_EQ(ModifiedMask(), SERVICE_MODIFIED_SR_LIST);
    LeaveAndComeBack();
    EXPECT_EQ(RecordNumbers(), (std::vector<std::string>{"5551>5551", "5552>5552", ">5553 changed"}));
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    // Commands arrive in their own time, so the test waits for the addition before it counts.
    ASSERT_TRUE(m_server->WaitForReceived(CZRISimRingCommands::kAddRequest));
    const std::vector<std::string> added = ReceivedCommands(CZRISimRingCommands::kAddRequest);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(added[0].find("<phoneNumber>5553</phoneNumber>"), std::string::npos) << added[0];
    EXPECT_TRUE(ReceivedCommands(CZRISimRingCommands::kDeleteRequest).empty());
    EXPECT_TRUE(ReceivedCommands(CZRISimRingCommands::kSettingsRequest).empty());
}

// The two steps must not cancel out, although the list ends with the same two numbers it began
// with: the server gets one delete and one add for 5551.
TEST_F(ServicesDialogSimRingTest, ANumberDeletedAndAddedAgainAsANewRowIsDeletedAndAdded)
{
    Ready({{"5551", false}, {"5552", false}});
    ASSERT_TRUE(m_driver.ClickCell(List(), 0, 0));
    ASSERT_TRUE(m_driver.Click(PageControl(kDeleteId)));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"5552"}));
    AddNumber("5551");
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"5552", "5551"}));
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    // Only the addition is waited for, so the counts below also expect the delete to have arrived
    // by then.
    ASSERT_TRUE(m_server->WaitForReceived(CZRISimRingCommands::kAddRequest));
    const std::vector<std::string> deleted = ReceivedCommands(CZRISimRingCommands::kDeleteRequest);
    const std::vector<std::string> added = ReceivedCommands(CZRISimRingCommands::kAddRequest);
    ASSERT_EQ(deleted.size(), 1u);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(deleted[0].find("<phoneNumber>5551</phoneNumber>"), std::string::npos) << deleted[0];
    EXPECT_NE(added[0].find("<phoneNumber>5551</phoneNumber>"), std::string::npos) << added[0];
}

// The new row has the same number as the stored entry just deleted. Matched by number alone, it
// could be tied to that entry, and the later edit would turn into a modify command.
TEST_F(ServicesDialogSimRingTest, ANewRowWithADeletedNumberStaysAnAdditionWhenItIsEditedLater)
{
    Ready({{"5551", false}, {"5552", false}});
    ASSERT_TRUE(m_driver.ClickCell(List(), 0, 0));
    ASSERT_TRUE(m_driver.Click(PageControl(kDeleteId)));
    AddNumber("5551");
    LeaveAndComeBack();
    // The new row (now the second) is edited after its first validation.
    ASSERT_TRUE(m_driver.ClickCell(List(), 1, 1));
    // Rows and record entries don't line up here: the deleted 5551 stays in the record without a
    // row, so row 1 of the list is the third entry of the record.
    EditNumber(1, "5553");
    LeaveAndComeBack();
    EXPECT_EQ(RecordNumbers(), (std::vector<std::string>{"5551>5551 pending", "5552>5552", ">5553 changed"}));
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    ASSERT_TRUE(m_server->WaitForReceived(CZRISimRingCommands::kAddRequest));
    const std::vector<std::string> added = ReceivedCommands(CZRISimRingCommands::kAddRequest);
    const std::vector<std::string> deleted = ReceivedCommands(CZRISimRingCommands::kDeleteRequest);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(added[0].find("<phoneNumber>5553</phoneNumber>"), std::string::npos) << added[0];
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_NE(deleted[0].find("<phoneNumber>5551</phoneNumber>"), std::string::npos) << deleted[0];
    EXPECT_TRUE(ReceivedCommands(CZRISimRingCommands::kModifyRequest).empty());
}

// After the rename the first entry still carries 5551 as its stored number, and the new row shows
// 5551 too. Deleting that row must drop the entry without a stored number and leave the renamed
// one alone.
TEST_F(ServicesDialogSimRingTest, DeletingANewRowTakesOutOnlyThatAdditionNotARenamedNumber)
{
    Ready({{"5551", false}});
    EditNumber(0, "5552");
    AddNumber("5551");
    LeaveAndComeBack();
    ASSERT_TRUE(m_driver.ClickCell(List(), 1, 0));
    ASSERT_TRUE(m_driver.Click(PageControl(kDeleteId)));
    LeaveAndComeBack();
    // This one entry yields two commands: an add for 5552 and a delete.
    EXPECT_EQ(RecordNumbers(), (std::vector<std::string>{"5551>5552 pending changed"}));
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    ASSERT_TRUE(m_server->WaitForReceived(CZRISimRingCommands::kAddRequest));
    const std::vector<std::string> added = ReceivedCommands(CZRISimRingCommands::kAddRequest);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(added[0].find("<phoneNumber>5552</phoneNumber>"), std::string::npos) << added[0];
    EXPECT_EQ(ReceivedCommands(CZRISimRingCommands::kDeleteRequest).size(), 1u);
}

// List and settings travel in separate commands, each with its own bit in the mask. A click in
// column 1 changes a row but not its number, so a modify command for 5552 is enough.
TEST_F(ServicesDialogSimRingTest, AnAnswerConfirmationAloneChangesTheListAndOffChangesTheSettings)
{
    Ready({{"5551", false}, {"5552", false}}, true);
    EXPECT_EQ(m_driver.Check(PageControl(kOnId)), BST_CHECKED);
    ASSERT_TRUE(m_driver.ClickCell(List(), 1, 1));
    LeaveAndComeBack();
    EXPECT_EQ(ModifiedMask(), SERVICE_MODIFIED_SR_LIST);
    ASSERT_TRUE(m_driver.Click(Control(CServiceDialog::kApplyId)));
    ASSERT_TRUE(m_server->WaitForReceived(CZRISimRingCommands::kModifyRequest));
    const std::vector<std::string> modified = ReceivedCommands(CZRISimRingCommands::kModifyRequest);
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_NE(modified[0].find("<phoneNumber>5552</phoneNumber>"), std::string::npos) << modified[0];
    EXPECT_TRUE(ReceivedCommands(CZRISimRingCommands::kSettingsRequest).empty());

    ASSERT_TRUE(m_driver.Click(PageControl(kOffId)));
    LeaveAndComeBack();
    // Only the settings bit is set, because the Apply above has already cleared the list bit.
    EXPECT_EQ(ModifiedMask(), SERVICE_MODIFIED_SR);
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    ASSERT_TRUE(m_server->WaitForReceived(CZRISimRingCommands::kSettingsRequest));
    const std::vector<std::string> settings = ReceivedCommands(CZRISimRingCommands::kSettingsRequest);
    ASSERT_EQ(settings.size(), 1u);
    EXPECT_NE(settings[0].find("<isActive>false</isActive>"), std::string::npos) << settings[0];
    // The received commands pile up over the whole test, so a count of 1 means that OK sent no
    // second modify.
    EXPECT_EQ(ReceivedCommands(CZRISimRingCommands::kModifyRequest).size(), 1u);
}

TEST_F(ServicesDialogSimRingTest, AFailedValidationLeavesRecordAndMaskAsTheyWereAndTheCellAsTyped)
{
    Ready({});
    AddNumber("0");
    // The same "abc" gives message 265 while the service is off and 10080 once On is checked. The
    // case with On has to stay last, since nothing switches the page back to Off.
    const struct {
        const char *what;
        std::string typed;
        bool switchOn;
        int message;
    } cases[] = {
        {"33 characters", std::string(33, '1'), false, 262},
        {"no digits", "abc", false, 265},
        {"no digits in the only row of a service switched on", "abc", true, 10080},
    };
    // Taken while "0" stands only on the page, before any validation.
    const CServiceSRConfig before = Record();
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.what);
        EditNumber(0, entry.typed);
        if (entry.switchOn) {
            ASSERT_TRUE(m_driver.Click(PageControl(kOnId)));
        }
        // Counted just before Apply, so that a box shown by the edit or the On click would not
        // pass for the expected one.
        const std::size_t boxes = m_boxes.Shown().size();
        ASSERT_TRUE(m_driver.Click(Control(CServiceDialog::kApplyId)));
        ASSERT_EQ(m_boxes.Shown().size(), boxes + 1);
        EXPECT_EQ(LastBox(), ResourceLoader::GetString(entry.message));
        EXPECT_TRUE(Record().IsEqual(before));
        EXPECT_EQ(Record().IsActive(), before.IsActive());
        EXPECT_EQ(ModifiedMask(), 0u);
        EXPECT_EQ(Numbers(), (std::vector<std::string>{entry.typed}));
        // Leaving the page fails the same way.
        ASSERT_TRUE(Select(kAlways));
        // The selected node, not the result of Select, shows that the page was not left.
        EXPECT_EQ(SelectedText(), "Simultaneous Ringing");
        EXPECT_EQ(ModifiedMask(), 0u);
    }
    EXPECT_EQ(m_window.modifies, 0);

    // On is still checked from the last case, so OK now sends the settings as well as the
    // addition.
    EditNumber(0, "5553");
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    EXPECT_FALSE(m_driver.Visible(m_hwnd));
    ASSERT_TRUE(m_server->WaitForReceived(CZRISimRingCommands::kSettingsRequest));
    const std::vector<std::string> added = ReceivedCommands(CZRISimRingCommands::kAddRequest);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(added[0].find("<phoneNumber>5553</phoneNumber>"), std::string::npos) << added[0];
    EXPECT_EQ(m_window.modifies, 1);
}

TEST_F(ServicesDialogSimRingTest, TheListGuardsItsLastNumberAndAnEmptyRowLastsOnlyWhileItsEditorIsOpen)
{
    Ready({});
    // With an empty list the click is answered by a box and the radios fall back to Off.
    ASSERT_TRUE(m_driver.Click(PageControl(kOnId)));
    EXPECT_EQ(LastBox(), ResourceLoader::GetString(135));
    EXPECT_EQ(m_driver.Check(PageControl(kOnId)), BST_UNCHECKED);
    EXPECT_EQ(m_driver.Check(PageControl(kOffId)), BST_CHECKED);

    // The page's timers run on a clock the test moves.
    CManualTimerClock clock;
    SetTimerClock(&clock);
    // Puts the default clock back even when an ASSERT returns early. Declared after the clock, it
    // is destroyed before it, so no timer is left with a dead clock; the deleter frees nothing, as
    // the clock is on the stack.
    const auto restoreClock = std::unique_ptr<CManualTimerClock, void (*)(CManualTimerClock *)>(
        &clock, [](CManualTimerClock *) { SetTimerClock(nullptr); });
    ASSERT_TRUE(m_driver.Click(PageControl(kAddId)));
    // The second Add ends the first row's edit without a number; the row stays for a while.
    ASSERT_TRUE(m_driver.Click(PageControl(kAddId)));
    EXPECT_EQ(m_driver.Control(List(), 99), nullptr);
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"Enter a phone number here"}));
    // The editor's end reaches the page as a posted message, which starts the page's timer: the
    // clock moves on until the timer has run.
    EXPECT_TRUE(Eventually([&] {
        clock.Advance(100);
        return Numbers().empty();
    }));

    AddNumber("5553");
    ASSERT_TRUE(m_driver.Click(PageControl(kOnId)));
    EXPECT_EQ(m_driver.Check(PageControl(kOnId)), BST_CHECKED);
    ASSERT_TRUE(m_driver.ClickCell(List(), 0, 0));
    const std::size_t boxes = m_boxes.Shown().size();
    // The counterpart of the refused On: while the service is on, its last number can't be
    // deleted.
    ASSERT_TRUE(m_driver.Click(PageControl(kDeleteId)));
    ASSERT_EQ(m_boxes.Shown().size(), boxes + 1);
    EXPECT_EQ(LastBox(), ResourceLoader::GetString(137));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{"5553"}));
}

} // namespace services_dialog_sim_ring_test
} // namespace services_dialog_test
