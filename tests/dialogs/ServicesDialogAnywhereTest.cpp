/*
 * Drives the Anywhere page of the services dialog against a simulated server and checks edits in
 * three places: the rows of the page, the location states in the configuration and the requests
 * the server receives. All tests but the last begin with Ready, which logs in, waits for the data
 * and opens the page. Leaving the page saves its edits into the configuration, so the tests leave
 * it or press Apply before they read the record, and press OK before they look for requests. The
 * last test prepares its own server data because it edits the Simultaneous Ringing page as well.
 */
#include "tests/dialogs/ServicesDialogFixture.h"

#include "dataprotocol/ZRIAnywhereCommands.h"
#include "dataprotocol/ZRISimRingCommands.h"
#include "platform/ui/TextMetric.h"

namespace services_dialog_test {
namespace services_dialog_anywhere_test {

const std::vector<std::string> kAnywhere = {"Call Control", "Anywhere"};
// The page to switch to when a test needs the Anywhere page left, and so saved.
const std::vector<std::string> kCallWaiting = {"Call Control", "Call Waiting"};
constexpr int kAlertAllId = 1078;
constexpr int kLinkId = 1090;
constexpr int kLocationListId = 1079;
constexpr int kAddId = 1092;
constexpr int kDeleteId = 1083;
constexpr int kOutboundId = 1088;
constexpr int kDiversionId = 1085;
constexpr int kPortalListId = 1080;
constexpr int kPortalsOKId = 1084;
// As text "044..." sorts before "079...", so home comes first both in the record and on the page.
constexpr const char *kHome = "0441112222";
constexpr const char *kMobile = "0791234567";

// The Anywhere page of a user with two locations (rows in number order: home, mobile) and one
// portal on the server.
class ServicesDialogAnywhereTest : public ServicesDialogTest {
protected:
    // Returns nothing because the ASSERT macros can be used only in functions returning void. Row
    // 0 is home and row 1 is mobile afterwards, which the tests rely on when they click cells by
    // index.
    void Ready()
    {
        testing_telephony::SAccount account;
        // Given with mobile first, the reverse of the number order, so the rows the tests expect
        // cannot come from the order of this list.
        account.directory.anywhereLocations = {{kMobile, "Mobile", "", true, true, false, true},
                                               {kHome, "Home", "", false, false, false, false}};
        StartServer(account);
        // The answer to the get request is built from the same list as the account, so that the
        // locations and their details agree.
        m_server->Scenario().Services().SetServiceAnswer(
            "UserCalVoraAnywhereGetRequest",
            testing_telephony::ServiceAnswers::AnywhereContent(false, account.directory.anywhereLocations));
        LogIn();
        // The details and portals come with answers of their own, after the services.
        ASSERT_TRUE(Eventually([] {
            // Each poll takes a fresh copy, because the answers change the configuration while
            // this waits.
            const CServiceVYConfig record = Record();
            const CServiceVYConfig::LocationMap locations = record.GetLocations();
            // The size is tested before begin() is dereferenced, as the map may still be empty.
            // The first entry is home, the lowest number, and its description shows that the
            // details have come too, not just the numbers.
            return record.GetPortals().size() == 1 && locations.size() == 2 &&
                   locations.begin()->second.description == "Home";
        }));
        ShowDialog();
        ASSERT_TRUE(Select(kAnywhere));
    }

    // Returns a copy made under the configuration's lock: the result is constructed before the
    // lock is released, so a test can examine it without holding the lock.
    static CServiceVYConfig Record()
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        return config->GetVYConfig();
    }
    // number:state of each location of the configuration.
    static std::vector<std::string> RecordLocations()
    {
        // The states the tests meet are 0 for a location as the server sent it, 1 for a new one, 2
        // for an edited one and 3 for a deleted one the server still has.
        std::vector<std::string> locations;
        for (const auto &[number, location] : Record().GetLocations())
            locations.push_back(number + ":" + std::to_string(location.changeState));
        return locations;
    }

