// The services toolbar in a browser stand-in window against the fake server process: the buttons
// the server's features give, the commands they send, the links menu, the boxes and their places,
// the background drawing, the keep-alive and the dial box's edit.
#include "tests/ie_toolbars/services/ServicesToolbarFixture.h"

#include "platform/registry/Registry.h"
#include "testing/client_events/ClientProxyTesting.h"
#include "testing/support/StateRootFixture.h"
#include "testing/support/TaskState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace services_test {

namespace {

using Lines = std::vector<std::string>;

// The layout Layout() gives when no feature is hidden: 21 command ids, with "|" between the
// groups. It is compared as a whole, so a button moved, added or dropped, or a separator too many,
// fails the test.
constexpr const char *kEveryButton =
    "2000 | 1001 | 106 | 2101 | 2018 | 10013 | 2005 | 2015 | 2004 2006 2007 2009 2008 | "
    "2100 2010 2011 2012 | 2024 | 2014 2102 2017";

// Points into the caller's vector, so the snapshot must be kept in a variable for as long as the
// button is used. A separator is passed over even if it carries the wanted id; null means there is
// no such button.
const SToolbarButton *Find(const std::vector<SToolbarButton> &buttons, int command)
{
    for (const SToolbarButton &button : buttons)
        if (button.command == command && !(button.style & BTNS_SEP))
            return &button;
    return nullptr;
}

} // namespace

TEST_F(ServicesToolbarTest, EveryFeatureShownGivesTheTwentyOneButtonsInOrderWithTheirCaptionsAndStates)
{
    // "Disabled" is shown as well.
    ASSERT_EQ(Script({Feature(keSPFAIEPortalLogin, keSPFSDisabled)}), "");
    // One link text is enough to have the links button (2017) enabled, as its row below expects.
    // Without a link it is built disabled.
    SeedLinks("\"webpageText1\"=\"Portal\"\n");
    // Must come before Build: an update arriving from the server could change the states before
    // the snapshot is taken, and the rows describe the buttons as built.
    KeepBuiltStates();
    Build();
    EXPECT_EQ(Layout(), kEveryButton);

    // The buttons 2015, 2024 and 2014 are the places of the profile, search and dial boxes:
    // disabled, without an image, their captions shown. The trailing blanks of the 2015 caption
    // are compared too.
    const struct {
        int command;
        bool image;
        const char *caption;
        bool shown;
        bool enabled;
        bool dropDown;
    } rows[] = {
        {2000, true, "", false, true, false},
        {1001, true, "Options", false, true, false},
        {106, true, "Services", true, true, false},
        {2101, true, "", false, true, false},
        {2018, false, "Anywhere", true, true, true},
        {10013, true, "Remote Office", false, true, false},
        {2005, true, "Simultaneous Ring", false, true, false},
        {2015, false, "Tarvex                             ", true, false, false},
        {2004, true, "Call Line ID Blocking", false, true, false},
        {2006, true, "Call Forward Always", false, true, false},
        {2007, true, "Call Forward No Answer", false, true, false},
        {2009, true, "Call Forward Busy", false, true, false},
        {2008, true, "Do Not Disturb", false, true, false},
        {2100, true, "Speed Dial 8/100", false, true, false},
        {2010, true, "Call History", false, true, false},
        {2011, true, "Personal Directory", false, true, false},
        {2012, true, "Group Directory", false, true, false},
        {2024, false, "Search", true, false, false},
        {2014, false, "Dial Number", true, false, false},
        {2102, true, "Conference", false, true, false},
        {2017, true, "Vistrel Enterprise", true, true, true},
    };
    // One snapshot serves all the rows, so they describe the same moment, and the pointers Find
    // returns stay valid through the loop.
    const std::vector<SToolbarButton> buttons = m_ui.ToolbarSnapshot(ToolbarWindow());
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        const SToolbarButton *button = Find(buttons, row.command);
        ASSERT_NE(button, nullptr);
        // Without an image the button has none; the image itself is the library's bitmap.
        EXPECT_EQ(button->image != I_IMAGENONE, row.image);
        EXPECT_EQ(button->caption, row.caption);
        EXPECT_EQ(button->captionShown, row.shown);
        EXPECT_EQ((button->state & TBSTATE_ENABLED) != 0, row.enabled);
        EXPECT_EQ((button->style & BTNS_WHOLEDROPDOWN) != 0, row.dropDown);
        EXPECT_TRUE(button->style & BTNS_AUTOSIZE);
    }
    // The three log-in images come after the buttons' own.
    EXPECT_EQ(Toolbar().BitmapCount(), 20);
}

