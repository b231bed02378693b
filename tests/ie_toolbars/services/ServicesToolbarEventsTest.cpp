// The services toolbar following the server's events, fired by the fake server process: the
// session and services states, each service's report, the Express profile, the calls and the
// conference, the dialogs' check marks, the recent lists and the pages the server shows.
#include "tests/ie_toolbars/services/ServicesToolbarFixture.h"

#include <gtest/gtest.h>

namespace services_test {

namespace {

using Lines = std::vector<std::string>;

// ButtonState gives the toolbar's whole state value, so comparing it with these for equality also
// checks that no other state bit is set.
constexpr int kEnabled = TBSTATE_ENABLED;
constexpr int kChecked = TBSTATE_CHECKED;

std::string Number(int value) { return std::to_string(value); }

// Reads the image from the driver's snapshot. Separators are passed over because the image field
// of a separator holds its width. The result is -2 when no button has the command, which no index
// into an image list can be.
int ImageOf(CUiDriver &ui, HWND toolbar, int command)
{
    for (const SToolbarButton &button : ui.ToolbarSnapshot(toolbar))
        if (button.command == command && !(button.style & BTNS_SEP))
            return button.image;
    return -2;
}

} // namespace

TEST_F(ServicesToolbarTest, EachSessionStateGivesTheLogInButtonItsImageAndStateWithOneFullUpdateEach)
{
    Build();
    // Read before any event is fired, as the SP_ATTEMPTING_LOGIN row expects the button to keep
    // the image it was built with.
    const int built = ImageOf(m_ui, ToolbarWindow(), 2000);
    const int loggedIn = Toolbar().LoginImage(0), error = Toolbar().LoginImage(1),
              loggedOut = Toolbar().LoginImage(2);
    // The rows run in order on one toolbar, so each starts from the state the row before left.
    // Neighbouring rows must differ, because a repeated state asks for no full update and the
    // count of 1 would fail; SP_LOGGED_IN may come twice only because other states lie between.
    const struct {
        ESPSessionState state;
        int image;
        int buttonState;
        Lines logon; // what a click on 2000 then asks
    } rows[] = {
        {SP_ATTEMPTING_LOGIN, built, 0, {}},
        {SP_LOGGED_IN, loggedIn, kEnabled, {"Logout"}},
        {SP_ATTEMPTING_RELOGIN, loggedIn, kEnabled, {}},
        {SP_LOG_IN_ERROR, error, kEnabled, {"Login"}},
        {SP_ATTEMPTING_LOGOUT, loggedOut, kEnabled, {}},
        {SP_LOGGED_IN, loggedIn, kEnabled, {"Logout"}},
        {SP_NOT_LOGGED_IN, loggedOut, kEnabled, {"Login"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.state);
        // The count starts again for each row, so it has to be 1 after the change and still 1
        // after the repeated report.
        m_control.ClearCalls();
        ChangeSession(row.state);
        EXPECT_EQ(CallCount("RequestFullUpdate"), 1u);
        EXPECT_EQ(ImageOf(m_ui, ToolbarWindow(), 2000), row.image);
        EXPECT_EQ(ButtonState(2000), row.buttonState);
        // The same state again asks for nothing.
        Fire("OnSessionStateChanged " + Number(row.state));
        EXPECT_EQ(CallCount("RequestFullUpdate"), 1u);
        if (row.buttonState == 0)
            continue;
        // Without this the row's RequestFullUpdate would still be among the calls, and Commands()
        // could not equal what the click alone asked.
        m_control.ClearCalls();
        ASSERT_TRUE(m_ui.ClickToolbarButton(ToolbarWindow(), 2000));
        EXPECT_EQ(Commands(), row.logon);
    }
}

TEST_F(ServicesToolbarTest, ASessionReportServedWhileTheFullUpdateWaitsAsksNoSecondTime)
{
    Build();
    // The server reports the new state again from inside the full-update request.
    ASSERT_EQ(Script({"session 2", "services-state 2", "during RequestFullUpdate|OnSessionStateChanged 2"}),
              "");
    // Drops what the building asked for, so that the count covers only the event and the report
    // nested in it.
    m_control.ClearCalls();
    // The nested report arrives while the first handler is still inside its request. The count
    // stays at 1 only if the toolbar already holds state 2 when it asks; if it stored the state
    // after the call, the nested report would look new and ask again.
    Fire("OnSessionStateChanged 2");
    EXPECT_EQ(CallCount("RequestFullUpdate"), 1u);
    EXPECT_EQ(ButtonState(106), kEnabled);
}

TEST_F(ServicesToolbarTest, TheSessionAndServicesStatesDecideTheButtonsAndBoxesThatNeedBoth)
{
    Build();
    // Only the first row has both states logged in; the others break one condition at a time, the
    // services state three times and the session once.
    const struct {
        ESPSessionState session;
        ESPSessionState services;
        bool ready;
    } rows[] = {
        {SP_LOGGED_IN, SP_LOGGED_IN, true},      {SP_LOGGED_IN, SP_ATTEMPTING_LOGIN, false},
        {SP_LOGGED_IN, SP_NOT_LOGGED_IN, false}, {SP_LOGGED_IN, SP_LOG_IN_ERROR, false},
        {SP_NOT_LOGGED_IN, SP_LOGGED_IN, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(Number(row.session) + "/" + Number(row.services));
        // Scripted before the session changes, so that a full update asked for by that change
        // finds the server already agreeing with the row.
        ASSERT_EQ(Script({"services-state " + Number(row.services)}), "");
        ChangeSession(row.session);
        Fire("OnServiceStateChanged " + Number(row.services));
        for (int command : {106, 2100, 2011, 2012})
            EXPECT_EQ(ButtonState(command), row.ready ? kEnabled : 0) << command;
        EXPECT_EQ(m_ui.Enabled(Toolbar().SearchBox().m_hWnd), row.ready);
        EXPECT_EQ(m_ui.Enabled(Toolbar().DialBox().m_hWnd), row.ready);
        // The log-in button and 1001 must stay usable in the rows that are not ready too. For 1001
        // only the enabled bit is looked at.
        EXPECT_EQ(ButtonState(2000), kEnabled);
        EXPECT_TRUE(ButtonState(1001) & kEnabled);
    }
}

TEST_F(ServicesToolbarTest, EachServicesReportSetsItsButtonFromItsStateAndTheSession)
{
    Build();
    // A service that toggles shows its state as a check on its button; the others only have their
    // button enabled or disabled.
    const struct {
        ESPModifyServices service;
        int command;
        bool toggles; // else only the enabled part
    } services[] = {
        {keSPMSCFA, 2006, true},       {keSPMSCFB, 2009, true},          {keSPMSCFNA, 2007, true},
        {keSPMSDND, 2008, true},       {keSPMSCLIBD, 2004, true},        {keSPMSRemoteOffice, 10013, true},
        {keSPMSSimRing, 2005, true},   {keSPMSCallHistory, 2010, false}, {keSPMSSpeedDial, 2100, false},
        {keSPMSAnywhere, 2018, false},
    };
    // The check follows the service alone and the enabled bit needs the session too. For
    // keSPSSActive while logged in, 2006 must be enabled and checked and 2010 only enabled; while
    // logged out, 2006 keeps its check without being enabled and 2010 has 0.
    const struct {
        ESPServiceState state;
        bool loggedIn;
        int toggle;
        int enable;
    } states[] = {
        {keSPSSActive, true, kEnabled | kChecked, kEnabled},
        {keSPSSNonactive, true, kEnabled, kEnabled},
        {keSPSSDisabled, true, 0, 0},
        // On while logged out: checked, yet not to be clicked.
        {keSPSSActive, false, kChecked, 0},
        {keSPSSNonactive, false, 0, 0},
    };
    for (const auto &state : states) {
        // The session is changed before the reports, so each report is judged under the session of
        // its row. Where two rows share a session, the second change is a repeat.
        ChangeSession(state.loggedIn ? SP_LOGGED_IN : SP_NOT_LOGGED_IN);
        for (const auto &service : services) {
            SCOPED_TRACE(Number(service.command) + " state " + Number(state.state) +
                         (state.loggedIn ? " in" : " out"));
            Fire("OnServiceConfigChanged " + Number(service.service) + "|" + Number(state.state));
            EXPECT_EQ(ButtonState(service.command), service.toggles ? state.toggle : state.enable);
        }
    }
}

TEST_F(ServicesToolbarTest, TheDialogsOnTheServerCheckTheirButtonsWhileTheyAreShown)
{
    // The full update fails here, so the buttons keep the states they were built with. Button 106
    // would otherwise be disabled, as no logged-in session is scripted. It comes before Build so
    // that a request made during the building fails as well.
    KeepBuiltStates();
    Build();
    // Both -1, the COM value for true, and 1 count as shown. Each hiding row follows its showing
    // row, so it proves that the check is taken off again.
    const struct {
        const char *event;
        int command;
        int state;
    } rows[] = {
        {"OnOptionsDialogVisible -1", 1001, kEnabled | kChecked},
        {"OnOptionsDialogVisible 0", 1001, kEnabled},
        {"OnServicesDialogVisible 1", 106, kEnabled | kChecked},
        {"OnServicesDialogVisible 0", 106, kEnabled},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.event);
        Fire(row.event);
        EXPECT_EQ(ButtonState(row.command), row.state);
    }
}

TEST_F(ServicesToolbarTest, TheConferenceButtonFollowsTheCallsTheirStatesAndTheConferenceList)
{
    ReportLoggedIn();
    Build();
    // Three-way needs exactly two calls, neither released nor both in the conference already.
    // N-way also takes three calls and an existing conference, but a released call still rules it
    // out. In the scripted states 3 is held, 2 active and 5 released.
    const struct {
        const char *name;
        bool threeWay;
        bool nWay;
        Lines calls;            // ID|STATE
        const char *conference; // the script's conference line
        bool enabled;
    } rows[] = {
        {"three-way, held and active", true, false, {"c1|3", "c2|2"}, "conference", true},
        {"three-way, both in the conference", true, false, {"c1|3", "c2|2"}, "conference c1|c2", false},
        {"three-way, one call", true, false, {"c1|2"}, "conference", false},
        {"three-way, three calls", true, false, {"c1|3", "c2|2", "c3|2"}, "conference", false},
        {"three-way, a released call", true, false, {"c1|5", "c2|2"}, "conference", false},
        {"neither service", false, false, {"c1|3", "c2|2"}, "conference", false},
        {"n-way, three calls", false, true, {"c1|3", "c2|2", "c3|1"}, "conference", true},
        {"n-way, a released call among three", false, true, {"c1|3", "c2|5", "c3|2"}, "conference", false},
        {"n-way, in a conference already", false, true, {"c1|2", "c2|2"}, "conference c1|c2", true},
        // A list of anything but call ids marks nothing.
        {"three-way, a list of numbers", true, false, {"c1|3", "c2|2"}, "conference-array numbers", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The first two lines undo what an earlier row scripted, such as its list of ids, and the
        // row's own line comes last so that it wins.
        ASSERT_EQ(Script({"conference-array texts", "conference", row.conference}), "");
        // Removes the calls of the row before; otherwise c1 and c2 would still be there and the
        // number of calls would be wrong.
        Fire("TelephonyClearSwitchboard");
        // Both services are reported in each row, the one that is off too, because the toolbar
        // would otherwise keep the state from an earlier row.
        Fire("OnServiceConfigChanged 8|" + Number(row.threeWay ? keSPSSActive : keSPSSNonactive));
        Fire("OnServiceConfigChanged 9|" + Number(row.nWay ? keSPSSActive : keSPSSNonactive));
        // Cuts "c1|3" into "c1" and "3" and fires "TelephonyAddCall c1|3|Ann|555|0". The fixed
        // positions need ids of exactly two characters.
        for (const std::string &call : row.calls)
            Fire("TelephonyAddCall " + call.substr(0, 2) + "|" + call.substr(3) + "|Ann|555|0");
        EXPECT_EQ((ButtonState(2102) & kEnabled) != 0, row.enabled);
    }
    // The server's conference marks the calls in the lines box.
    ASSERT_EQ(Script({"conference-array texts", "conference c2"}), "");
    // The calls c1 and c2 of the last row are still in the box. Updating c2 makes the toolbar
    // fetch the conference list again, so the second entry gets both the new name and the mark
    // while the first stays unmarked.
    Fire("TelephonyUpdateCall c2|2|Bob|556");
    const Lines entries = m_ui.ComboEntries(Toolbar().LinesBox().m_hWnd);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].find("Conference"), std::string::npos) << entries[0];
    EXPECT_NE(entries[1].find("Bob"), std::string::npos) << entries[1];
    EXPECT_NE(entries[1].find("Conference"), std::string::npos) << entries[1];
}

TEST_F(ServicesToolbarTest,
       TheExpressProfileReportSelectsTheProfileAndItsCaptionAndAnUnknownNumberChangesNothing)
{
    ReportLoggedIn();
    Build();
    // Takes a fresh snapshot at each call, and gives an empty string if the button is not there,
    // which matches no row.
    const auto caption = [&] {
        for (const SToolbarButton &button : m_ui.ToolbarSnapshot(ToolbarWindow()))
            if (button.command == 2015)
                return button.caption;
        return std::string();
    };
    const HWND box = Toolbar().ProfileBox().m_hWnd;
    // The order matters: 7 and -1 name no profile, so those rows must still show the 3 that the
    // first row selected. The last row shows that a disabled service still moves the selection to
    // 4 while its box is disabled.
    const struct {
        const char *event;
        int selection;
        const char *caption;
        bool enabled;
    } rows[] = {
        {"OnTarvexConfigChanged 1|3", 3, "Tarvex - Busy", true},
        {"OnTarvexConfigChanged 1|7", 3, "Tarvex - Busy", true},
        {"OnTarvexConfigChanged 1|-1", 3, "Tarvex - Busy", true},
        {"OnTarvexConfigChanged 0|4", 4, "Tarvex - Unavailable", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.event);
        Fire(row.event);
        EXPECT_EQ(m_ui.ComboSelection(box), row.selection);
        EXPECT_EQ(caption(), row.caption);
        EXPECT_EQ(m_ui.Enabled(box), row.enabled);
    }
}

TEST_F(ServicesToolbarTest, APageTheServerShowsOpensInTheBrowserOfTheToolbarWithThatCookieOnly)
{
    // Build gives the number of the first window; the second toolbar is in the window after it.
    const int first = Build(2);
    // The cookies have to differ, or the event would not single out one of the two toolbars.
    const LONG cookie = Toolbar(first).DisplayCookie();
    ASSERT_NE(cookie, Toolbar(first + 1).DisplayCookie());
    Fire("OnShowHTML file:///page.html|" + Number(cookie));
    const std::vector<browser_host::SNavigation> navigations = Host().Navigations(first);
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0].url, "file:///page.html");
    EXPECT_TRUE(Host().Navigations(first + 1).empty());
}

