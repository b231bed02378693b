/*
 * Tests the express profile selector and its four profile pages, from the choice in the combo box
 * or by page code to the request the server receives. Two things are kept apart: the chosen
 * profile, which is written into the shared configuration record at once, and the mark that it has
 * to be sent, which comes when the selector is saved. Ready starts with the server's data, while
 * Store replaces the record and shows the dialog again to reach states the simulator does not
 * send. Both must be done before page controls are read, because the pages are filled from that
 * record.
 */
#include "tests/dialogs/ServicesDialogFixture.h"

#include "platform/ui/MessageLoop.h"

#include <chrono>

namespace services_dialog_test {
namespace services_dialog_express_test {

const std::vector<std::string> kSelector = {"Incoming Calls", "Tarvex Express"};
constexpr int kProfileListId = 1026;

// The tree path of a profile page.
std::vector<std::string> ProfilePage(const std::string &name) { return {"Incoming Calls", "Tarvex Express", name}; }

// Adds access to the record and to pages that are not on screen, as choosing a profile affects
// pages other than the one shown.
class ServicesDialogExpressTest : public ServicesDialogTest {
protected:
    void Ready()
    {
        StartServer();
        LogIn();
        ShowDialog();
    }

    // The express record as the server last sent it, but for what `change` makes of it, handed
    // to the dialog as the main window does.
    void Store(const std::function<void(CServiceTPXConfig &)> &change)
    {
        {
            // The inner block releases the lock before ShowDialog, which makes the pages load the
            // new record.
            CServiceConfig *config = CServiceConfig::GetInstance();
            CSingleLock lock(&config->GetLock());
            // A reference, so the assignment below resets the shared record itself and not a copy.
            CServiceTPXConfig &record = config->GetTPXConfig();
            // Saved over the reset, since a new record would lose what the server said about
            // availability.
            const char availability = record.GetAvailability();
            record = CServiceTPXConfig();
            record.SetAvailability(availability);
            // Set before the change runs, so a test can still override it, as the one for state D
            // does.
            record.SetEnabledState('E');
            change(record);
        }
        ShowDialog();
    }

    // Returns a copy made under the lock, so the caller can compare it without holding the lock.
    static CServiceTPXConfig Stored()
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        return config->GetTPXConfig();
    }

    // A control of the page of a service code, shown or not.
    HWND ControlOf(int code, int id)
    {
        // Stays null when no service has the code, and the function then returns null instead of
        // searching a page that does not exist.
        HWND page = nullptr;
        OnDialog([&](CServicesVstEntDialog &dialog) {
            for (const CServicesVstEntDialog::SService &service : CServicesVstEntDialog::Services())
                if (service.code == code)
                    page = service.page(dialog).m_hWnd;
        });
        return page == nullptr ? nullptr : m_driver.Control(page, id);
    }

    // Whether a control is enabled, also on a page not shown.
    bool Enabled(HWND control)
    {
        bool enabled = false;
        // Asks the window for its own enabled flag, which does not depend on its page being
        // visible. A control that was not found counts as disabled.
        OnDialog([&](CServicesVstEntDialog &) { enabled = control != nullptr && IsWindowEnabled(control) != FALSE; });
        return enabled;
    }

    // Which of the four profile pages have their first control enabled.
    std::vector<bool> EnabledProfilePages()
    {
        // In the order of the profile numbers 1 to 4, so profile n belongs to index n - 1; profile
        // 0, none, has no page.
        return {Enabled(ControlOf(SERVICE_PAGE_TPX_IN_OFFICE, 1052)), Enabled(ControlOf(SERVICE_PAGE_TPX_OUT_OF_OFFICE, 1056)),
                Enabled(ControlOf(SERVICE_PAGE_TPX_BUSY, 1045)), Enabled(ControlOf(SERVICE_PAGE_TPX_UNAVAILABLE, 1045))};
    }

    std::string LastBox() { return m_boxes.Shown().empty() ? "" : m_boxes.Shown().back().text; }