TEST_F(ServicesToolbarTest, TheSeparatorOfTheForwardingGroupFollowsItsLastButtonShown)
{
    // With Busy (2009) and Do Not Disturb (2008) hidden, 2007 is the last of the group and the
    // separator comes right after it. With only 2004 left the separator follows that one. Hiding
    // the first button as well as the last moves the start of the group but leaves one separator
    // at its end.
    const struct {
        std::vector<ESPFeatureAvailability> hidden;
        const char *group;
    } rows[] = {
        {{keSPFAIECallForwardingBusy, keSPFAIEDoNotDisturb}, "2004 2006 2007 | 2100"},
        {{keSPFAIECallForwardingAlways, keSPFAIECallForwardingNoAnswer, keSPFAIECallForwardingBusy,
          keSPFAIEDoNotDisturb},
         "2004 | 2100"},
        {{keSPFAIECLIDDeliveryBlocking, keSPFAIEDoNotDisturb}, "2006 2007 2009 | 2100"},
    };
    const ESPFeatureAvailability group[] = {keSPFAIECLIDDeliveryBlocking, keSPFAIECallForwardingAlways,
                                            keSPFAIECallForwardingNoAnswer, keSPFAIECallForwardingBusy,
                                            keSPFAIEDoNotDisturb};
    int window = 0;
    for (const auto &row : rows) {
        Lines script;
        // Each row scripts all five features, the shown ones too, so a feature hidden for one row
        // is enabled again for the next: Call Forward Always is hidden in the second row and shown
        // in the third.
        for (ESPFeatureAvailability feature : group) {
            const bool hidden = std::find(row.hidden.begin(), row.hidden.end(), feature) != row.hidden.end();
            script.push_back(Feature(feature, hidden ? keSPFSHidden : keSPFSEnabled));
        }
        ASSERT_EQ(Script(script), "");
        // Each round opens a further browser window beside the earlier ones, so the layout must be
        // read from the window number returned here and not from the default, window 1.
        window = Build();
        const std::string layout = Layout(window);
        // The text searched for starts at the buttons before the group and ends with 2100 after
        // it, so a button left over at either end, or a missing separator, is noticed. The rest of
        // the layout is not at issue here.
        EXPECT_NE(layout.find(std::string("2005 | 2015 | ") + row.group), std::string::npos) << layout;
    }
}

TEST_F(ServicesToolbarTest, HiddenSearchAndDialHideTheirBoxesAndHiddenExpressGivesNoProfileBox)
{
    ASSERT_EQ(Script({Feature(keSPFAIESearch, keSPFSHidden), Feature(keSPFAIESDialNumber, keSPFSHidden),
                      Feature(keSPFAIETarvexExpress, keSPFSHidden)}),
              "");
    Build();
    EXPECT_EQ(Layout(), "2000 | 1001 | 106 | 2101 | 2018 | 10013 | 2005 | 2004 2006 2007 2009 2008 | "
                        "2100 2010 2011 2012 | 2102 2017");
    CkiRoIEServicesToolbar &toolbar = Toolbar();
    // The search and dial boxes are created even when their features are hidden, and are merely
    // not visible. The profile box is not created at all, so its handle stays null and code using
    // it must allow for that.
    ASSERT_NE(toolbar.SearchBox().m_hWnd, nullptr);
    ASSERT_NE(toolbar.DialBox().m_hWnd, nullptr);
    EXPECT_FALSE(m_ui.Visible(toolbar.SearchBox().m_hWnd));
    EXPECT_FALSE(m_ui.Visible(toolbar.DialBox().m_hWnd));
    EXPECT_EQ(toolbar.ProfileBox().m_hWnd, nullptr);
}

