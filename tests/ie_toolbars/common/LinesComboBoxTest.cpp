/*
 * Exercises the combo box that lists phone calls on a toolbar, with a real window behind it. The
 * fixture creates the box as a child of a test toolbar and gives it its texts, so that each test
 * starts from an empty, enabled box. Calls to the box run inside OnThread, on the window's thread,
 * while Items and Selection read the window from outside once that work is done. The tests follow
 * a call from being added through updates, selection, conference marks and removal, and compare
 * the box's own view of its calls with the items the window shows.
 */
#include "tests/ie_toolbars/common/ToolbarFixture.h"

#include "ie_toolbars/common/LinesComboBox.h"

#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>

namespace lines_box_test {
namespace {

using namespace toolbar_test;

// Indexed by the numeric call state, so the order matters: the fixture hands entry n to the box as
// the text of state n, and the update test looks up its expected text here. Two texts occur twice,
// since different states may read the same.
const char *const kStates[] = {"Idle", "Incoming", "Active", "On Hold", "Active",
                               "Released", "Detached", "Outgoing", "Incoming"};

// A call as a test adds it: id, state, name (UTF-8), number.
struct SCall {
    const char *id;
    ESPCallState state;
    const char *name;
    const char *number;
};

class LinesComboBoxTest : public ToolbarTest {
protected:
    // The texts are set before any call is added, because an item's text is composed when the item
    // is made and is not recomputed by itself later. A Win32 window belongs to the thread that
    // creates it, hence OnThread.
    LinesComboBoxTest()
    {
        m_toolbar = &AddToolbar();
        OnThread([this] {
            m_box.Create(WS_CHILD | WS_VISIBLE | WS_HSCROLL | CBS_DROPDOWNLIST | CBS_AUTOHSCROLL, RECT{0, 0, 200, 300},
                         m_toolbar, 2035);
            m_box.SetPlaceholderText("Call Lines");
            for (int state = 0; state < CLinesComboBox::kStateCount; ++state)
                m_box.SetStateText(state, kStates[state]);
            m_box.SetConferenceText("Conference");
        });
    }
    ~LinesComboBoxTest() override
    {
        // DestroyWindow works only on the thread that created the window. This body runs before
        // the members are destroyed, so the window is gone before m_box is.
        OnThread([this] { m_box.DestroyWindow(); });
    }
    // Runs on the window's thread.
    void Add(const std::vector<SCall> &calls)
    {
        for (const SCall &call : calls)
            EXPECT_TRUE(m_box.AddCall(call.id, call.state, Utf8ToUtf16(call.name), call.number, true, false, false));
    }
    // Reads the window's items and not the box's records, so a placeholder is listed here although
    // GetCallCount leaves it out.
    std::vector<std::string> Items() { return m_ui.ComboEntries(m_box.m_hWnd); }
    int Selection() { return m_ui.ComboSelection(m_box.m_hWnd); }