    // The express changes among the change documents.
    std::vector<std::string> ExpressChanges() const
    {
        // Filters out the changes of other services, so the counts in the tests concern the
        // express profile alone.
        std::vector<std::string> express;
        for (const std::string &change : Changes())
            if (change.find("UserTarvexExpressModifyRequest") != std::string::npos)
                express.push_back(change);
        return express;
    }
};

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// Looks at the time between a choice and its saving: pages and record follow the combo box at
// once, while nothing is marked or sent.
TEST_F(ServicesDialogExpressTest, ChoosingAProfileEnablesOnlyItsPageAndWritesItIntoTheRecordAtOnce)
{
    Ready();
    ASSERT_TRUE(Select(kSelector));
    const HWND list = PageControl(kProfileListId);
    const std::vector<std::string> entries = {"None", "Available - In Office", "Available - Out of Office", "Busy",
                                              "Unavailable"};
    EXPECT_EQ(m_driver.ComboEntries(list), entries);
    EXPECT_EQ(m_driver.ComboSelection(list), 0);
    // With no profile chosen, all four pages are disabled.
    EXPECT_EQ(EnabledProfilePages(), std::vector<bool>(4, false));
    EXPECT_FALSE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));

    // The order jumps about so that every step changes the choice and no page is enabled just
    // because its neighbour was. For 3, Busy, index 2 alone is expected to be true; the final 0
    // must disable all four again.
    for (int profile : {3, 1, 4, 2, 0}) {
        SCOPED_TRACE(entries[static_cast<std::size_t>(profile)]);
        ASSERT_TRUE(m_driver.PickComboEntry(list, profile));
        std::vector<bool> expected(4, false);
        if (profile > 0)
            expected[static_cast<std::size_t>(profile - 1)] = true;
        EXPECT_EQ(EnabledProfilePages(), expected);
        EXPECT_EQ(Stored().GetActiveProfile(), profile);
        EXPECT_EQ(ModifiedMask(), 0u) << "nothing is marked before the selector is saved";
    }
    // Apply stays enabled although the selection is back at the None it started with: the combo
    // box counts as touched.
    EXPECT_TRUE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));
    EXPECT_TRUE(Changes().empty());
}

TEST_F(ServicesDialogExpressTest, OKSendsTheProfileWithOnlyTheProfilesThatChanged)
{
    Ready();
    ASSERT_TRUE(Select(kSelector));
    ASSERT_TRUE(m_driver.PickComboEntry(PageControl(kProfileListId), "Busy"));
    ASSERT_TRUE(Select(ProfilePage("Busy")));
    ASSERT_TRUE(m_driver.Click(PageControl(1045)));
    // The second of the exception fields, which must arrive as excludedPhoneNumber02; the first is
    // left empty, and that does not shift the number forward.
    ASSERT_TRUE(m_driver.ReplaceText(PageControl(1047), "2001"));
    ASSERT_TRUE(m_driver.ReplaceText(PageControl(1058), "2000"));
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    ASSERT_TRUE(m_server->WaitForReceived("UserTarvexExpressModifyRequest"));
    // The choice and the settings of the busy page were edited on two pages but have to leave in a
    // single document.
    ASSERT_EQ(Changes().size(), 1u);
    const std::string change = Changes()[0];
    EXPECT_TRUE(Has(change, "<profile>Busy</profile>")) << change;
    EXPECT_TRUE(Has(change, "<busy>")) << change;
    EXPECT_TRUE(Has(change, "<excludedPhoneNumber02>2001</excludedPhoneNumber02>")) << change;
    EXPECT_TRUE(Has(change, "<forwardExcludedNumbersTo>2000</forwardExcludedNumbersTo>")) << change;
    // Profiles that were not edited are left out of the request, so it cannot overwrite their
    // settings on the server.
    for (const char *unchanged : {"<availableInOffice>", "<availableOutOfOffice>", "<unavailable>"})
        EXPECT_FALSE(Has(change, unchanged)) << change;
    EXPECT_FALSE(m_driver.Visible(m_hwnd));

    // The selector saved again with the profile it loaded sends nothing: the profile went once.
    ShowDialog();
    ASSERT_TRUE(Select(kSelector));
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    EXPECT_EQ(m_window.modifies, 1);
    EXPECT_EQ(ExpressChanges().size(), 1u);
}