    HWND List() { return PageControl(kLocationListId); }
    // Reads the number column, index 1, from top to bottom. A row with fewer than two cells gives
    // an empty text, so it still counts as a row in a comparison.
    std::vector<std::string> Numbers()
    {
        std::vector<std::string> numbers;
        for (const auto &row : m_driver.ListSnapshot(List()).rows)
            numbers.push_back(row.cells.size() > 1 ? row.cells[1] : "");
        return numbers;
    }
    // The double click opens the editor in the cell, and the text is then typed into it. Rows and
    // columns count from 0.
    void EditCell(int row, int column, const std::string &text)
    {
        ASSERT_TRUE(m_driver.DoubleClickCell(List(), row, column));
        TypeIntoCellEditor(List(), text);
    }
    // Types at once, without a double click, so it relies on Add leaving the number cell of the
    // new row in edit mode. The new row is the last one until the page is filled again.
    void AddLocation(const std::string &number)
    {
        ASSERT_TRUE(m_driver.Click(PageControl(kAddId)));
        TypeIntoCellEditor(List(), number);
    }
    // Saves the page by leaving it, then shows it again, so that the record and the modified mask
    // reflect the edits while the dialog stays open.
    void LeaveAndComeBack()
    {
        ASSERT_TRUE(Select(kCallWaiting));
        ASSERT_TRUE(Select(kAnywhere));
    }
    std::string LastBox() { return m_boxes.Shown().empty() ? "" : m_boxes.Shown().back().text; }

    // Waits for the settings request. The tests read the add, modify and delete requests right
    // after this, without another wait, so it has to come before any look at ReceivedCommands for
    // a change.
    void OKAndWaitForTheChange()
    {
        ASSERT_TRUE(m_driver.Click(Control(IDOK)));
        ASSERT_TRUE(m_server->WaitForReceived(CZRIAnywhereCommands::kSettingsRequest));
    }
    // Matches the whole element with its value. The opening bracket keeps names apart: a search
    // for phoneNumber does not find newPhoneNumber, which the rename tests depend on.
    static bool Holds(const std::string &command, const std::string &element, const std::string &value)
    {
        return command.find("<" + element + ">" + value + "</" + element + ">") != std::string::npos;
    }
};

// Follows a new location from the typed number through the record to the add request.
TEST_F(ServicesDialogAnywhereTest, AValidNumberInANewRowBecomesALocationThatOKAdds)
{
    Ready();
    EXPECT_EQ(Numbers(), (std::vector<std::string>{kHome, kMobile}));
    AddLocation("0612345678");
    EXPECT_TRUE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));
    LeaveAndComeBack();
    EXPECT_EQ(ModifiedMask(), SERVICE_MODIFIED_VY);
    // The new number stands between the two others because the record is ordered by number,
    // although its row was added at the end of the list.
    EXPECT_EQ(RecordLocations(), (std::vector<std::string>{"0441112222:0", "0612345678:1", "0791234567:0"}));
    OKAndWaitForTheChange();
    const std::vector<std::string> added = ReceivedCommands(CZRIAnywhereCommands::kAddRequest);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_TRUE(Holds(added[0], "phoneNumber", "0612345678")) << added[0];
    EXPECT_TRUE(Holds(added[0], "isActive", "true")) << added[0];
    // The invitation of the new row is no description.
    EXPECT_EQ(added[0].find("description"), std::string::npos) << added[0];
    // The two loaded locations kept state 0, so no modify request may go out for them.
    EXPECT_TRUE(ReceivedCommands(CZRIAnywhereCommands::kModifyRequest).empty());
}

// Renames one location the server has and one it does not have yet. The first needs a request with
// both numbers, the second just an add request with its final number.
TEST_F(ServicesDialogAnywhereTest, ARenamedLocationGoesOutUnderTheNumberTheServerKnows)
{
    Ready();
    EditCell(0, 1, "0449999999");
    AddLocation("0612345678");
    // Row 2 is the row just added, since it stays below the two loaded ones.
    EditCell(2, 1, "0613333333");
    OKAndWaitForTheChange();
    const std::vector<std::string> modified = ReceivedCommands(CZRIAnywhereCommands::kModifyRequest);
    ASSERT_EQ(modified.size(), 1u);
    // The old number tells the server which location is meant; the new one travels in an element
    // of its own.
    EXPECT_TRUE(Holds(modified[0], "phoneNumber", kHome)) << modified[0];
    EXPECT_TRUE(Holds(modified[0], "newPhoneNumber", "0449999999")) << modified[0];
    const std::vector<std::string> added = ReceivedCommands(CZRIAnywhereCommands::kAddRequest);
    ASSERT_EQ(added.size(), 1u);
    // The first number typed, 0612345678, must not appear: the server has never heard of it, so
    // there is nothing to rename or delete there.
    EXPECT_TRUE(Holds(added[0], "phoneNumber", "0613333333")) << added[0];
    EXPECT_TRUE(ReceivedCommands(CZRIAnywhereCommands::kDeleteRequest).empty());
}