TEST_F(ServicesToolbarTest, TheRecentListsFollowTheServersReports)
{
    ReportLoggedIn();
    Build();
    // One Fire carries two events, one on each line.
    Fire("OnRefreshSearchMRU [Ann,Bob]\nOnRefreshDialMRU [555]");
    EXPECT_EQ(m_ui.ComboEntries(Toolbar().SearchBox().m_hWnd), (Lines{"Ann", "Bob"}));
    EXPECT_EQ(m_ui.ComboEntries(Toolbar().DialBox().m_hWnd), Lines{"555"});
    // An empty list must clear the box, not leave the earlier entries standing.
    Fire("OnRefreshSearchMRU []");
    EXPECT_EQ(m_ui.ComboEntries(Toolbar().SearchBox().m_hWnd), Lines{});
}

TEST_F(ServicesToolbarTest, MinimisingAndRestoringTheBrowserWindowRedrawsTheProfileBox)
{
    Build();
    // The newline is part of the text sought, so only log lines that end with the method's name
    // are counted.
    const std::string redraw = "CkiRoIEServicesToolbar.OnWindowStateChanged\n";
    // Building may already have logged such lines, so only the growth is checked.
    const std::size_t before = LogCount(redraw);
    ASSERT_TRUE(Host().Minimise(1));
    ASSERT_TRUE(Host().Restore(1));
    // Begin and End of each of the two changes.
    EXPECT_EQ(LogCount(redraw), before + 4);
}

TEST_F(ServicesToolbarTest, EventsAfterTheWindowHasGoneChangeNothingOnTheToolbar)
{
    Build();
    // A window can be destroyed only by the thread that created it. The band stays in the fixture,
    // so the toolbar object can still be asked for its state below.
    OnThread([&] { Toolbar().DestroyWindow(); });
    m_control.ClearCalls();
    // Each of these would act on a live toolbar; the first alone would ask for a full update and
    // change the session state.
    Fire("OnSessionStateChanged 2\nOnServiceConfigChanged 12|1\nTelephonyAddCall c1|2|Ann|555|0");
    EXPECT_EQ(Commands(), Lines{});
    EXPECT_EQ(Toolbar().SessionState(), SP_NOT_LOGGED_IN);
}

} // namespace services_test