// Runs a table of stored records and typed texts through OK, and checks the message, the control
// that gets the focus and the texts left in the controls.
TEST_F(ServicesDialogExpressTest, EachProfilePageValidatesAsItShouldAndKeepsTheCleanedTexts)
{
    Ready();
    using R = CServiceTPXConfig;
    // Lengths on both sides of the limits: the busy page takes 20 characters and refuses 21, in
    // both kinds of number. The unavailable page takes 14 in an exception number and refuses 15,
    // but accepts 30 in the number to forward to.
    const std::string long21(21, '1'), long20(20, '2'), long15(15, '3'), long14(14, '4'), long30(30, '5');
    // The stored express record of a case: the selected profile, the busy and unavailable
    // exceptions switched on or not, and what else the case needs.
    struct SStored {
        // With PROFILE_NONE the page is validated although its profile is not in use. The
        // in-office page then accepts forwarding without a number, while the other three pages
        // still refuse what is missing.
        int profile;
        bool exceptions;
        std::function<void(R &)> more;
    };
    const auto none = [](R &) {};
    const struct {
        const char *title;
        const char *page;
        SStored stored;
        // Pairs of control id and text. A text with separators is refused once with message 265
        // and replaced by its digits: "(030) 1234" becomes "0301234". A text such as "abc" leaves
        // nothing, so the message for a missing number appears instead.
        std::vector<std::pair<int, std::string>> typed;
        int message; // 0: valid
        // The control that must have the focus after a refusal; 0 in the valid cases, where it is
        // not looked at.
        int focus;
        std::vector<std::pair<int, std::string>> shown;
    } cases[] = {
        {"in office, not selected, forwarding without a number", "Available-In Office",
         {R::PROFILE_NONE, false, [](R &r) { r.GetInOfficeConfig().SetBusySettingAction(1); }}, {}, 0, 0, {}},
        {"in office, busy forwarding without a number", "Available-In Office",
         {R::PROFILE_IN_OFFICE, false, [](R &r) { r.GetInOfficeConfig().SetBusySettingAction(1); }},
         {{1054, "abc"}}, 121, 1054, {{1054, ""}}},
        {"in office, no-answer forwarding without a number", "Available-In Office",
         {R::PROFILE_IN_OFFICE, false, [](R &r) { r.GetInOfficeConfig().SetNoAnswerSettingAction(1); }}, {}, 122,
         1055, {}},
        {"in office, a number to also ring with separators", "Available-In Office",
         {R::PROFILE_IN_OFFICE, false, none}, {{1051, "(030) 1234"}}, 265, 1051, {{1051, "0301234"}}},
        {"out of office, not selected, forwarding without a number", "Available-Out of Office",
         {R::PROFILE_NONE, false, [](R &r) { r.GetOutOfOfficeConfig().SetIncomingCallsAction(1); }}, {}, 123, 1058,
         {}},
        {"out of office, an address without a dot after the at sign", "Available-Out of Office",
         {R::PROFILE_OUT_OF_OFFICE, false, [](R &r) { r.GetOutOfOfficeConfig().SetSendEmail(true); }},
         {{1028, "bob@example"}}, 125, 1028, {{1028, ""}}},
        {"out of office, a number with separators", "Available-Out of Office",
         {R::PROFILE_OUT_OF_OFFICE, false, [](R &r) { r.GetOutOfOfficeConfig().SetIncomingCallsAction(1); }},
         {{1058, "2000 / 1"}}, 265, 1058, {{1058, "20001"}}},
        {"busy, not selected, no exception number", "Busy",
         {R::PROFILE_NONE, true, [](R &r) { r.GetBusyConfig().SetForwardExcludedNumbersTo("2000"); }}, {}, 128,
         1046, {}},
        {"busy, an exception number of 21 characters", "Busy", {R::PROFILE_BUSY, true, none},
         {{1047, long21}, {1058, "2000"}}, 131, 1047, {}},
        {"busy, an exception number of 20 characters", "Busy", {R::PROFILE_BUSY, true, none},
         {{1046, long20}, {1058, "2000"}}, 0, 0, {{1046, long20}}},
        {"busy, a forward-to number of 21 characters", "Busy", {R::PROFILE_BUSY, true, none},
         {{1046, "2001"}, {1058, long21}}, 131, 1058, {}},
        {"busy, no forward-to number", "Busy", {R::PROFILE_BUSY, true, none}, {{1048, "2001"}}, 127, 1058, {}},
        {"busy, an address without an at sign", "Busy",
         {R::PROFILE_BUSY, false, [](R &r) { r.GetBusyConfig().SetSendEmail(true); }}, {{1028, "bob.example.com"}},
         126, 1028, {{1028, ""}}},
        {"busy, an exception number with separators", "Busy", {R::PROFILE_BUSY, true, none},
         {{1046, "20 01"}, {1058, "2000"}}, 265, 1046, {{1046, "2001"}, {1058, "2000"}}},
        {"unavailable, not selected, no exception number", "Unavailable", {R::PROFILE_NONE, true, none}, {}, 129,
         1046, {}},
        {"unavailable, an exception number of 15 digits", "Unavailable", {R::PROFILE_UNAVAILABLE, true, none},
         {{1046, long15}, {1058, "2000"}}, 132, 1046, {}},
        {"unavailable, 14 digits and a long forward-to number", "Unavailable", {R::PROFILE_UNAVAILABLE, true, none},
         {{1046, long14}, {1058, long30}}, 0, 0, {{1046, long14}, {1058, long30}}},
        {"unavailable, no forward-to number", "Unavailable", {R::PROFILE_UNAVAILABLE, true, none},
         {{1046, "2001"}}, 130, 1058, {}},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.title);
        // The case before is given up (Cancel), and its page is left once its settings are put
        // back valid.
        if (m_driver.Visible(m_hwnd))
            ASSERT_TRUE(m_driver.Click(Control(IDCANCEL)));
        // Replaces the rejected settings by default ones, so that the selector can be reached
        // without a refusal from the page of the previous case.
        Store([](R &) {});
        ASSERT_TRUE(Select(kSelector));
        // Loaded while the selector is shown, so the profile page is opened with the settings of
        // this case already in place.
        Store([&](R &r) {
            r.SetSelectedProfile(entry.stored.profile);
            r.GetBusyConfig().SetSendCallsToVoiceMailExceptExcludedNumbers(entry.stored.exceptions);
            r.GetUnavailableConfig().SetSendCallsToVoiceMailExceptExcludedNumbers(entry.stored.exceptions);
            // Runs last, on top of the profile and the exceptions, so a case can add to them.
            entry.stored.more(r);
        });
        ASSERT_TRUE(Select(ProfilePage(entry.page)));
        for (const auto &[id, text] : entry.typed)
            ASSERT_TRUE(m_driver.ReplaceText(PageControl(id), text)) << id;
        // The boxes of earlier cases are still in the list, so the case is judged by the increase.
        const std::size_t boxes = m_boxes.Shown().size();
        ASSERT_TRUE(m_driver.Click(Control(IDOK)));
        if (entry.message == 0) {
            EXPECT_EQ(m_boxes.Shown().size(), boxes) << LastBox();
            EXPECT_FALSE(m_driver.Visible(m_hwnd));
        } else {
            // Fatal when the count is wrong, because LastBox would then return the message of
            // another case.
            ASSERT_EQ(m_boxes.Shown().size(), boxes + 1);
            EXPECT_EQ(LastBox(), ResourceLoader::GetString(entry.message));
            EXPECT_EQ(m_driver.FocusOf(m_hwnd), PageControl(entry.focus));
        }
        // Also read after a valid OK: the dialog is hidden by then, but its controls still exist
        // and hold their texts.
        for (const auto &[id, text] : entry.shown)
            EXPECT_EQ(m_driver.Text(PageControl(id)), text) << id;
    }
}