TEST_F(ServicesDialogAnywhereTest, OnlyALocationTheServerHasIsDeletedThere)
{
    Ready();
    AddLocation("0612345678");
    // The higher row goes first, so that home is still row 0 for the second deletion.
    ASSERT_TRUE(m_driver.ClickCell(List(), 2, 1));
    ASSERT_TRUE(m_driver.Click(PageControl(kDeleteId)));
    ASSERT_TRUE(m_driver.ClickCell(List(), 0, 1));
    ASSERT_TRUE(m_driver.Click(PageControl(kDeleteId)));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{kMobile}));
    // A new row deleted before it had a number leaves the last row a location's own.
    ASSERT_TRUE(m_driver.Click(PageControl(kAddId)));
    ASSERT_TRUE(m_driver.Click(PageControl(kDeleteId)));
    // Mobile is row 0 now that home is gone. The edit would reach the wrong row if the deleted new
    // row had left something behind.
    EditCell(0, 1, "0798888888");
    LeaveAndComeBack();
    // Home stays in the record with state 3 so that OK can still send its delete request. The
    // renamed mobile is kept under the number the server knows, with state 2, and the row added
    // and deleted again has no entry.
    EXPECT_EQ(RecordLocations(), (std::vector<std::string>{"0441112222:3", "0791234567:2"}));
    OKAndWaitForTheChange();
    const std::vector<std::string> deleted = ReceivedCommands(CZRIAnywhereCommands::kDeleteRequest);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_TRUE(Holds(deleted[0], "phoneNumber", kHome)) << deleted[0];
    const std::vector<std::string> modified = ReceivedCommands(CZRIAnywhereCommands::kModifyRequest);
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_TRUE(Holds(modified[0], "newPhoneNumber", "0798888888")) << modified[0];
    EXPECT_TRUE(ReceivedCommands(CZRIAnywhereCommands::kAddRequest).empty());
}

// Counts message boxes along the way, so that each refusal shows exactly one and a valid save
// shows none.
TEST_F(ServicesDialogAnywhereTest, InvalidNumbersAreRefusedAndAnUnchangedPageSavesNothing)
{
    Ready();
    AddLocation("0612 345");
    EXPECT_EQ(LastBox(), ResourceLoader::GetString(265));
    // The row with the refused number is still there as row 2. Text in its next column is refused
    // with another message while the number is missing.
    EditCell(2, 2, "Car");
    EXPECT_EQ(LastBox(), ResourceLoader::GetString(304));
    EXPECT_EQ(m_boxes.Shown().size(), 2u);
    ASSERT_TRUE(m_driver.ClickCell(List(), 2, 1));
    ASSERT_TRUE(m_driver.Click(PageControl(kDeleteId)));

    ASSERT_TRUE(m_driver.ClickCell(List(), 0, 1));
    ASSERT_TRUE(m_driver.ReplaceText(PageControl(kOutboundId), "alice@example.com"));
    ASSERT_TRUE(m_driver.Click(Control(CServiceDialog::kApplyId)));
    EXPECT_EQ(m_boxes.Shown().size(), 3u);
    EXPECT_EQ(LastBox(), ResourceLoader::GetString(265));
    // An empty outbound number is valid and is what home was loaded with, so the page equals the
    // server's data again: Apply shows no box, marks nothing and hands nothing to the main window.
    ASSERT_TRUE(m_driver.ReplaceText(PageControl(kOutboundId), ""));
    ASSERT_TRUE(m_driver.Click(Control(CServiceDialog::kApplyId)));
    EXPECT_EQ(m_boxes.Shown().size(), 3u);
    EXPECT_EQ(ModifiedMask(), 0u);
    EXPECT_EQ(m_window.modifies, 0);
    EXPECT_EQ(RecordLocations(), (std::vector<std::string>{"0441112222:0", "0791234567:0"}));
}

