/*
 * Checks the dial and search combo boxes on a real toolbar window: how the hint text comes and
 * goes with the focus, and which keys each box handles itself. The fixture creates both boxes and
 * a key-recording window on the browser window's thread, and the recorders collect what the boxes
 * report. The tests clear those records before each case, act, and compare. The records are filled
 * on the window's thread, so they are cleared and read there too.
 */
#include "tests/ie_toolbars/common/ToolbarFixture.h"

#include "ie_toolbars/common/DialComboBox.h"
#include "ie_toolbars/common/SearchComboBox.h"

#include <gtest/gtest.h>

namespace edit_boxes_test {
namespace {

using namespace toolbar_test;

// The key table below spells these ids out in "dial 2013" and "search 2023", so they have to
// change together.
constexpr int kDialBoxId = 2013;
constexpr int kSearchBoxId = 2023;

// The band's focus callback and the search box's owner, recording.
class CRecorder final : public IBandFocusCallback, public ISearchBoxOwner {
public:
    // Losing the focus gets an entry of its own, so an unexpected report would show up in the
    // compared list.
    void OnFocusChange(bool gained) override { calls.push_back(gained ? "focus true" : "focus false"); }
    void OnSearchTextEntered(int controlId) override { calls.push_back("search " + std::to_string(controlId)); }
    std::vector<std::string> calls;
};

// A window that records the key messages dispatched to it.
class CKeyTarget final : public CWnd {
public:
    // `message` is captured by value because the handlers outlive the loop. Each stores the
    // message with its key, which lets a test tell a key press from a character of the same value.
    CKeyTarget()
    {
        for (UINT message : {WM_KEYDOWN, WM_KEYUP, WM_CHAR})
            OnMessage(message, [this, message](WPARAM key, LPARAM) {
                received.emplace_back(message, key);
                return LRESULT(0);
            });
    }
    std::vector<std::pair<UINT, WPARAM>> received;
};

// Everything is built in the constructor, after the base has been constructed, and taken down in
// the destructor while the toolbar and its thread are still there.
class EditBoxesTest : public ToolbarTest {
protected:
    EditBoxesTest()
    {
        m_toolbar = &AddToolbar();
        WaitForBuild(*m_toolbar);
        Show(*m_toolbar);
        OnThread([this] {
            // The two boxes report to different owners: Enter in the dial box lands in the
            // toolbar's events, Enter in the search box in m_recorder.
            m_dial.SetOwner(m_toolbar);
            m_search.SetOwner(&m_recorder);
            for (auto [box, id, hint] : {std::tuple<CHintComboBox *, int, const char *>{&m_dial, kDialBoxId, "Dial Number"},
                                         {&m_search, kSearchBoxId, "Search"}}) {
                // For a drop-down combo box the 300 is the height with the list open, not that of
                // the edit line.
                box->Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWN | CBS_AUTOHSCROLL, RECT{0, 0, 150, 300}, m_toolbar,
                            static_cast<UINT>(id));
                box->SetFocusCallback(&m_recorder);
                box->SetHintText(hint);
                // The hint is put in as ordinary text as well, so the box starts out as one nobody
                // has filled in.
                box->SetWindowText(hint);
            }
            // Never shown; it only has to own a window handle that key messages can be dispatched
            // to.
            m_target.CreateEx(0, "", WS_CHILD, RECT{0, 0, 1, 1}, m_toolbar->m_hWnd, 1);
        });
    }
    ~EditBoxesTest() override
    {
        // Windows can be destroyed only by the thread that created them.
        OnThread([this] {
            m_dial.DestroyWindow();
            m_search.DestroyWindow();
            m_target.DestroyWindow();
        });
    }
    // `box` counts the edit controls found under the rebar; 0 is the dial box, which was created
    // first.
    HWND EditOf(int box) { return CBrowserDriver::ControlIn(Window().Rebar(), "Edit", box); }