// The cases share one dialog and their order matters. The codes that lead to the selector expect
// profile 2, which the first case has chosen, and so show that opening the selector leaves the
// choice alone.
TEST_F(ServicesDialogExpressTest, AProfilesPageCodeSelectsThePageAndTheProfile)
{
    Ready();
    const struct {
        int code;
        const char *selected;
        int page;
        int profile;
    } cases[] = {
        {SERVICE_PAGE_TPX_OUT_OF_OFFICE, "Available-Out of Office", 167, 2},
        {SERVICE_PAGE_TPX, "Tarvex Express", 171, 2},
        {16, "Tarvex Express", 171, 2},
        {17, "Tarvex Express", 171, 2},
        {SERVICE_PAGE_TPX_UNAVAILABLE, "Unavailable", 250, 4},
        {SERVICE_PAGE_TPX_IN_OFFICE, "Available-In Office", 244, 1},
        {SERVICE_PAGE_TPX_BUSY, "Busy", 169, 3},
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.code);
        OnDialog([&](CServicesVstEntDialog &dialog) { dialog.SelectService(entry.code); });
        EXPECT_EQ(SelectedText(), entry.selected);
        int shown = 0;
        OnDialog([&](CServicesVstEntDialog &dialog) { shown = dialog.GetCurrentPage()->GetDialogId(); });
        EXPECT_EQ(shown, entry.page);
        EXPECT_EQ(Stored().GetActiveProfile(), entry.profile);
        std::vector<bool> enabled(4, false);
        // No case expects profile 0, so the index cannot fall below zero: profile 4 gives index 3,
        // the unavailable page.
        enabled[static_cast<std::size_t>(entry.profile - 1)] = true;
        EXPECT_EQ(EnabledProfilePages(), enabled);
    }
}