    CTestToolbar *m_toolbar = nullptr;
    CLinesComboBox m_box;
};

TEST_F(LinesComboBoxTest, AnItemReadsNameOrNumberThenItsStateInBrackets)
{
    struct SCase {
        const char *name;
        const char *number;
        // A plain LONG, so that a case can hold numbers that are no state at all, such as 9 and
        // -1.
        LONG state;
        bool inConference;
        const char *text;
    };
    // The name wins over the number, and with neither the text keeps its leading space, " [Idle]".
    // The conference text goes inside the brackets in front of the state. A state outside the
    // table, 9 being one past the last index of kStates, reads "Unknown" instead of indexing
    // beyond the texts.
    const SCase cases[] = {
        {"Ann Lee", "5551234", keSPCSHeld, false, "Ann Lee [On Hold]"},
        {"", "5551234", keSPCSActive, false, "5551234 [Active]"},
        {"Ann Lee", "5551234", keSPCSActive, true, "Ann Lee [Conference Active]"},
        {"Ann Lee", "", keSPCSLocalAlerting, false, "Ann Lee [Incoming]"},
        {"Zoë \xE2\x98\x8E", "", keSPCSRemoteAlerting, false, "Zoë \xE2\x98\x8E [Outgoing]"},
        {"Ann Lee", "", 9, false, "Ann Lee [Unknown]"},
        {"Ann Lee", "", -1, true, "Ann Lee [Conference Unknown]"},
        {"", "", keSPCSIdle, false, " [Idle]"},
    };
    OnThread([&] {
        for (const SCase &each : cases) {
            SCOPED_TRACE(each.text);
            // The entry is filled by hand and never added: FormatItemText needs just the entry and
            // the texts set in the fixture.
            CLineEntry entry;
            entry.m_name = Utf8ToUtf16(each.name);
            entry.m_number = each.number;
            entry.m_state = static_cast<ESPCallState>(each.state);
            entry.m_bInConference = each.inConference;
            EXPECT_EQ(Utf16ToUtf8(m_box.FormatItemText(entry)), each.text);
        }
    });
}

// A new call takes the selection in two cases: when the box was empty, or when the call is
// outgoing. Otherwise the user's choice must survive, even if the new call is active.
TEST_F(LinesComboBoxTest, AddedCallsKeepTheSelectionUnlessOneIsOutgoing)
{
    struct SCase {
        const char *name;
        std::vector<SCall> calls;
        int selection;
    };
    const SCase cases[] = {
        {"the first call is selected", {{"c1", keSPCSAlerting, "Ann", "1"}}, 0},
        {"a second keeps the first", {{"c1", keSPCSActive, "Ann", "1"}, {"c2", keSPCSAlerting, "Bob", "2"}}, 0},
        {"an outgoing one takes it", {{"c1", keSPCSActive, "Ann", "1"}, {"c2", keSPCSRemoteAlerting, "Bob", "2"}}, 1},
        {"an active one does not",
         {{"c1", keSPCSHeld, "Ann", "1"}, {"c2", keSPCSActive, "Bob", "2"}, {"c3", keSPCSActive, "Cy", "3"}}, 0},
    };
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.name);
        OnThread([&] {
            // Empties the box left by the previous case, so the first call added is again the
            // first in the box and index 0 is its expected place.
            m_box.ClearCalls();
            Add(each.calls);
            EXPECT_EQ(m_box.GetCallCount(), static_cast<int>(each.calls.size()));
        });
        EXPECT_EQ(Selection(), each.selection);
    }
}

// An update replaces the item in the window, so its place, its control flags, its conference mark
// and the selection must all be carried over. The selection moves to the updated call when it goes
// from alerting, held or outgoing to active; from remote held to active it stays where it was.
TEST_F(LinesComboBoxTest, UpdatedCallsKeepTheirPlaceAndAnAnsweredCallBecomesTheSelection)
{
    struct SCase {
        const char *name;
        ESPCallState before;
        bool selectedBefore;
        ESPCallState after;
        int selection; // of the box afterwards (the updated call is index 1)
    };
    const SCase cases[] = {
        {"the selected call stays selected", keSPCSActive, true, keSPCSHeld, 1},
        {"alerting becomes active", keSPCSAlerting, false, keSPCSActive, 1},
        {"held becomes active", keSPCSHeld, false, keSPCSActive, 1},
        {"outgoing becomes active", keSPCSRemoteAlerting, false, keSPCSActive, 1},
        {"remote held becomes active", keSPCSRemoteHeld, false, keSPCSActive, 0},
        {"active becomes held", keSPCSActive, false, keSPCSHeld, 0},
        {"alerting becomes released", keSPCSAlerting, false, keSPCSReleased, 0},
    };
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.name);
        OnThread([&] {
            m_box.ClearCalls();
            // The updated call sits between two others, so an item put back at either end would
            // show. With c1 selected, index 0, a result of 1 can come only from the update moving
            // the selection.
            Add({{"c1", keSPCSActive, "Ann", "1"}, {"c2", each.before, "Bob", "2"}, {"c3", keSPCSHeld, "", "3"}});
            m_box.SetCurSel(each.selectedBefore ? 1 : 0);
            // Flags and mark are set before the update, which is given neither, so finding them
            // afterwards proves that the update kept them. The mark appears in the item text
            // without a refresh because the update composes the text anew.
            EXPECT_TRUE(m_box.SetCallControlInfo("c2", true, false, true));
            EXPECT_TRUE(m_box.MarkInConference("c2"));
            EXPECT_TRUE(m_box.UpdateCall("c2", each.after, u"Robert", "22"));
            EXPECT_FALSE(m_box.UpdateCall("C2", each.after, u"Robert", "22")) << "ids compare with case";
            CLineEntry entry;
            // ASSERT_TRUE leaves just this lambda, not the test: on failure the entry checks are
            // skipped, and the selection and item checks below still run.
            ASSERT_TRUE(m_box.GetCallAt(1, entry));
            EXPECT_EQ(entry.m_callId, "c2");
            EXPECT_EQ(entry.m_state, each.after);
            EXPECT_EQ(entry.m_number, "22");
            EXPECT_TRUE(entry.m_bCanAnswer && !entry.m_bCanHold && entry.m_bCanUnhold) << "the flags are kept";
        });
        EXPECT_EQ(Selection(), each.selection);
        // For "alerting becomes active" the middle item is "Robert [Conference Active]". The third
        // call has no name and shows its number.
        EXPECT_EQ(Items(), (std::vector<std::string>{"Ann [Active]",
                                                     std::string("Robert [Conference ") + kStates[each.after] + "]",
                                                     "3 [On Hold]"}));
    }
}

