// The call-control toolbar's commands and dial box against the fake server process: the server call
// that each button makes for the selected call, the consulted transfer's two calls, and dialling.
#include "tests/ie_toolbars/call_control/CallControlToolbarFixture.h"

#include <gtest/gtest.h>

namespace call_control_test {

namespace {

// The fake keeps its state from one row to the next, so these lines go first in each script: no
// calls, no conference, no selection, both history places empty. "session 2" is the logged-in
// state, which rows here rely on without naming it.
const Lines kNoCommandState = {"no-calls", "conference", "selection", "history 0|", "history 1|", "session 2"};

} // namespace

// Every row gets a window of its own and one command, then the recorded server calls are compared
// whole, so an unexpected extra call fails the row just as a missing one does.
TEST_F(CallControlToolbarTest, EachCommandSendsTheServerCallForTheSelectedCallAndResetsTheDialBox)
{
    // The fields are the call's id, its state, name and number, then further values. States as the
    // rows use them: 1 alerting, 2 active, 3 held, 7 remote-alerting, 8 locally alerting.
    const char *const ann = "call c1|2|Ann|555|0|false|true|true";
    const char *const bob = "call c2|3|Bob|666|0|false|true|true";
    const char *const cy = "call c3|3|Cy|777|0|false|true|true";
    // Only the state varies and all three flags stay true, so a row that sends nothing does so
    // because of the state and not because a flag forbids the command.
    const auto call = [](const char *state) {
        return std::string("call c1|") + state + "|Ann|555|0|true|true|true";
    };
    // A transfer of two calls sends them in list order whichever is selected: with c2 selected it
    // is still c1|c2. With three calls the selected one comes first and the history names the
    // other: history 0 unless that is the selection itself, then history 1. So selection c2 with
    // history c1, c3 gives c2|c1, while selection c1 gives c1|c3.
    const struct {
        const char *name;
        Lines script;
        UINT command;
        // An empty list means that the command must reach the server with nothing, as when history
        // 1 names c9, which is no longer among the calls.
        Lines sent;
    } rows[] = {
        {"answer an alerting call", {call("1"), "selection c1"}, 2002, {"AnswerCall c1"}},
        {"answer a locally alerting call", {call("8"), "selection c1"}, 2002, {"AnswerCall c1"}},
        {"answer a held call resumes it", {call("3"), "selection c1"}, 2002, {"UnholdCall c1"}},
        {"answer a remote-alerting call", {call("7"), "selection c1"}, 2002, {}},
        {"answer an active call", {call("2"), "selection c1"}, 2002, {}},
        {"answer without a call", {}, 2002, {}},
        {"hold", {call("2"), "selection c1"}, 2029, {"HoldCall c1"}},
        {"voice mail without a call dials voice mail", {}, 2031, {"DialNumber "}},
        {"voice mail with a held call transfers it", {call("3"), "selection c1"}, 2031, {"TransferToVoiceMail c1"}},
        {"voice mail with a remote-alerting call dials voice mail", {call("7"), "selection c1"}, 2031,
         {"DialNumber "}},
        {"transfer of two calls joins call 0 and call 1", {ann, bob, "selection c2"}, 2030, {"XRefConsulted c1|c2"}},
        {"transfer of two calls, one alerting", {call("1"), bob, "selection c2"}, 2030, {}},
        {"transfer of three calls, the selection first in the history",
         {ann, bob, cy, "selection c1", "history 0|c1", "history 1|c3"}, 2030, {"XRefConsulted c1|c3"}},
        {"transfer of three calls, another first in the history",
         {ann, bob, cy, "selection c2", "history 0|c1", "history 1|c3"}, 2030, {"XRefConsulted c2|c1"}},
        {"transfer of three calls, the history's second gone",
         {ann, bob, cy, "selection c1", "history 0|c1", "history 1|c9"}, 2030, {}},
        {"transfer of three calls without a history", {ann, bob, cy, "selection c1"}, 2030, {}},
        {"transfer of one call", {ann, "selection c1"}, 2030, {}},
        {"conference", {ann, "selection c1"}, 2032, {"StartConference c1"}},
        {"end", {ann, "selection c1"}, 2033, {"EndCall c1"}},
        {"a command of no button", {ann, "selection c1"}, 2014, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The reset lines must stand before the row's own, because a later line such as "selection
        // c1" replaces what an earlier one set.
        Lines script = kNoCommandState;
        script.insert(script.end(), row.script.begin(), row.script.end());
        ASSERT_EQ(Script(script), "");
        const int window = Build();
        // The dial box is a ComboBoxEx, so its text lives in a child edit control that has to be
        // asked for.
        const HWND edit = reinterpret_cast<HWND>(::SendMessage(Toolbar(window).DialBox().m_hWnd, CBEM_GETEDITCONTROL, 0, 0));
        // The typed "12" makes the reset visible, and it also shows that the voice-mail command
        // does not send the box's text: those rows expect "DialNumber " with nothing after it.
        ASSERT_TRUE(m_ui.ReplaceText(edit, "12"));
        m_control.ClearCalls();
        // As the band's container reflects a button's command back to the toolbar.
        OnThread(window, [&] {
            // The command goes straight to the toolbar's parent, so a disabled button does not
            // hold it back and the handler's own checks of the call are what is tested. BN_CLICKED
            // is 0, so the WPARAM is just the command id.
            const HWND toolbar = ToolbarWindow(window);
            ::SendMessage(::GetParent(toolbar), WM_COMMAND, static_cast<WPARAM>(MAKELONG(row.command, BN_CLICKED)),
                          reinterpret_cast<LPARAM>(toolbar));
        });
        EXPECT_EQ(Commands(), row.sent);
        // The hint returns for every row, also for those that send no server call.
        EXPECT_EQ(m_ui.Text(edit), "Dial Number");
    }
}

TEST_F(CallControlToolbarTest, EnterInTheDialBoxDialsTheTrimmedNumberBeforeTheBoxShowsItsHint)
{
    ASSERT_EQ(Script({"session 2", "dial-mru 555|666"}), "");
    Build();
    CkiRoIECallControlBar &band = Band();
    const HWND edit = reinterpret_cast<HWND>(::SendMessage(Toolbar().DialBox().m_hWnd, CBEM_GETEDITCONTROL, 0, 0));
    EXPECT_EQ(m_ui.ComboEntries(Toolbar().DialBox().m_hWnd), (Lines{"555", "666"}));
    // The band is given UI activation before any key, as a host does before it passes accelerators
    // on.
    OnThread(1, [&] { EXPECT_EQ(band.UIActivateIO(TRUE, nullptr), S_OK); });
    const auto enter = [&](const std::string &text) {
        EXPECT_TRUE(m_ui.ReplaceText(edit, text));
        m_control.ClearCalls();
        // SetFocus works only for windows of the calling thread, so the focus and the key are both
        // handled on the window's own thread.
        OnThread(1, [&] {
            ::SetFocus(edit);
            MSG message{};
            message.hwnd = edit;
            message.message = WM_KEYUP;
            message.wParam = VK_RETURN;
            // S_OK tells the host that the band has used the key, which must hold even when there
            // is no number to dial.
            EXPECT_EQ(band.TranslateAcceleratorIO(&message), S_OK);
        });
        EXPECT_EQ(m_ui.Text(edit), "Dial Number");
        return Commands();
    };
    EXPECT_EQ(enter("  123  "), Lines{"DialNumber 123"});
    // Blanks trim down to nothing, and an empty number is not dialled.
    EXPECT_EQ(enter("   "), Lines{});
    // The hint's own text counts as an empty box, or pressing Enter in an untouched box would dial
    // the words.
    EXPECT_EQ(enter("Dial Number"), Lines{});
    // 600 digits have to arrive uncut, so no fixed-size buffer of a usual length such as 260 may
    // lie on the way.
    const std::string longNumber(600, '7');
    EXPECT_EQ(enter(" " + longNumber), Lines{"DialNumber " + longNumber});

    // Picking a recent number dials it.
    m_control.ClearCalls();
    ASSERT_TRUE(m_ui.PickComboEntry(Toolbar().DialBox().m_hWnd, "666"));
    EXPECT_TRUE(WaitForCommand("DialNumber 666"));
    EXPECT_EQ(m_ui.Text(edit), "Dial Number");

    // A new list of recent numbers from the server.
    Fire({"OnRefreshDialMRU [123,555]"});
    EXPECT_EQ(m_ui.ComboEntries(Toolbar().DialBox().m_hWnd), (Lines{"123", "555"}));
}

TEST_F(CallControlToolbarTest, TheVoiceMailTooltipSaysWhatAClickWouldDo)
{
    // c1 is held and can be transferred to voice mail; c2 is remote-alerting, for which the button
    // is disabled.
    ASSERT_EQ(Script({"session 2", "call c1|3|Ann|555|0|false|true|true", "call c2|7|Bob|666|0|false|true|true",
                      "selection c1"}),
              "");
    Build();
    Fire({"OnLinesBoxSelectionChange c1"});
    EXPECT_EQ(m_ui.HoverToolbarButton(ToolbarWindow(), 2031), "Voicemail Transfer");
    EXPECT_EQ(m_ui.HoverToolbarButton(ToolbarWindow(), 2031, true), "Voicemail Transfer");
    Fire({"OnLinesBoxSelectionChange c2"});
    // Disabled for the remote-alerting call.
    EXPECT_EQ(m_ui.HoverToolbarButton(ToolbarWindow(), 2031), "Voicemail Transfer");
    // With no calls left a click would dial voice mail, so the tooltip changes although the
    // button's caption stays empty.
    Fire({"TelephonyClearSwitchboard"});
    EXPECT_EQ(m_ui.HoverToolbarButton(ToolbarWindow(), 2031), "Dial Voicemail");
    // Other buttons show their captions.
    EXPECT_EQ(m_ui.HoverToolbarButton(ToolbarWindow(), 2033), "End");
}

} // namespace call_control_test