TEST_F(ServicesDialogExpressTest, AProfileChosenByItsPageCodeGoesOutWithOKWhenItIsAnotherOne)
{
    Ready();
    OnDialog([](CServicesVstEntDialog &dialog) { dialog.SelectService(SERVICE_PAGE_TPX_BUSY); });
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    ASSERT_TRUE(m_server->WaitForReceived("UserTarvexExpressModifyRequest"));
    ASSERT_EQ(ExpressChanges().size(), 1u);
    EXPECT_TRUE(Has(ExpressChanges()[0], "<profile>Busy</profile>")) << ExpressChanges()[0];
    // The profile's name goes out without its settings, as being shown does not count as an edit
    // of the page.
    EXPECT_FALSE(Has(ExpressChanges()[0], "<busy>")) << "its page was not changed";
    EXPECT_EQ(m_window.modifies, 1);

    // The profile the record holds already is no change.
    ShowDialog();
    // Asks for the same profile again. The counter stays at 1, so choosing by code is a change
    // only when the profile differs from the one in the record.
    OnDialog([](CServicesVstEntDialog &dialog) { dialog.SelectService(SERVICE_PAGE_TPX_BUSY); });
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    EXPECT_EQ(m_window.modifies, 1);
    EXPECT_EQ(ModifiedMask(), 0u);
}