// The option controls below the list show the selected row, so selecting another row has to store
// their values in the old row before the new row's values replace them.
TEST_F(ServicesDialogAnywhereTest, ARowsOptionEditsAreKeptWhenAnotherRowIsSelected)
{
    Ready();
    // Home: its diversion inhibitor switched on, then the mobile row selected.
    ASSERT_TRUE(m_driver.ClickCell(List(), 0, 1));
    EXPECT_EQ(m_driver.Check(PageControl(kDiversionId)), BST_UNCHECKED);
    ASSERT_TRUE(m_driver.Click(PageControl(kDiversionId)));
    ASSERT_TRUE(m_driver.ClickCell(List(), 1, 1));
    EXPECT_EQ(m_driver.Check(PageControl(kDiversionId)), BST_UNCHECKED) << "the mobile's own option";
    // Mobile: an outbound number typed, then home's check box clicked.
    ASSERT_TRUE(m_driver.ReplaceText(PageControl(kOutboundId), "0797777777"));
    // A click in column 0 selects home and also flips its check box, which is why home's request
    // further down has isActive true.
    ASSERT_TRUE(m_driver.ClickCell(List(), 0, 0));
    EXPECT_EQ(m_driver.Text(PageControl(kOutboundId)), "") << "home's own number";
    // An invalid outbound number keeps its row selected.
    ASSERT_TRUE(m_driver.ReplaceText(PageControl(kOutboundId), "alice@example.com"));
    // The click on mobile is refused: the typed text stays in the control, which shows that home
    // is still the row being edited.
    ASSERT_TRUE(m_driver.ClickCell(List(), 1, 1));
    EXPECT_EQ(LastBox(), ResourceLoader::GetString(265));
    EXPECT_EQ(m_driver.Text(PageControl(kOutboundId)), "alice@example.com");
    ASSERT_TRUE(m_driver.ReplaceText(PageControl(kOutboundId), ""));

    LeaveAndComeBack();
    EXPECT_EQ(RecordLocations(), (std::vector<std::string>{"0441112222:2", "0791234567:2"}));
    OKAndWaitForTheChange();
    const std::vector<std::string> modified = ReceivedCommands(CZRIAnywhereCommands::kModifyRequest);
    ASSERT_EQ(modified.size(), 2u);
    // The order of the two requests is left open, so they are told apart by the number they carry.
    const std::string home = Holds(modified[0], "phoneNumber", kHome) ? modified[0] : modified[1];
    const std::string mobile = Holds(modified[0], "phoneNumber", kHome) ? modified[1] : modified[0];
    EXPECT_TRUE(Holds(home, "useDiversionInhibitor", "true")) << home;
    EXPECT_TRUE(Holds(home, "isActive", "true")) << home;
    EXPECT_TRUE(Holds(mobile, "outboundAlternateNumber", "0797777777")) << mobile;
}