    CTestToolbar *m_toolbar = nullptr;
    CDialComboBox m_dial;
    CSearchComboBox m_search;
    CRecorder m_recorder;
    CKeyTarget m_target;
};

TEST_F(EditBoxesTest, TheHintMakesWayForTypingAndComesBackWhenTheBoxIsLeftEmpty)
{
    struct SCase {
        const char *before;  // the box's text when editing starts
        const char *typed;   // "" types nothing
        const char *during;  // the text once editing started
        const char *after;   // the text once editing ended
    };
    // The first row loses its hint on focus and gets it back; in the second the typed number
    // stays. The last starts empty and still ends with the hint, so what counts on leaving is an
    // empty box, not whether the hint was there before.
    const SCase cases[] = {
        {"Dial Number", "", "", "Dial Number"},
        {"Dial Number", "5551234", "", "5551234"},
        {"5551234", "", "5551234", "5551234"},
        {"dial number", "", "dial number", "dial number"}, // not the hint: compared exactly
        {"", "", "", "Dial Number"},
    };
    const HWND edit = EditOf(0);
    ASSERT_TRUE(edit);
    for (const SCase &each : cases) {
        SCOPED_TRACE(std::string(each.before) + " + " + each.typed);
        OnThread([&] {
            m_dial.SetWindowText(each.before);
            m_recorder.calls.clear();
        });
        ASSERT_TRUE(m_ui.Focus(edit));
        EXPECT_EQ(m_ui.Text(edit), each.during);
        if (*each.typed)
            ASSERT_TRUE(m_ui.Type(edit, each.typed));
        ASSERT_TRUE(m_ui.ClearFocus(edit));
        EXPECT_EQ(m_ui.Text(edit), each.after);
        // One entry per case: gaining the focus is reported, and leaving the box adds nothing.
        OnThread([&] { EXPECT_EQ(m_recorder.calls, std::vector<std::string>{"focus true"}); });
    }
}

TEST_F(EditBoxesTest, EachBoxKeepsItsOwnKeysAndLeavesTheRestToTheBrowser)
{
    struct SCase {
        bool dial;
        UINT message;
        WPARAM key;
        HRESULT result;
        bool dispatched;
        const char *owner; // what the owner hears ("" nothing)
    };
    // `result` and `dispatched` vary independently: S_OK keeps the key from the browser, yet the
    // box may swallow it, as the search box does with Enter's key-up. End to Down are the codes
    // 0x23 to 0x28, so 0x22 and 0x29 test both sides of that range. In the dial box 0x26 is the Up
    // arrow as a key, which is dropped, but "&" as a character, which is passed on.
    const SCase cases[] = {
        // search box: Enter searches; Backspace, Delete, Home, End and the arrows stay in the edit
        {false, WM_KEYUP, VK_RETURN, S_OK, false, "search 2023"},
        {false, WM_KEYDOWN, VK_RETURN, S_FALSE, false, ""},
        {false, WM_KEYDOWN, VK_BACK, S_OK, true, ""},
        {false, WM_KEYUP, VK_BACK, S_OK, true, ""},
        {false, WM_CHAR, VK_BACK, S_FALSE, false, ""},
        {false, WM_KEYDOWN, VK_END, S_OK, true, ""},
        {false, WM_KEYDOWN, VK_HOME, S_OK, true, ""},
        {false, WM_KEYDOWN, VK_LEFT, S_OK, true, ""},
        {false, WM_KEYUP, VK_UP, S_OK, true, ""},
        {false, WM_KEYDOWN, VK_RIGHT, S_OK, true, ""},
        {false, WM_KEYDOWN, VK_DOWN, S_OK, true, ""},
        {false, WM_KEYDOWN, VK_DELETE, S_OK, true, ""},
        {false, WM_KEYDOWN, 'A', S_FALSE, false, ""},
        {false, WM_CHAR, 'a', S_FALSE, false, ""},
        {false, WM_KEYDOWN, VK_TAB, S_FALSE, false, ""},
        {false, WM_KEYDOWN, VK_F1, S_FALSE, false, ""},
        {false, WM_KEYDOWN, 0x22, S_FALSE, false, ""}, // Page Down: just below End
        {false, WM_KEYDOWN, 0x29, S_FALSE, false, ""}, // just above Down
        // dial box: the browser sees none of its keys; Enter dials, the arrows do nothing
        {true, WM_KEYUP, VK_RETURN, S_OK, false, "dial 2013"},
        {true, WM_KEYDOWN, VK_RETURN, S_OK, true, ""},
        {true, WM_KEYDOWN, VK_UP, S_OK, false, ""},
        {true, WM_KEYUP, VK_DOWN, S_OK, false, ""},
        {true, WM_CHAR, 0x26, S_OK, true, ""},
        {true, WM_KEYDOWN, VK_LEFT, S_OK, true, ""},
        {true, WM_KEYDOWN, 'A', S_OK, true, ""},
        {true, WM_CHAR, '5', S_OK, true, ""},
        {true, WM_KEYDOWN, VK_TAB, S_OK, true, ""},
    };
    for (const SCase &each : cases) {
        SCOPED_TRACE((each.dial ? "dial " : "search ") + std::to_string(each.message) + " " + std::to_string(each.key));
        OnThread([&] {
            m_target.received.clear();
            m_recorder.calls.clear();
            m_toolbar->events.clear();
            MSG message;
            message.hwnd = m_target.m_hWnd;
            message.message = each.message;
            message.wParam = each.key;
            // One branch needs the cast, because the two box classes share only a base and the
            // conditional needs a common type.
            CHintComboBox &box = each.dial ? static_cast<CHintComboBox &>(m_dial) : m_search;
            EXPECT_EQ(box.TranslateKey(&message), each.result);
            // Can be checked at once, since dispatching calls the window's handler before it
            // returns.
            EXPECT_EQ(!m_target.received.empty(), each.dispatched);
            if (each.dispatched)
                EXPECT_EQ(m_target.received.front(), std::make_pair(each.message, each.key));
            const auto &heard = each.dial ? m_toolbar->events : m_recorder.calls;
            EXPECT_EQ(heard, *each.owner ? std::vector<std::string>{each.owner} : std::vector<std::string>{});
        });
    }
}

} // namespace
} // namespace edit_boxes_test
