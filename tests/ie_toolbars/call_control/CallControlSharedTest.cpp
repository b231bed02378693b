// The call-control toolbar among other toolbars and windows: the selection the server shares, both
// toolbars in one window's rebar, the dial edit's procedure across windows, arrays from the server
// whatever their shape, and a toolbar whose window has gone.
#include "tests/ie_toolbars/call_control/CallControlToolbarFixture.h"

#include "platform/ui/Controls.h"
#include "testing/support/RegistrySeed.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace call_control_test {

namespace {

// A ComboBoxEx keeps its text in a child edit control; messages for the text and the edit's
// procedure need that window, not the box.
HWND EditOf(CDialComboBox &box)
{
    return reinterpret_cast<HWND>(::SendMessage(box.m_hWnd, CBEM_GETEDITCONTROL, 0, 0));
}

// An active call c1, which is selected, and a held call c2: enough for a transfer, and a change of
// selection shows in both the buttons and the caption.
const Lines kTwoCalls = {"session 2", "call c1|2|Ann|555|0|false|true|true", "call c2|3|Bob|666|0|false|true|true",
                         "selection c1"};

} // namespace

// The server owns the selection. A pick only sends LinesBoxSetSel, and the windows change when the
// server's event comes back, the one picked in included.
TEST_F(CallControlToolbarTest, ACallChosenInOneLinesBoxIsSelectedInEveryWindowOnlyAfterTheServersEvent)
{
    ASSERT_EQ(Script(kTwoCalls), "");
    Build(2, true);
    ASSERT_EQ(m_ui.ComboSelection(LinesBox(1)), 0);
    ASSERT_EQ(m_ui.ComboSelection(LinesBox(2)), 0);
    // Kept so that the refused choice can be shown to leave the buttons of the very window it was
    // made in unchanged.
    const std::string before = EnabledCallButtons(1);
    // The server does not answer the choice yet: no window follows it.
    ASSERT_EQ(Script({"answer LinesBoxSetSel|0x80004005"}), "");
    m_control.ClearCalls();
    ASSERT_TRUE(m_ui.PickComboEntry(LinesBox(1), 1));
    EXPECT_TRUE(WaitForCommand("LinesBoxSetSel c2"));
    EXPECT_EQ(m_ui.ComboSelection(LinesBox(2)), 0);
    EXPECT_EQ(EnabledCallButtons(1), before);

    ASSERT_EQ(Script({"answer LinesBoxSetSel|0"}), "");
    m_control.ClearCalls();
    // This time the pick is made in the other window, so window 1 can learn of it only through the
    // server.
    ASSERT_TRUE(m_ui.PickComboEntry(LinesBox(2), 1));
    EXPECT_TRUE(WaitForCommand("LinesBoxSetSel c2"));
    for (int window : {1, 2}) {
        SCOPED_TRACE(window);
        EXPECT_EQ(m_ui.ComboSelection(LinesBox(window)), 1);
        EXPECT_EQ(EnabledCallButtons(window), "2002 2031 2030 2033");
        EXPECT_EQ(Button(2030, window).caption, "Transfer Bob to Ann");
    }
    // One command in all: a window that is told of the selection must not send it back, or the
    // windows would keep answering each other.
    EXPECT_EQ(Commands(), Lines{"LinesBoxSetSel c2"});
}