// The record changes as soon as a profile is chosen, so Cancel has to restore it and not just drop
// the text of the controls. Both ways of choosing are tried.
TEST_F(ServicesDialogExpressTest, CancelGivesBackTheProfileTheServerSentAndNothingGoesOutLater)
{
    Ready();
    const struct {
        const char *title;
        std::function<void()> choose;
    } ways[] = {
        {"chosen in the selector",
         [&] {
             ASSERT_TRUE(Select(kSelector));
             ASSERT_TRUE(m_driver.PickComboEntry(PageControl(kProfileListId), "Busy"));
             // Leaving the selector saves it.
             ASSERT_TRUE(Select({"Incoming Calls", "Do Not Disturb"}));
         }},
        {"asked for by a page code",
         [&] { OnDialog([](CServicesVstEntDialog &dialog) { dialog.SelectService(SERVICE_PAGE_TPX_BUSY); }); }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.title);
        // Needed in both passes, because Cancel has closed the dialog in the one before.
        ShowDialog();
        way.choose();
        EXPECT_EQ(Stored().GetActiveProfile(), CServiceTPXConfig::PROFILE_BUSY);
        ASSERT_TRUE(m_driver.Click(Control(IDCANCEL)));
        // Back to what the server sent, and with the mask at 0 a later OK has nothing to pick up.
        EXPECT_EQ(Stored().GetActiveProfile(), CServiceTPXConfig::PROFILE_NONE);
        EXPECT_EQ(ModifiedMask(), 0u);
    }
    ShowDialog();
    // Visiting and leaving a page gives a forgotten choice the chance to be saved, so OK
    // afterwards would reveal it.
    ASSERT_TRUE(Select({"Incoming Calls", "Do Not Disturb"}));
    ASSERT_TRUE(m_driver.Click(Control(IDOK)));
    EXPECT_EQ(m_window.modifies, 0);
    EXPECT_TRUE(Changes().empty());
}

// Stores three records in turn, enabled, in state D and enabled again, and checks that the pages
// follow each of them.
TEST_F(ServicesDialogExpressTest, ARecordInStateDClearsAndDisablesAllFivePagesUntilTheNextRefresh)
{
    Ready();
    // Looks the control up again at each use, on a page that need not be shown.
    const auto inOfficeNumber = [&] { return ControlOf(SERVICE_PAGE_TPX_IN_OFFICE, 1051); };
    const HWND list = ControlOf(SERVICE_PAGE_TPX, kProfileListId);
    Store([](CServiceTPXConfig &record) {
        record.SetSelectedProfile(CServiceTPXConfig::PROFILE_IN_OFFICE);
        record.GetInOfficeConfig().SetAdditionalPhoneNumberToRing("2002");
    });
    EXPECT_EQ(m_driver.Text(inOfficeNumber()), "2002");
    EXPECT_TRUE(Enabled(inOfficeNumber()));

    Store([](CServiceTPXConfig &record) {
        record.SetSelectedProfile(CServiceTPXConfig::PROFILE_IN_OFFICE);
        record.GetInOfficeConfig().SetAdditionalPhoneNumberToRing("2002");
        // Overrides the 'E' that Store has set. The profile and number are the same as before, so
        // the state alone accounts for the emptied pages.
        record.SetEnabledState('D');
    });
    // -1 means that no entry is selected, not even None, which would be 0.
    EXPECT_EQ(m_driver.ComboSelection(list), -1);
    EXPECT_FALSE(Enabled(list));
    EXPECT_EQ(EnabledProfilePages(), std::vector<bool>(4, false));
    EXPECT_EQ(m_driver.Text(inOfficeNumber()), "");
    EXPECT_EQ(m_driver.Check(ControlOf(SERVICE_PAGE_TPX_IN_OFFICE, 1052)), BST_UNCHECKED);
    EXPECT_FALSE(m_driver.Enabled(Control(CServiceDialog::kApplyId)));

    // Store sets 'E' again. Another profile and number are used, so that values kept from the
    // first record would be noticed.
    Store([](CServiceTPXConfig &record) {
        record.SetSelectedProfile(CServiceTPXConfig::PROFILE_BUSY);
        record.GetInOfficeConfig().SetAdditionalPhoneNumberToRing("2003");
    });
    EXPECT_EQ(m_driver.ComboSelection(list), 3);
    EXPECT_TRUE(Enabled(list));
    EXPECT_EQ(EnabledProfilePages(), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(m_driver.Text(inOfficeNumber()), "2003");
    // This check box is set in a default record, so state D had cleared the control and the
    // refresh has filled it again.
    EXPECT_EQ(m_driver.Check(ControlOf(SERVICE_PAGE_TPX_IN_OFFICE, 1052)), BST_CHECKED);
}

} // namespace services_dialog_express_test
} // namespace services_dialog_test