TEST_F(ServicesToolbarTest, WithoutTheServerOnlyLogInOptionsAndServicesStayAlsoAfterItIsBack)
{
    // The registration has to go, and the test's own connection with it, before the toolbar is
    // built, so that building finds no server to ask for its features.
    ASSERT_EQ(testing_fake_sp::UnregisterFakeServerProgram(), S_OK);
    m_control.Release();
    Build();
    // The separator after 106 stays although no button follows it.
    EXPECT_EQ(Layout(), "2000 | 1001 | 106 |");
    EXPECT_FALSE(m_ui.Visible(Toolbar().SearchBox().m_hWnd));
    EXPECT_EQ(Toolbar().ProfileBox().m_hWnd, nullptr);

    ASSERT_EQ(testing_fake_sp::RegisterFakeServerProgram(), S_OK);
    ASSERT_EQ(m_control.Connect(), S_OK);
    // A whole keep-alive period passes with the server registered again, so a toolbar that still
    // tried to connect would do it now.
    Host().AdvanceClock(CkiRoIEServicesToolbar::kKeepAliveMilliseconds);
    ASSERT_TRUE(m_ui.WaitForPosted(ToolbarWindow()));
    EXPECT_EQ(Layout(), "2000 | 1001 | 106 |");
    // Calls() is compared rather than Commands(), which leaves the feature queries out: here even
    // a feature query would show that the toolbar had turned to the server.
    EXPECT_EQ(m_control.Calls(), Lines{});
}

} // namespace services_test

namespace services_test {

namespace {

// Waits for a process that was killed to be gone (each look is an event, not a pause).
bool Gone(LONG pid)
{
    // The number of looks is bounded, so a process that never ends makes the caller's assertion
    // fail instead of hanging the test.
    for (int look = 0; look < 300000; ++look) {
        if (testing_support::ProcessEnded(pid))
            return true;
        std::this_thread::yield();
    }
    return false;
}

// A test's subclass of the toolbar window: what the dial edit's procedure is once the toolbar has
// taken WM_DESTROY.
class CDestroyWatch final : public CWnd {
public:
    explicit CDestroyWatch(HWND edit) : m_edit(edit) {}
    // Stays 0 until WM_DESTROY has been seen, so a toolbar that was never destroyed cannot pass
    // for one that restored the procedure.
    LONG_PTR procedureAtDestroy = 0;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The message goes to the toolbar's own procedure first, so the value read below is what
        // its handling of WM_DESTROY left behind. A window gets WM_DESTROY before its children are
        // destroyed, so the edit can still be asked.
        const LRESULT result = CWnd::WindowProc(message, wParam, lParam);
        if (message == WM_DESTROY)
            procedureAtDestroy = GetWindowLongPtr(m_edit, GWLP_WNDPROC);
        return result;
    }

private:
    HWND m_edit;
};

// Puts a menu into one line that a test can compare: a separator becomes "-", an item its id and
// quoted text, with " picture" if it has a bitmap, as in "-, 3000 ' One', 3002 ' Three' picture".
std::string MenuItems(const SShownMenu &menu)
{
    std::string items;
    for (const SShownMenuItem &item : menu.items) {
        if (!items.empty())
            items += ", ";
        items += item.separator
                     ? std::string("-")
                     : std::to_string(item.id) + " '" + item.text + "'" + (item.bitmap ? " picture" : "");
    }
    return items;
}

} // namespace