TEST_F(CallControlToolbarTest, WithBothToolbarsInOneWindowEachCommandActsOnlyInItsOwnToolbar)
{
    ASSERT_EQ(Script(kTwoCalls), "");
    Build(1, true);
    CkiRoIEServicesToolbar &services = ServicesToolbar();
    // The call history service reported active while logged in: the services toolbar enables 2010.
    Fire({"OnServiceConfigChanged 7|1"});
    m_control.ClearCalls();

    // The stand-in's rebar puts both bands in one place: the one clicked is brought to the top.
    const auto raise = [&](HWND toolbar) {
        // Both the toolbar's parent and the toolbar itself are raised, without moving, sizing or
        // activating them, so that a click at the button's place lands on the right band.
        OnThread(1, [&] {
            for (HWND window : {::GetParent(toolbar), toolbar})
                ::SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        });
    };
    raise(services.m_hWnd);
    ASSERT_TRUE(m_ui.ClickToolbarButton(services.m_hWnd, 2010));

    // The services band is still on top from the click before, so this one has to be raised in its
    // turn.
    raise(ToolbarWindow());
    ASSERT_TRUE(m_ui.ClickToolbarButton(ToolbarWindow(), 2033));
    EXPECT_TRUE(WaitForCommand("EndCall c1"));
    // A command the browser's rebar passes on reaches each toolbar through its own reflector once.
    ASSERT_TRUE(m_ui.ReplaceText(EditOf(Toolbar().DialBox()), "777"));
    const HWND rebar = ::GetParent(::GetParent(ToolbarWindow()));
    // The 777 typed into the call-control dial box is a trap: if that toolbar took the other box's
    // selection change for its own, a DialNumber call would appear in the list below. The window
    // in the LPARAM is what tells the two boxes apart.
    OnThread(1, [&] {
        // The services toolbar's dial box has the call-control dial box's id.
        ::SendMessage(rebar, WM_COMMAND, MAKELONG(2013, CBN_SELCHANGE),
                      reinterpret_cast<LPARAM>(services.DialBox().m_hWnd));
        ::SendMessage(rebar, WM_COMMAND, 2029, reinterpret_cast<LPARAM>(ToolbarWindow()));
        ::SendMessage(rebar, WM_COMMAND, 2008, reinterpret_cast<LPARAM>(services.m_hWnd));
    });
    // Queries are dropped, as their number and order do not matter here; what remains are the
    // calls that the commands caused.
    Lines calls;
    for (const std::string &call : m_control.Calls())
        if (call.rfind("GetFeatureAvailability", 0) != 0 && call.rfind("Get", 0) != 0)
            calls.push_back(call);
    // One entry for each working command, in order: 2010, 2033, 2029 and 2008. A command handled
    // by both toolbars, or reflected twice, would add an entry.
    EXPECT_EQ(calls, (Lines{"RequestCallHistory 1", "EndCall c1", "HoldCall c1", "ToggleService 3"}));
}

TEST_F(CallControlToolbarTest, TheDialEditWantsEveryKeyAndGetsItsProcedureBackWhenTheWindowGoes)
{
    Build(2);
    // The edit handles are taken while both windows exist, as the first toolbar is destroyed
    // before the end.
    const HWND edits[] = {EditOf(Toolbar(1).DialBox()), EditOf(Toolbar(2).DialBox())};
    for (int window : {1, 2}) {
        SCOPED_TRACE(window);
        const HWND edit = edits[window - 1];
        // Both edits share one static procedure, so what it does for one window must not depend on
        // the other.
        EXPECT_EQ(GetWindowLongPtr(edit, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&CDialEditSubclass::Procedure));
        OnThread(window, [&] {
            // An ordinary edit control adds further flags to its answer, so the exact match shows
            // that the answer is the subclass's own.
            EXPECT_EQ(::SendMessage(edit, WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS);
            // One wheel notch, 120, in the high word of the WPARAM.
            EXPECT_EQ(::SendMessage(edit, WM_MOUSEWHEEL, static_cast<WPARAM>(120) << 16, 0), 0);
            ::SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("42"));
        });
        EXPECT_EQ(m_ui.Text(edit), "42");
    }
    // A window can be destroyed only by the thread that made it. The second edit must still answer
    // through the subclass afterwards, so taking it off the first may not end it for the rest.
    OnThread(1, [&] { Toolbar(1).DestroyWindow(); });
    OnThread(2, [&] { EXPECT_EQ(::SendMessage(edits[1], WM_GETDLGCODE, 0, 0), DLGC_WANTALLKEYS); });
}

TEST_F(CallControlToolbarTest, ServerArraysAreReadWhateverTheirLowerBoundAndAnArrayOfAnotherKindIsNotUsed)
{
    // The history array starts at index 1 instead of 0, so a reader that assumes 0 would miss or
    // misplace entries.
    ASSERT_EQ(Script({"history-lower-bound 1", "dial-mru 555|666|777", "session 2",
                      "call c1|2|Ann|555|0|false|true|true", "call c2|3|Bob|666|0|false|true|true", "selection c1",
                      "conference c1"}),
              "");
    Build();
    EXPECT_EQ(m_ui.ComboEntries(Toolbar().DialBox().m_hWnd), (Lines{"555", "666", "777"}));
    EXPECT_EQ(m_ui.ComboEntries(LinesBox()), (Lines{"Ann [Conference Active]", "Bob [On Hold]"}));
    // Numbers are no conference: the marks stay as they were.
    ASSERT_EQ(Script({"conference-array numbers"}), "");
    // c1 is already selected; the event is fired only to make the toolbar read the conference
    // again.
    Fire({"OnLinesBoxSelectionChange c1"});
    EXPECT_EQ(m_ui.ComboEntries(LinesBox()), (Lines{"Ann [Conference Active]", "Bob [On Hold]"}));
    // No array at all is treated like one of the wrong kind: the marks from the last usable answer
    // are kept.
    ASSERT_EQ(Script({"conference-array none"}), "");
    Fire({"OnLinesBoxSelectionChange c1"});
    EXPECT_EQ(m_ui.ComboEntries(LinesBox()), (Lines{"Ann [Conference Active]", "Bob [On Hold]"}));
    // An empty list of texts ends the conference.
    ASSERT_EQ(Script({"conference-array texts", "conference"}), "");
    Fire({"OnLinesBoxSelectionChange c1"});
    // Ann loses the conference mark and falls back to the text for her own state, active.
    EXPECT_EQ(m_ui.ComboEntries(LinesBox()), (Lines{"Ann [Active]", "Bob [On Hold]"}));
}