TEST_F(LinesComboBoxTest, FindingCallsByIdAndRemovingThem)
{
    OnThread([&] {
        Add({{"c1", keSPCSActive, "Ann", "1"}, {"c2", keSPCSHeld, "", "2"}, {"c3", keSPCSHeld, "", ""}});
        EXPECT_TRUE(m_box.ContainsCall("c2"));
        EXPECT_FALSE(m_box.ContainsCall("c4"));
        // The display name falls back in steps: the name, then the number, then the id. An id that
        // is not in the box gives an empty text.
        EXPECT_EQ(m_box.GetCallDisplayName("c1"), "Ann");
        EXPECT_EQ(m_box.GetCallDisplayName("c2"), "2");
        EXPECT_EQ(m_box.GetCallDisplayName("c3"), "c3");
        EXPECT_EQ(m_box.GetCallDisplayName("c4"), "");
        EXPECT_FALSE(m_box.SetCallControlInfo("c4", true, true, true));
        EXPECT_FALSE(m_box.MarkInConference("c4"));
        EXPECT_FALSE(m_box.RemoveCall("c4"));
        EXPECT_TRUE(m_box.RemoveCall("c1")) << "the selected one";
        EXPECT_EQ(m_box.GetCallCount(), 2);
        CLineEntry entry;
        EXPECT_FALSE(m_box.GetSelectedCall(entry)) << "a removed selection leaves none";
        // SelectCall remembers the id it last selected, while SetCurSel moves the selection
        // without touching that memory. After the removal c2 is at 0 and c3 at 1; once SetCurSel
        // has gone to 0, asking for c3 again is taken as already done unless force is passed.
        m_box.SelectCall("c3", false);
        ASSERT_TRUE(m_box.GetSelectedCall(entry));
        EXPECT_EQ(entry.m_callId, "c3");
        m_box.SetCurSel(0);
        m_box.SelectCall("c3", false);
        EXPECT_EQ(m_box.GetCurSel(), 0) << "the same id again does nothing without force";
        m_box.SelectCall("c3", true);
        EXPECT_EQ(m_box.GetCurSel(), 1);
        m_box.SelectCall("c9", true);
        EXPECT_EQ(m_box.GetCurSel(), 1) << "an unknown id changes nothing";
    });
}

// MarkInConference changes the stored entry alone, so several calls can be marked and then shown
// with one RefreshItemTexts. Clearing the marks works the same way.
TEST_F(LinesComboBoxTest, ConferenceMarksShowOnceTheTextsAreRefreshed)
{
    OnThread([&] {
        Add({{"c1", keSPCSActive, "Ann", "1"}, {"c2", keSPCSHeld, "Bob", "2"}});
        // The second call is selected so that a refresh which lost the selection, or reset it to
        // the first item, would be noticed below.
        m_box.SetCurSel(1);
        m_box.MarkInConference("c1");
        m_box.MarkInConference("c2");
    });
    EXPECT_EQ(Items(), (std::vector<std::string>{"Ann [Active]", "Bob [On Hold]"})) << "marks change no text";
    OnThread([&] { m_box.RefreshItemTexts(); });
    EXPECT_EQ(Items(), (std::vector<std::string>{"Ann [Conference Active]", "Bob [Conference On Hold]"}));
    EXPECT_EQ(Selection(), 1);
    OnThread([&] {
        m_box.ClearConferenceMarks();
        m_box.RefreshItemTexts();
    });
    EXPECT_EQ(Items(), (std::vector<std::string>{"Ann [Active]", "Bob [On Hold]"}));
    EXPECT_EQ(Selection(), 1);
}