TEST_F(ServicesToolbarTest, EachCommandReachesTheServerWithItsArgumentsAndTheBoxesShowTheirHintsAfterwards)
{
    KeepBuiltStates();
    Build();
    const HWND search = EditOf(Toolbar().SearchBox());
    const HWND dial = EditOf(Toolbar().DialBox());
    EXPECT_EQ(m_ui.Text(search), "Search");
    EXPECT_EQ(m_ui.Text(dial), ""); // the dial box shows its hint after the first reset only

    // The service numbers do not follow the order of the buttons: Busy (2009) is 1 and No Answer
    // (2007) is 2. The blank that ends "StartConference " belongs to the recorded call and is
    // compared as well.
    const struct {
        int command;
        Lines calls;
    } rows[] = {
        {2000, {"Login"}}, // logged out
        {1001, {"RequestOptionDialog"}},
        {106, {"RequestServicesDialog"}},
        {2101, {}}, // the portal log-in asks nothing of the server
        {2006, {"ToggleService 0"}},
        {2009, {"ToggleService 1"}},
        {2007, {"ToggleService 2"}},
        {2008, {"ToggleService 3"}},
        {2004, {"ToggleService 4"}},
        {10013, {"ToggleService 5"}},
        {2005, {"ToggleService 6"}},
        {2010, {"RequestCallHistory 1"}},
        {2011, {"RequestPersonalDirectory 1"}},
        {2012, {"RequestGroupDirectory 1"}},
        {2100, {"RequestSpeedDials 1"}},
        {2102, {"StartConference "}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        // Both boxes are filled anew for every command, so the hints found afterwards come from
        // this command's reset and are not left from the round before.
        ASSERT_TRUE(m_ui.ReplaceText(search, "typed"));
        ASSERT_TRUE(m_ui.ReplaceText(dial, "555"));
        // Cleared right before the click, so that building, earlier rounds and typing add nothing
        // to the calls compared below.
        m_control.ClearCalls();
        ASSERT_TRUE(m_ui.ClickToolbarButton(ToolbarWindow(), row.command));
        EXPECT_EQ(Commands(), row.calls);
        EXPECT_EQ(m_ui.Text(search), "Search");
        EXPECT_EQ(m_ui.Text(dial), "Dial Number");
    }
}

TEST_F(ServicesToolbarTest, TheLinksMenuHoldsTheConfiguredLinksAndNavigatesOnlyToAnAddress)
{
    // An item's id is 3000 plus the link's number less one, so the gap at link 2 leaves 3001
    // unused and "Three" gets 3002. The new-group mark of link 1 puts a separator before it. Link
    // 5 has an address but an empty text, and gets no item.
    SeedLinks(
        "\"webpageText1\"=\"One\"\n\"webpageURL1\"=\"http://one.example/\"\n\"webpageIsNewGroup1\"=dword:1\n"
        "\"webpageText3\"=\"Three\"\n\"webpageURL3\"=\"http://three.example/\"\n"
        "\"webpageText4\"=\"Four\"\n\"webpageText5\"=\"\"\n\"webpageURL5\"=\"http://five.example/\"\n");
    // Link 1 has an icon file that cannot be loaded as a bitmap, link 3 a real one. The first
    // still gets its item, only without a picture.
    WriteConfFile("Webpage_icon1.bmp", "BM not really a bitmap");
    std::filesystem::copy_file(QX_TEST_BITMAP, StateRootPath() + "/install/conf/Webpage_icon3.bmp");
    Build();
    const std::vector<SToolbarButton> buttons = m_ui.ToolbarSnapshot(ToolbarWindow());
    const SToolbarButton *links = Find(buttons, 2017);
    ASSERT_NE(links, nullptr);
    EXPECT_TRUE(links->state & TBSTATE_ENABLED);

    // The choice is laid down before the drop-down is clicked, because an open popup menu holds
    // its thread until something is chosen.
    m_ui.ChooseMenuItem(3002u);
    ASSERT_TRUE(m_ui.ClickDropDown(ToolbarWindow(), 2017));
    ASSERT_TRUE(m_ui.WaitForPosted(ToolbarWindow()));
    const std::vector<SShownMenu> menus = m_ui.ShownMenus();
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(MenuItems(menus[0]), "-, 3000 ' One', 3002 ' Three' picture, 3003 ' Four'");
    EXPECT_EQ(menus[0].owner, ToolbarWindow());
    EXPECT_EQ(menus[0].style & MNS_CHECKORBMP, MNS_CHECKORBMP);
    std::vector<browser_host::SNavigation> navigations = Host().Navigations(1);
    ASSERT_EQ(navigations.size(), 1u);
    EXPECT_EQ(navigations[0].method, "Navigate");
    EXPECT_EQ(navigations[0].url, "http://three.example/");

    // "Four" has no address: it leads nowhere.
    m_ui.ChooseMenuItem(3003u);
    ASSERT_TRUE(m_ui.ClickDropDown(ToolbarWindow(), 2017));
    ASSERT_TRUE(m_ui.WaitForPosted(ToolbarWindow()));
    // The list keeps the navigation of the first choice, so a count still at 1 means that the
    // second choice added none.
    EXPECT_EQ(Host().Navigations(1).size(), 1u);
}

TEST_F(ServicesToolbarTest, WithoutALinkTheLinksButtonIsDisabledAndItsMenuEmpty)
{
    Build();
    const std::vector<SToolbarButton> buttons = m_ui.ToolbarSnapshot(ToolbarWindow());
    const SToolbarButton *links = Find(buttons, 2017);
    ASSERT_NE(links, nullptr);
    EXPECT_FALSE(links->state & TBSTATE_ENABLED);
    // GetMenuItemCount gives -1 for a handle that is no menu, so 0 also shows that the menu exists
    // and is merely empty.
    EXPECT_EQ(GetMenuItemCount(Toolbar().LinksMenu()), 0);
}

TEST_F(ServicesToolbarTest, TheBoxesLieOverTheirPlaceholdersAndASettingChangeKeepsTheWidths)
{
    Build();
    CkiRoIEServicesToolbar &toolbar = Toolbar();
    // Each box is a window of its own laid over a disabled button, which keeps the room for it in
    // the toolbar. The pairs here say which button belongs to which box.
    const struct {
        int placeholder;
        CWnd *box;
    } rows[] = {{2015, &toolbar.ProfileBox()}, {2024, &toolbar.SearchBox()}, {2014, &toolbar.DialBox()}};
    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        for (const auto &row : rows) {
            SCOPED_TRACE(row.placeholder);
            RECT button{}, box{};
            // Both rectangles are taken in one task on the window's thread, so no layout can come
            // between them. The button's is in the toolbar's client coordinates and the box's in
            // screen coordinates, hence the conversion before they are compared.
            OnThread([&] {
                toolbar.GetItemRect(toolbar.CommandToIndex(static_cast<UINT>(row.placeholder)), &button);
                row.box->GetWindowRect(&box);
                toolbar.ScreenToClient(&box);
            });
            EXPECT_EQ(box.left, button.left);
            EXPECT_EQ(box.top, 0);
            EXPECT_EQ(box.right - box.left, button.right - button.left);
            EXPECT_EQ(box.bottom, 300);
        }
    };
    check("built");
    m_ui.BroadcastSettingChange();
    check("after WM_SETTINGCHANGE");
    EXPECT_EQ(m_ui.ComboEntries(toolbar.ProfileBox().m_hWnd),
              (Lines{"Tarvex - None", "Tarvex - In Office", "Tarvex - Out of Office", "Tarvex - Busy",
                     "Tarvex - Unavailable"}));
    // Profile numbers count from 0 in the order of the box's entries, so 4 is the last of the
    // five.
    EXPECT_EQ(CkiRoIEServicesToolbar::ProfileName(4), "Tarvex - Unavailable");
}

