// The call-control toolbar's building and its enabling rules against the fake server process: the
// buttons the features give, and which call buttons, lines box and transfer text follow from the
// session, the services, the calls, the selection, the conference and the active-call history.
#include "tests/ie_toolbars/call_control/CallControlToolbarFixture.h"

#include <gtest/gtest.h>

namespace call_control_test {

namespace {

// The fake's state for a row starts from nothing.
const Lines kNoRuleState = {"no-calls", "conference", "selection", "history 0|", "history 1|", "service 8|0",
                        "service 9|0", "session 0"};

// Puts the reset lines before the row's own, so a row names only what differs from an empty,
// logged-out server. A row without "session 2" therefore runs logged out.
Lines With(Lines lines)
{
    Lines script = kNoRuleState;
    script.insert(script.end(), lines.begin(), lines.end());
    return script;
}

} // namespace

// The dial box and the lines box are separate windows laid over buttons 2014 and 2034, which only
// reserve the room. The test therefore checks the buttons first and then that each box matches its
// button's rectangle.
TEST_F(CallControlToolbarTest, EveryFeatureShownGivesTheEightButtonsInOrderWithTheBoxesOverTheirPlaceholders)
{
    Build();
    EXPECT_EQ(Layout(), "2014 2002 2029 2031 2030 2032 2033 2034");
    // Only the dial placeholder has no image and shows its caption. The voice-mail button has an
    // empty caption, since its tooltip is worked out from the calls.
    const struct {
        int command;
        bool image;
        const char *caption;
        bool shown;
    } rows[] = {
        {2014, false, "Dial Number", true}, {2002, true, "Answer", false},   {2029, true, "Hold", false},
        {2031, true, "", false},            {2030, true, "Transfer", false}, {2032, true, "Conference", false},
        {2033, true, "End", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.command);
        const SToolbarButton button = Button(row.command);
        EXPECT_EQ(button.image != I_IMAGENONE, row.image);
        EXPECT_EQ(button.caption, row.caption);
        EXPECT_EQ(button.captionShown, row.shown);
        EXPECT_FALSE(button.style & BTNS_SEP);
        EXPECT_TRUE(button.style & BTNS_AUTOSIZE);
    }
    // The 55 blanks give the placeholder its text, and the lines box must take the width of the
    // button that results.
    EXPECT_EQ(Button(2034).caption, std::string(55, ' '));
    // The placeholder is disabled, so it cannot be clicked as a button of its own.
    EXPECT_FALSE(Button(2014).state & TBSTATE_ENABLED);
    // Bitmaps 207 and 218 come before the voice-mail button's own.
    EXPECT_EQ(Toolbar().BitmapCount(), 8);
    // Image indexes count from 0, so the two bitmaps added earlier take 0 and 1 and the voice-mail
    // pair follows as 2 and 3.
    EXPECT_EQ(Toolbar().VoiceMailImage(false), 2);
    EXPECT_EQ(Toolbar().VoiceMailImage(true), 3);

    const RECT dial = m_ui.Rect(Toolbar().DialBox().m_hWnd);
    const RECT lines = m_ui.Rect(LinesBox());
    const RECT toolbar = m_ui.Rect(ToolbarWindow());
    EXPECT_EQ(dial.left, toolbar.left);
    EXPECT_EQ(dial.right - dial.left, Button(2014).rect.right - Button(2014).rect.left);
    // Button rectangles are relative to the toolbar, whereas the window rectangles are not, hence
    // the subtraction of the toolbar's left edge.
    EXPECT_EQ(lines.left - toolbar.left, Button(2034).rect.left);
    EXPECT_EQ(lines.right - lines.left, Button(2034).rect.right - Button(2034).rect.left);
    EXPECT_TRUE(m_ui.Visible(LinesBox()));
    EXPECT_EQ(m_ui.Text(ToolbarWindow()), "kiRo_Veld_IE_CC");
}

// Hidden and disabled differ: a hidden feature's button is not added at all, while the disabled
// Answer feature still gives button 2002.
TEST_F(CallControlToolbarTest, HiddenFeaturesLeaveTheirButtonsOutAndHideTheBoxes)
{
    ASSERT_EQ(Script({Feature(keSPFAIECCDialNumber, keSPFSHidden), Feature(keSPFAIECallLines, keSPFSHidden),
                      Feature(keSPFAIEHold, keSPFSHidden), Feature(keSPFAIEAnswer, keSPFSDisabled)}),
              "");
    Build();
    EXPECT_EQ(Layout(), "2002 2031 2030 2032 2033 2034");
    // The lines placeholder is the exception: it stays in the layout and is marked hidden, so 2034
    // is still listed last.
    EXPECT_TRUE(Button(2034).hidden);
    EXPECT_FALSE(m_ui.Visible(Toolbar().DialBox().m_hWnd));
    EXPECT_FALSE(m_ui.Visible(LinesBox()));
}

// The set of buttons is settled when the toolbar is built. A server that comes back later does not
// add any, even after a keep-alive tick.
TEST_F(CallControlToolbarTest, WithoutTheServerNoCallButtonIsAddedAlsoAfterItIsBack)
{
    ASSERT_EQ(testing_fake_sp::UnregisterFakeServerProgram(), S_OK);
    // The test's own connection is let go too, so that the toolbar is built with no server in
    // reach.
    m_control.Release();
    Build();
    EXPECT_EQ(Layout(), "2034");
    EXPECT_TRUE(Button(2034).hidden);
    EXPECT_FALSE(m_ui.Visible(Toolbar().DialBox().m_hWnd));

    ASSERT_EQ(testing_fake_sp::RegisterFakeServerProgram(), S_OK);
    ASSERT_EQ(m_control.Connect(), S_OK);
    // Moving the fake clock on by exactly one keep-alive period makes the tick due; the wait after
    // it lets the posted work finish before the layout is read again.
    Host().AdvanceClock(CkiRoIECallControlToolbar::kKeepAliveMilliseconds);
    ASSERT_TRUE(m_ui.WaitForPosted(ToolbarWindow()));
    EXPECT_EQ(Layout(), "2034");
    // All calls are compared here, queries included: the toolbar built without the server asks it
    // nothing.
    EXPECT_EQ(m_control.Calls(), Lines{});
}

// Each row sets the server's whole state, builds a window and compares three results that the same
// rules derive: the enabled buttons, the lines box and the transfer caption.
TEST_F(CallControlToolbarTest, TheRulesDeriveTheCallButtonsTheLinesBoxAndTheTransferText)
{
    const char *const ann = "call c1|2|Ann|555|0|false|true|true";
    const char *const bob = "call c2|3|Bob|666|0|false|true|true";
    const char *const cy = "call c3|3|Cy|777|0|false|true|true";
    const struct {
        const char *name;
        Lines script;
        // The enabled commands in toolbar order. The selected call's state decides between Answer
        // and Hold: an active call gives 2029, a held one 2002. Transfer, 2030, needs a second
        // call to join, so three calls without a usable history leave it out. With three-way
        // calling, two calls allow a conference, 2032, but not once both are already in one.
        const char *enabled;
        bool linesEnabled;
        // The caption names the selected call first and then its partner, by name or, when the
        // name is empty, by number: c1 without a name gives "Transfer Bob to 555". Without a
        // partner it is plain "Transfer".
        const char *transferText;
    } rows[] = {
        {"logged out", {"call c1|1|Ann|555|0|true|true|true", "selection c1"}, "", false, "Transfer"},
        {"one answerable alerting call",
         {"session 2", "call c1|1|Ann|555|0|true|true|true", "selection c1"},
         "2002 2031 2033", true, "Transfer"},
        {"the alerting call in the conference",
         {"session 2", "call c1|1|Ann|555|0|true|true|true", "selection c1", "conference c1"},
         "2033", true, "Transfer"},
        {"an alerting call that cannot be answered",
         {"session 2", "call c1|8|Ann|555|0|false|true|true", "selection c1"}, "2033", true, "Transfer"},
        {"two held calls with n-way calling",
         {"session 2", "service 9|1", "call c1|3|Ann|555|0|false|true|true", bob, "selection c1"},
         "2002 2031 2030 2032 2033", true, "Transfer Ann to Bob"},
        {"three calls with three-way calling only",
         {"session 2", "service 8|1", ann, bob, cy, "selection c1"}, "2029 2031 2033", true, "Transfer"},
        {"two calls with three-way calling and no conference",
         {"session 2", "service 8|1", ann, bob, "selection c1"}, "2029 2031 2030 2032 2033", true,
         "Transfer Ann to Bob"},
        {"two calls with three-way calling in a conference of two",
         {"session 2", "service 8|1", ann, bob, "selection c1", "conference c1|c2"}, "2029 2030 2033", true,
         "Transfer Ann to Bob"},
        {"two transferable calls, the second selected",
         {"session 2", ann, bob, "selection c2"}, "2002 2031 2030 2033", true, "Transfer Bob to Ann"},
        {"a call without a name shows its number",
         {"session 2", "call c1|2||555|0|false|true|true", bob, "selection c2"}, "2002 2031 2030 2033", true,
         "Transfer Bob to 555"},
        {"three calls, the selection first in the history",
         {"session 2", ann, bob, cy, "selection c1", "history 0|c1", "history 1|c3"}, "2029 2031 2030 2033", true,
         "Transfer Ann to Cy"},
        {"three calls, another first in the history",
         {"session 2", ann, bob, cy, "selection c2", "history 0|c3", "history 1|c1"}, "2002 2031 2030 2033", true,
         "Transfer Bob to Cy"},
        {"three calls, the history's second gone",
         {"session 2", ann, bob, cy, "selection c1", "history 0|c1", "history 1|c9"}, "2029 2031 2033", true,
         "Transfer"},
        {"a remote-alerting call",
         {"session 2", "call c1|7|Ann|555|0|false|true|true", "selection c1"}, "2033", true, "Transfer"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(Script(With(row.script)), "");
        // The script has to run before this, because the new toolbar takes its first state from
        // the server as it is built.
        const int window = Build();
        // The full update's voice-mail state has the last word on 2031 until the rules run again.
        Fire({"OnLinesBoxSelectionChange x"});
        EXPECT_EQ(EnabledCallButtons(window), row.enabled);
        EXPECT_EQ(m_ui.Enabled(LinesBox(window)), row.linesEnabled);
        EXPECT_EQ(Button(2030, window).caption, row.transferText);
        // A disabled box shows its placeholder.
        if (!row.linesEnabled)
            EXPECT_EQ(m_ui.ComboEntries(LinesBox(window)).front(), "Call Lines");
    }
}

TEST_F(CallControlToolbarTest, CallEventsChangeTheLinesBoxAndTheLastCallRemovedLeavesOnlyVoiceMail)
{
    ASSERT_EQ(Script(With({"session 2", "call c1|2|Ann|555|0|false|true|true", "call c2|3|Bob|666|0|false|true|true",
                           "selection c2"})),
              "");
    Build();
    Fire({"TelephonyRemoveCall c1"});
    // The selection stays; the rules ran again.
    EXPECT_EQ(m_ui.ComboEntries(LinesBox()), Lines{"Bob [On Hold]"});
    // Bob was entry 1 and becomes entry 0 when Ann goes, so the selection has to follow the call
    // and not the old position.
    EXPECT_EQ(m_ui.ComboSelection(LinesBox()), 0);
    EXPECT_EQ(EnabledCallButtons(), "2002 2031 2033");
    // Removing a call that is not selected must not make the toolbar send a selection to the
    // server.
    EXPECT_EQ(Commands(), Lines{});

    // An event naming no call of the box changes nothing.
    Fire({"TelephonyUpdateCall c9|2|Zed|999", "TelephonyRemoveCall c9", "TelephonyCallControlInfo c9|true|true|true"});
    EXPECT_EQ(m_ui.ComboEntries(LinesBox()), Lines{"Bob [On Hold]"});
    EXPECT_EQ(EnabledCallButtons(), "2002 2031 2033");

    // With its first and third flags false the held call can no longer be resumed, so 2002 goes
    // while voice mail and End stay.
    Fire({"TelephonyCallControlInfo c2|false|true|false"});
    EXPECT_EQ(EnabledCallButtons(), "2031 2033");
    // The update carries only state, name and number. State 2 turns Hold on, and Answer stays off.
    Fire({"TelephonyUpdateCall c2|2|Bob|666"});
    EXPECT_EQ(EnabledCallButtons(), "2029 2031 2033");

    // Without calls only voice mail is left, since dialling it needs no call.
    Fire({"TelephonyRemoveCall c2"});
    EXPECT_EQ(EnabledCallButtons(), "2031");
    EXPECT_FALSE(m_ui.Enabled(LinesBox()));
    EXPECT_EQ(Button(2030).caption, "Transfer");
}

// The toolbar asks the server to select an outgoing call, and the server's event then moves the
// selection in the boxes. An incoming call is only listed, so it does not take the selection from
// the user.
TEST_F(CallControlToolbarTest, ANewCallIsListedAndOnlyACallThisLinePlacesIsSelectedForEveryClient)
{
    ASSERT_EQ(Script(With({"session 2"})), "");
    Build();
    m_control.ClearCalls();
    Fire({"TelephonyAddCall c1|1|Ann|555|0"});
    EXPECT_EQ(Commands(), Lines{});
    // State 7 marks a call placed from this line. Its name is empty, so the box shows 666 in its
    // place.
    Fire({"TelephonyAddCall c2|7||666|0"});
    EXPECT_EQ(Commands(), Lines{"LinesBoxSetSel c2"});
    EXPECT_EQ(m_ui.ComboEntries(LinesBox()), (Lines{"Ann [Incoming]", "666 [Outgoing]"}));
    EXPECT_EQ(m_ui.ComboSelection(LinesBox()), 1);
    // The buttons follow the newly selected c2: a remote-alerting call can only be ended, although
    // the alerting c1 is still in the list.
    EXPECT_EQ(EnabledCallButtons(), "2033");

    Fire({"TelephonyClearSwitchboard"});
    EXPECT_EQ(EnabledCallButtons(), "2031");
    EXPECT_FALSE(m_ui.Enabled(LinesBox()));
}

TEST_F(CallControlToolbarTest, TheVoiceMailEventSetsTheButtonsImageWhileLoggedInAndDisablesItOtherwise)
{
    ASSERT_EQ(Script(With({})), "");
    Build();
    Fire({"UpdateVoiceMail true|true"});
    EXPECT_FALSE(Button(2031).state & TBSTATE_ENABLED);
    // The image from before the login is kept, to show below that the event sent while logged out
    // had not already set the new one.
    const int before = Button(2031).image;

    Fire({"OnSessionStateChanged 2", "UpdateVoiceMail true|true"});
    EXPECT_TRUE(Button(2031).state & TBSTATE_ENABLED);
    EXPECT_EQ(Button(2031).image, Toolbar().VoiceMailImage(true));
    EXPECT_NE(before, Button(2031).image);
    Fire({"UpdateVoiceMail false|false"});
    EXPECT_FALSE(Button(2031).state & TBSTATE_ENABLED);
    EXPECT_EQ(Button(2031).image, Toolbar().VoiceMailImage(false));
    // The last event comes after the logout, so its true|true neither enables the button nor
    // changes the image left by the event before it.
    Fire({"UpdateVoiceMail false|true", "OnSessionStateChanged 0", "UpdateVoiceMail true|true"});
    EXPECT_FALSE(Button(2031).state & TBSTATE_ENABLED);
    EXPECT_EQ(Button(2031).image, Toolbar().VoiceMailImage(false));
}

} // namespace call_control_test