TEST_F(ServicesDialogAnywhereTest, TheBlueLinkShowsThePortalsAndOKGoesBackToTheLocations)
{
    Ready();
    const HWND link = PageControl(kLinkId);
    ASSERT_TRUE(m_driver.Hover(link));
    EXPECT_NE(m_driver.Cursor(link), nullptr);
    SPaintRecord paint;
    // Painting follows the mouse with a delay, so the check polls the last paint. LastPaint comes
    // first in the condition because paint is usable only once it has been filled.
    EXPECT_TRUE(Eventually(
        [&] { return m_driver.LastPaint(link, paint) && LogFontOf(paint.state.font).lfUnderline != 0; }));
    EXPECT_EQ(paint.state.textColour, RGB(0, 0, 255));
    // Moving the mouse to the list takes it off the link, and the underline has to go with it.
    ASSERT_TRUE(m_driver.Hover(List()));
    EXPECT_TRUE(Eventually(
        [&] { return m_driver.LastPaint(link, paint) && LogFontOf(paint.state.font).lfUnderline == 0; }));

    ASSERT_TRUE(m_driver.Click(link));
    const CUiDriver::SListView portals = m_driver.ListSnapshot(PageControl(kPortalListId));
    ASSERT_EQ(portals.rows.size(), 1u);
    EXPECT_EQ(portals.rows[0].cells, (std::vector<std::string>{"Main portal", "0445550000", "5500", "English"}));
    EXPECT_TRUE(m_driver.Visible(PageControl(kPortalListId)));
    // Locations and portals share one page: showing the one hides the controls of the other.
    EXPECT_FALSE(m_driver.Visible(List()));
    EXPECT_FALSE(m_driver.Visible(PageControl(kAlertAllId)));

    ASSERT_TRUE(m_driver.Click(PageControl(kPortalsOKId)));
    EXPECT_TRUE(m_driver.Visible(List()));
    EXPECT_TRUE(m_driver.Enabled(PageControl(kAddId)));
    EXPECT_FALSE(m_driver.Visible(PageControl(kPortalListId)));
}

// Edits two pages, saves both into the configuration by leaving them, and then expects Cancel to
// take back what was already saved there.
TEST_F(ServicesDialogAnywhereTest, CancelAfterEditsOnBothPagesSendsNothingAndShowsTheServersValues)
{
    StartServer();
    m_server->Scenario().Services().SetServiceAnswer(
        "UserSimultaneousRingPersonalGetRequest14sp4",
        testing_telephony::ServiceAnswers::SimRingContent(false, false, {{"5551", false}}));
    m_server->Scenario().Services().SetServiceAnswer(
        "UserCalVoraAnywhereGetRequest",
        testing_telephony::ServiceAnswers::AnywhereContent(false, testing_telephony::SDirectoryData().anywhereLocations));
    LogIn();
    ASSERT_TRUE(Eventually([] { return Record().GetPortals().size() == 1; }));
    ShowDialog();
    const std::vector<std::string> simRing = {"Incoming Calls", "Simultaneous Ringing"};
    ASSERT_TRUE(Select(simRing));
    ASSERT_TRUE(m_driver.Click(PageControl(1060)));
    TypeIntoCellEditor(PageControl(1052), "5553");
    ASSERT_TRUE(Select(kAnywhere));
    AddLocation("0612345678");
    ASSERT_TRUE(m_driver.Click(PageControl(kAlertAllId)));
    // Leaving Anywhere saves it; Simultaneous Ringing was saved when Anywhere was selected. Both
    // bits are therefore set before Cancel.
    ASSERT_TRUE(Select(kCallWaiting));
    EXPECT_EQ(ModifiedMask(), SERVICE_MODIFIED_SR_LIST | SERVICE_MODIFIED_VY);

    ASSERT_TRUE(m_driver.Click(Control(IDCANCEL)));
    EXPECT_EQ(ModifiedMask(), 0u);
    EXPECT_EQ(RecordLocations(), (std::vector<std::string>{"0791234567:0"}));
    EXPECT_FALSE(Record().IsActive());
    {
        // The block ends the lock before the dialog is shown again below.
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        EXPECT_EQ(config->GetSRConfig().GetPhoneNumberList().size(), 1u);
    }
    ShowDialog();
    ASSERT_TRUE(Select(kAnywhere));
    EXPECT_EQ(Numbers(), (std::vector<std::string>{kMobile}));
    EXPECT_EQ(m_driver.Check(PageControl(kAlertAllId)), BST_UNCHECKED);
    ASSERT_TRUE(Select(simRing));
    EXPECT_EQ(m_driver.ListSnapshot(PageControl(1052)).rows.size(), 1u);
    // OK on freshly loaded pages without an edit must find no difference. The window's counter
    // covers the whole test, so 0 also proves that the cancelled edits were not handed over.
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    EXPECT_EQ(m_window.modifies, 0);
    EXPECT_TRUE(ReceivedCommands(CZRIAnywhereCommands::kSettingsRequest).empty());
    EXPECT_TRUE(ReceivedCommands(CZRISimRingCommands::kAddRequest).empty());
}

} // namespace services_dialog_anywhere_test
} // namespace services_dialog_test