TEST_F(ServicesToolbarTest, TheBoxesHoldTheServersListsWhateverTheirLowerBound)
{
    // The same single call is reported in an array starting at 0 and in one starting at 1. A loop
    // that took either start for granted would miss the call or read past it in the other case.
    for (const char *bound : {"0", "1"}) {
        SCOPED_TRACE(bound);
        ASSERT_EQ(
            Script({"no-calls", "search-mru Ann|Bob|Cy", "dial-mru 555|666",
                    std::string("history-lower-bound ") + bound, "call c1|2|Ann|555|0|false|false|false"}),
            "");
        const int window = Build();
        CkiRoIEServicesToolbar &toolbar = Toolbar(window);
        EXPECT_EQ(m_ui.ComboEntries(toolbar.SearchBox().m_hWnd), (Lines{"Ann", "Bob", "Cy"}));
        EXPECT_EQ(m_ui.ComboEntries(toolbar.DialBox().m_hWnd), (Lines{"555", "666"}));
        int calls = 0;
        // The lines box is read on the thread that owns it, and the result is checked once the
        // task is done.
        OnThread(window, [&] { calls = toolbar.LinesBox().GetCallCount(); });
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(ServicesToolbarTest, TheBackgroundIsFilledInTheConfiguredColourOrRightToLeft)
{
    // The configured number is used as a COLORREF unchanged: 0000a0ff is red 255, green 160, blue
    // 0. White counts as no colour of its own, giving mode -1, or 1 when the language runs from
    // right to left. CLR_NONE marks the rows whose fills are not counted.
    const struct {
        const char *custom;
        const char *language; // the Language key's values, "" for the installation's
        short fillMode;
        COLORREF fill;
    } rows[] = {
        {"\"backColor\"=dword:0000a0ff\n", "", 8, 0x00A0FF},
        {"\"backColor\"=dword:00ffffff\n", "", -1, CLR_NONE},
        {"\"backColor\"=dword:00ffffff\n", "\"langExt\"=\"custom\"\n\"rtlSupport\"=dword:00000001\n", 1,
         CLR_NONE},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fillMode);
        SeedCustom(row.custom);
        // Nothing in the loop takes the language values away again, so the row that sets them has
        // to stay the last.
        if (*row.language)
            SeedRegistry(std::string("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n") +
                         row.language);
        const int window = Build();
        const HWND toolbar = ToolbarWindow(window);
        // UpdateWindow paints before it returns, and TRUE asks for the background to be erased
        // too. When the task is done, both the fill mode and the paint record belong to this
        // drawing.
        OnThread(window, [&] {
            ::InvalidateRect(toolbar, nullptr, TRUE);
            ::UpdateWindow(toolbar);
        });
        EXPECT_EQ(Toolbar(window).CustomDrawFillMode(), row.fillMode);
        if (row.fill == CLR_NONE)
            continue;
        SPaintRecord paint;
        ASSERT_TRUE(m_ui.LastPaint(toolbar, paint));
        const auto fills = std::count_if(paint.calls.begin(), paint.calls.end(), [&](const SDrawCall &call) {
            return call.kind == EDrawCall::FillRect && call.brushColour == row.fill;
        });
        EXPECT_EQ(fills, 2); // the erased background, then the custom draw's
    }
}

TEST_F(ServicesToolbarTest, TheKeepAlivePingsEveryFiveSecondsAndConnectsToANewServerAfterTheOldOneWasKilled)
{
    Build();
    m_control.ClearCalls();
    // One millisecond short of the period nothing may be sent; the single millisecond added below
    // completes it and brings exactly one ping.
    Host().AdvanceClock(CkiRoIEServicesToolbar::kKeepAliveMilliseconds - 1);
    ASSERT_TRUE(m_ui.WaitForPosted(ToolbarWindow()));
    EXPECT_EQ(Commands(), Lines{});
    Host().AdvanceClock(1);
    ASSERT_TRUE(WaitForCommand("GetUserName"));
    EXPECT_EQ(Commands(), Lines{"GetUserName"});

    // The process id is noted while the connection still stands, as it is needed both to kill the
    // server and to wait for its end.
    const LONG killed = m_control.ProcessId();
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    // The clock may move on only when the old process has really gone, or the next ping could
    // still find it.
    ASSERT_TRUE(Gone(killed));
    m_control.Release();
    // The new server's full update reaches the toolbar as events, each traced.
    const std::size_t updates = LogCount("CkiRoIEServicesToolbar.OnSessionStateChanged\n");
    // Both counts are taken before the clock moves, so that only reports caused by the new server
    // raise them above these values.
    const std::size_t serviceReports = LogCount("CkiRoIEServicesToolbar.OnServiceConfigChanged\n");
    Host().AdvanceClock(CkiRoIEServicesToolbar::kKeepAliveMilliseconds);
    ASSERT_TRUE(WaitForLogCount("CkiRoIEServicesToolbar.OnSessionStateChanged\n", updates + 1)) << LogText();
    // The band goes only once the update's 14 service reports (Begin and End each) are handled: a
    // handler waiting for the server must not find its toolbar gone.
    ASSERT_TRUE(WaitForLogCount("CkiRoIEServicesToolbar.OnServiceConfigChanged\n", serviceReports + 28));
    // The test connects only after the toolbar has logged the new server's events, so the second
    // start counted below was brought about by the toolbar and not by the test.
    ASSERT_EQ(m_control.Connect(), S_OK);
    EXPECT_EQ(m_control.StartCount(), 2);
    EXPECT_EQ(Commands(), (Lines{"GetHTMLDisplayCookie", "RequestFullUpdate"}));
    EXPECT_EQ(m_control.SinkCount(), 1);
}

TEST_F(ServicesToolbarTest, TheDialEditWantsEveryKeyKeepsTheWheelAndGetsItsProcedureBackWhenTheWindowGoes)
{
    // Two windows, each on its own thread, show that the replaced procedures are kept apart:
    // destroying one toolbar must leave the other's edit as it was.
    Build(2);
    const HWND edits[] = {EditOf(Toolbar(1).DialBox()), EditOf(Toolbar(2).DialBox())};
    // The search box's edit keeps the ordinary edit procedure, so its value serves as the one the
    // dial edit must have again at the end.
    const LONG_PTR plain = GetWindowLongPtr(EditOf(Toolbar(1).SearchBox()), GWLP_WNDPROC);
    for (int window : {1, 2}) {
        SCOPED_TRACE(window);
        const HWND edit = edits[window - 1];
        EXPECT_EQ(GetWindowLongPtr(edit, GWLP_WNDPROC),
                  reinterpret_cast<LONG_PTR>(&CDialEditSubclass::Procedure));
        OnThread(window, [&] {
            // An ordinary edit answers with several flags, among them those for arrow keys and
            // characters. DLGC_WANTALLKEYS alone therefore shows that the subclass answered and
            // did not pass the question on.
            EXPECT_EQ(::SendMessage(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
            // The wheel's movement sits in the high word of wParam; 120 is one notch.
            EXPECT_EQ(::SendMessage(edit, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 0), 0);
            // Everything else reaches the edit.
            ::SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("42"));
        });
        EXPECT_EQ(m_ui.Text(edit), "42");
    }

    // Declared outside the task because it must outlive the toolbar window it subclasses. The
    // subclassing and the destruction run on the window's own thread, as DestroyWindow fails on
    // any other.
    CDestroyWatch watch(edits[0]);
    OnThread(1, [&] {
        watch.SubclassWindow(ToolbarWindow(1));
        Toolbar(1).DestroyWindow();
    });
    // The edit has gone with its toolbar by now, so its procedure can no longer be asked for; the
    // value was recorded while WM_DESTROY was handled.
    EXPECT_EQ(watch.procedureAtDestroy, plain);
    // The other window's edit keeps its procedure.
    OnThread(2, [&] { EXPECT_EQ(::SendMessage(edits[1], WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS); });
}

TEST_F(ServicesToolbarTest, TheDialBoxTakesTheFocusAndTheKeysTheBrowserOffersIt)
{
    Build();
    CkiRoIEServicesBar &band = Band();
    const HWND dial = EditOf(Toolbar().DialBox());
    // The focus belongs to a thread's message queue, so GetFocus has to be called on the window's
    // thread; from the test's thread it would not see the dial edit.
    OnThread([&] {
        EXPECT_EQ(band.HasFocusIO(), S_FALSE);
        EXPECT_EQ(band.UIActivateIO(TRUE, nullptr), S_OK);
        EXPECT_EQ(::GetFocus(), dial);
        EXPECT_EQ(band.HasFocusIO(), S_OK);
    });
    m_control.ClearCalls();
    // S_OK tells the browser that the key has been dealt with, so the band must have passed it to
    // the edit itself. The text "55" below shows that each character arrived exactly once.
    for (const char key : std::string("55")) {
        MSG message{};
        message.hwnd = dial;
        message.message = WM_CHAR;
        message.wParam = static_cast<WPARAM>(key);
        OnThread([&] { EXPECT_EQ(band.TranslateAcceleratorIO(&message), S_OK); });
    }
    EXPECT_EQ(m_ui.Text(dial), "55");
    // Away from the boxes no key is the toolbar's.
    OnThread([&] {
        ::SetFocus(ToolbarWindow());
        MSG message{};
        message.hwnd = ToolbarWindow();
        message.message = WM_CHAR;
        message.wParam = 'x';
        // S_FALSE leaves the key to the browser, which would otherwise lose its own keyboard
        // handling while the band is shown.
        EXPECT_EQ(band.HasFocusIO(), S_FALSE);
        EXPECT_EQ(band.TranslateAcceleratorIO(&message), S_FALSE);
    });
}

TEST_F(ServicesToolbarTest, BuildingLogsTheVersionNamesTheWindowShowsTheBandAgainAndAddsTheDialEntry)
{
    Build();
    EXPECT_NE(LogText().find("kiRoIEServicesToolbar version: 20.0"), std::string::npos);
    EXPECT_EQ(m_ui.Text(ToolbarWindow()), "kiRo_Veld_IE_S");
    Lines shown;
    for (const std::string &record : Host().Records())
        if (record.find("ShowBrowserBar") != std::string::npos)
            shown.push_back(record);
    // The two last records are read by index below, so there must be at least two. Showing the
    // band again consists of a hide followed by a show, and earlier records are left aside.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_NE(shown[shown.size() - 2].find("{F10D927F-D3DF-4734-98AB-DD258253F5FD} hide"), std::string::npos);
    EXPECT_NE(shown.back().find("{F10D927F-D3DF-4734-98AB-DD258253F5FD} show"), std::string::npos);
    // Stays null if the key cannot be opened, so that only a key really opened is closed after the
    // check, which does not end the test when it fails.
    HKEY entry = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\MenuExt\\&Dial", 0,
                            KEY_READ, &entry),
              ERROR_SUCCESS);
    if (entry)
        RegCloseKey(entry);
}

} // namespace services_test