TEST_F(LinesComboBoxTest, ThePlaceholderFollowsTheEnabledState)
{
    // Disabling an empty box shows only the placeholder, selected; enabling it removes it again.
    OnThread([&] { m_box.EnableWindow(FALSE); });
    EXPECT_EQ(Items(), std::vector<std::string>{"Call Lines"});
    EXPECT_EQ(Selection(), 0);
    OnThread([&] {
        // The placeholder is an item of the window but no call, so the count stays 0 while the
        // window holds one item.
        EXPECT_EQ(m_box.GetCallCount(), 0);
        m_box.EnableWindow(TRUE);
    });
    EXPECT_TRUE(Items().empty());
    EXPECT_EQ(Selection(), -1);

    // With calls: the placeholder goes in front while disabled; enabled again, the box selects its
    // first call while no call was selected through SelectCall, else that call.
    OnThread([&] {
        Add({{"c1", keSPCSActive, "Ann", "1"}, {"c2", keSPCSHeld, "Bob", "2"}});
        // SetCurSel is not remembered as a selected call, so after disabling and enabling the box
        // falls back to index 0 and not to this 1. SelectCall further down is remembered, and
        // there the result is 1.
        m_box.SetCurSel(1);
        m_box.EnableWindow(FALSE);
    });
    EXPECT_EQ(Items(), (std::vector<std::string>{"Call Lines", "Ann [Active]", "Bob [On Hold]"}));
    EXPECT_EQ(Selection(), 0);
    OnThread([&] {
        EXPECT_EQ(m_box.GetCallCount(), 2);
        EXPECT_TRUE(m_box.ContainsCall("c1"));
        m_box.EnableWindow(TRUE);
    });
    EXPECT_EQ(Items(), (std::vector<std::string>{"Ann [Active]", "Bob [On Hold]"}));
    EXPECT_EQ(Selection(), 0);
    OnThread([&] {
        m_box.SelectCall("c2", false);
        m_box.EnableWindow(FALSE);
        m_box.EnableWindow(TRUE);
    });
    EXPECT_EQ(Selection(), 1);
}

TEST_F(LinesComboBoxTest, CallsAreReadByPositionAndSelectionWithAndWithoutThePlaceholder)
{
    struct SCase {
        const char *name;
        bool placeholder;
        int index;
        const char *id; // "" for none
    };
    // The index counts calls, not items. With the placeholder in front, index 0 is still c1,
    // although it is item 1 of the window, and index 3 is refused, although the window does have
    // an item 3, which is c3.
    const SCase cases[] = {
        {"first", false, 0, "c1"},     {"last", false, 2, "c3"},     {"past the last", false, 3, ""},
        {"negative", false, -1, ""},   {"far too large", false, 1000, ""},
        {"first after the placeholder", true, 0, "c1"}, {"last after the placeholder", true, 2, "c3"},
        {"past the last after the placeholder", true, 3, ""}, {"negative after the placeholder", true, -1, ""},
    };
    OnThread([&] { Add({{"c1", keSPCSActive, "Ann", "1"}, {"c2", keSPCSHeld, "Bob", "2"}, {"c3", keSPCSHeld, "", "3"}}); });
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.name);
        OnThread([&] {
            // Several cases in a row ask for the same state, so repeating it must not shift the
            // positions.
            m_box.EnableWindow(each.placeholder ? FALSE : TRUE);
            CLineEntry entry;
            EXPECT_EQ(m_box.GetCallAt(each.index, entry), *each.id != 0);
            // A refused index must leave the entry as it was made, with an empty id.
            EXPECT_EQ(entry.m_callId, each.id);
            CLineEntry selected;
            EXPECT_EQ(m_box.GetSelectedCall(selected), !each.placeholder) << "a disabled box has no selected call";
        });
    }
}