// Events can still arrive after the window is gone, so every handler has to cope without one and
// must not turn to the server.
TEST_F(CallControlToolbarTest, AfterTheBandClosedTheToolbarEventsAndTicksDoNothing)
{
    ASSERT_EQ(Script(kTwoCalls), "");
    Build();
    OnThread(1, [&] { EXPECT_EQ(Band().CloseDW(0), S_OK); });
    ASSERT_EQ(ToolbarWindow(), nullptr);
    m_control.ClearCalls();
    Fire({"TelephonyAddCall c3|7|Cy|777|0", "TelephonyRemoveCall c1", "TelephonyCallControlInfo c2|true|true|true",
          "OnSessionStateChanged 2", "UpdateVoiceMail true|true", "OnLinesBoxSelectionChange c2",
          "OnRefreshDialMRU [1,2]", "TelephonyClearSwitchboard", "OnShowHTML page.html|1"});
    Host().AdvanceClock(CkiRoIECallControlToolbar::kKeepAliveMilliseconds);
    // All calls are compared, so even a query made by an event or by the keep-alive tick would
    // fail the test.
    EXPECT_EQ(m_control.Calls(), Lines{});
    EXPECT_TRUE(Host().Navigations(1).empty());
}

TEST_F(CallControlToolbarTest, TheBackgroundIsFilledInTheConfiguredColourOrRightToLeftAndASettingChangeKeepsTheDialWidth)
{
    const struct {
        const char *language; // the Language key's values, "" for the installation's
        short fillMode;
    } rows[] = {{"", 8}, {"\"langExt\"=\"custom\"\n\"rtlSupport\"=dword:00000001\n", 1}};
    // Seeded before the first window is built. The value is a COLORREF, so 0000a0ff comes back
    // unchanged as the brush colour 0x00A0FF counted below.
    testing_support::SeedRegistry(
        "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings\\Custom]\n\"backColor\"=dword:0000a0ff\n");
    // The first row has to run before the language key is written, because the seeded values stay
    // in place for whatever is built later.
    for (const auto &row : rows) {
        SCOPED_TRACE(row.fillMode);
        if (*row.language)
            testing_support::SeedRegistry(
                std::string("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n") + row.language);
        const int window = Build();
        const HWND toolbar = ToolbarWindow(window);
        // Invalidating with TRUE asks for the background to be erased as well, and UpdateWindow
        // paints at once, so the record is complete when it is read.
        OnThread(window, [&] {
            ::InvalidateRect(toolbar, nullptr, TRUE);
            ::UpdateWindow(toolbar);
        });
        EXPECT_EQ(Toolbar(window).CustomDrawFillMode(), row.fillMode);
        SPaintRecord paint;
        ASSERT_TRUE(m_ui.LastPaint(toolbar, paint));
        const auto fills = std::count_if(paint.calls.begin(), paint.calls.end(), [](const SDrawCall &call) {
            return call.kind == EDrawCall::FillRect && call.brushColour == 0x00A0FF;
        });
        EXPECT_EQ(fills, 2); // the erased background, then the custom draw's
    }
    // Window 1, built before the language values were seeded, is measured before and after the
    // broadcast. The wait lets the posted handling finish, otherwise the old width would be
    // compared with itself.
    const int width = Button(2014, 1).rect.right - Button(2014, 1).rect.left;
    m_ui.BroadcastSettingChange();
    ASSERT_TRUE(m_ui.WaitForPosted(ToolbarWindow(1)));
    EXPECT_EQ(Button(2014, 1).rect.right - Button(2014, 1).rect.left, width);
}

} // namespace call_control_test