TEST_F(LinesComboBoxTest, ClearCallsKeepsOnlyAPlaceholder)
{
    OnThread([&] {
        Add({{"c1", keSPCSActive, "Ann", "1"}, {"c2", keSPCSHeld, "Bob", "2"}, {"c3", keSPCSHeld, "", "3"}});
        m_box.ClearCalls();
        EXPECT_EQ(m_box.GetCount(), 0);
        Add({{"c1", keSPCSActive, "Ann", "1"}});
        m_box.EnableWindow(FALSE);
        m_box.ClearCalls();
        // The one item left is the placeholder: the box is still disabled, and clearing removes
        // calls only.
        EXPECT_EQ(m_box.GetCount(), 1);
        EXPECT_EQ(m_box.GetCallCount(), 0);
        Add({{"c2", keSPCSActive, "Bob", "2"}}); // freed when the window goes
    });
}

// Each item needs two messages, one for its text and one for its entry, and an update first
// deletes the old item. When the window refuses any step, the operation must report false and
// leave no item without an entry.
TEST_F(LinesComboBoxTest, ABoxThatRefusesLeavesNoCallThatIsNotThere)
{
    struct SCase {
        const char *name;
        UINT refused;
        std::function<bool(CLinesComboBox &)> operation;
        int callsAfter;
        bool c2Listed;
    };
    // Where the refusal falls decides what is left. An update whose removal is refused has changed
    // nothing, so both calls remain. Once the old item is deleted, a refused text or entry costs
    // c2 its place and one call remains. An add that fails at the entry must take its text out
    // again, leaving 2.
    const SCase cases[] = {
        {"add: the text refused", CB_INSERTSTRING,
         [](CLinesComboBox &box) { return box.AddCall("c9", keSPCSAlerting, u"Dee", "9", true, true, true); }, 2, true},
        {"add: the entry refused", CB_SETITEMDATA,
         [](CLinesComboBox &box) { return box.AddCall("c9", keSPCSAlerting, u"Dee", "9", true, true, true); }, 2, true},
        {"update: the removal refused", CB_DELETESTRING,
         [](CLinesComboBox &box) { return box.UpdateCall("c2", keSPCSActive, u"Bob", "2"); }, 2, true},
        {"update: the new text refused", CB_INSERTSTRING,
         [](CLinesComboBox &box) { return box.UpdateCall("c2", keSPCSActive, u"Bob", "2"); }, 1, false},
        {"update: the new entry refused", CB_SETITEMDATA,
         [](CLinesComboBox &box) { return box.UpdateCall("c2", keSPCSActive, u"Bob", "2"); }, 1, false},
        {"remove: the removal refused", CB_DELETESTRING, [](CLinesComboBox &box) { return box.RemoveCall("c2"); }, 2,
         true},
    };
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.name);
        OnThread([&] {
            m_box.ClearCalls();
            Add({{"c1", keSPCSActive, "Ann", "1"}, {"c2", keSPCSHeld, "Bob", "2"}});
        });
        // Refusal starts only after the calls are in place and ends before the checks, so that it
        // hits nothing but the operation under test.
        m_ui.FailComboMessage(m_box.m_hWnd, each.refused, true);
        OnThread([&] {
            EXPECT_FALSE(each.operation(m_box));
        });
        m_ui.FailComboMessage(m_box.m_hWnd, each.refused, false);
        OnThread([&] {
            EXPECT_EQ(m_box.GetCount(), each.callsAfter) << "no item without its entry";
            EXPECT_EQ(m_box.GetCallCount(), each.callsAfter);
            EXPECT_EQ(m_box.ContainsCall("c2"), each.c2Listed);
            EXPECT_FALSE(m_box.ContainsCall("c9"));
            // The box is enabled and has no placeholder, so item and call positions agree and
            // every item index must yield an entry.
            for (int i = 0; i < m_box.GetCount(); ++i) {
                CLineEntry entry;
                EXPECT_TRUE(m_box.GetCallAt(i, entry)) << i;
            }
        });
    }
}

} // namespace
} // namespace lines_box_test
