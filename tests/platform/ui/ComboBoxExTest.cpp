/*
 * Checks two kinds of editable combo box: the extended one, which tells its parent when editing
 * begins and ends, and the plain one with a child edit. The windows live on a UI thread of their
 * own; the tests act on them through a driver that types, presses keys and moves the focus. A host
 * window records each notice as a plain value, and the tests take and compare those lists step by
 * step. Data shared between the two threads is either locked or read on the window's thread.
 */
#include "platform/ui/ComboBoxEx.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Edit.h"
#include "platform/win/TextConversion.h"

#include "testing/ui/UiDriver.h"
#include "testing/ui/UiThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace combo_ex_test {

constexpr UINT kDialBoxId = 2013;
constexpr UINT kOtherId = 7; // another control, whose own notices do not count

// What a parent or the box got: WM_COMMAND (id, code) or a CBEN_ notification with its fields.
struct SNotice {
    int id = 0;
    UINT code = 0;       // CBN_* or BN_CLICKED for WM_COMMAND, CBEN_* for WM_NOTIFY
    int why = 0;
    std::string text;    // the notice's text, or for WM_COMMAND the sender's text at that moment
    BOOL changed = FALSE;
    // The list index whose entry equals the text, or CB_ERR when none does.
    int newSelection = CB_ERR;
    // Compares every field, so a notice written with fewer values also expects the defaults: no
    // change and CB_ERR.
    bool operator==(const SNotice &) const = default;
};

// Brings the narrow and the wide form of the end-of-editing notice to one shape with UTF-8 text,
// keeping the code so that tests can still tell them apart. It copies the text, because the header
// is the sender's and is good only while the message is handled. Other codes leave the text and
// the remaining fields at their defaults.
SNotice NoticeOf(NMHDR *header)
{
    const int id = static_cast<int>(header->idFrom);
    SNotice notice{id, header->code, 0, ""};
    if (header->code == CBEN_ENDEDITA) {
        const auto *end = reinterpret_cast<NMCBEENDEDITA *>(header);
        notice = {id, header->code, end->iWhy, end->szText, end->fChanged, end->iNewSelection};
    } else if (header->code == CBEN_ENDEDITW) {
        const auto *end = reinterpret_cast<NMCBEENDEDITW *>(header);
        notice = {id, header->code, end->iWhy, Utf16ToUtf8(end->szText), end->fChanged, end->iNewSelection};
    }
    return notice;
}

constexpr int kBox = static_cast<int>(kDialBoxId);
constexpr int kProfileBox = 2016;

// A dial box whose object can take the notifications reflected to it.
class CDialBox : public CComboBoxEx {
public:
    bool m_takeReflected = false;
    // Has no lock: it is filled on the window's thread, so tests must read it there.
    std::vector<SNotice> m_reflected;

protected:
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) override
    {
        // With the switch off, or for other messages, the base class decides.
        if (!m_takeReflected || message != WM_NOTIFY)
            return CComboBoxEx::OnChildNotify(message, wParam, lParam, result);
        m_reflected.push_back(NoticeOf(reinterpret_cast<NMHDR *>(lParam)));
        *result = 0;
        // TRUE says the notification is dealt with, so it does not go on to the parent.
        return TRUE;
    }
};

// The box's parent: records what the box tells it, answers WM_NOTIFYFORMAT, and with dialog keys
// on offers every key to IsDialogMessage first, as a dialog holding the box would.
class CBoxHost : public CWnd {
public:
    CBoxHost()
    {
        OnMessage(WM_COMMAND, [this](WPARAM wParam, LPARAM lParam) {
            const auto from = reinterpret_cast<HWND>(lParam);
            // The other edit exists to take the focus away; its own notices would upset the exact
            // lists the tests compare.
            if (LOWORD(wParam) == kOtherId)
                return LRESULT(0);
            // The text is read while the notice is being handled. That is how the tests can see
            // whether the edit already showed a pick when the parent was told. A command without a
            // sender window gets no text.
            Record({LOWORD(wParam), HIWORD(wParam), 0, from ? CWnd::FromHandle(from)->GetWindowText() : std::string()});
            return LRESULT(0);
        });
        OnMessage(WM_NOTIFY, [this](WPARAM, LPARAM lParam) {
            Record(NoticeOf(reinterpret_cast<NMHDR *>(lParam)));
            return LRESULT(0);
        });
        OnMessage(WM_NOTIFYFORMAT, [this](WPARAM, LPARAM) { return m_format; });
    }
    // True means the dialog code used up the message, so it is not dispatched any more.
    BOOL PreTranslateMessage(MSG *message) override { return m_dialogKeys && IsDialogMessage(m_hWnd, message); }
    void Record(const SNotice &notice)
    {
        if (notice.code == CBN_EDITCHANGE)
            return; // every character; not what these tests look at
        std::lock_guard lock(m_lock);
        m_notices.push_back(notice);
    }
    // Hands out the notices since the last call and empties the list under the same lock, so none
    // is lost or seen twice while the UI thread goes on recording.
    std::vector<SNotice> Take()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_notices, {});
    }

    CDialBox m_box;
    // Decides whether the box sends CBEN_ENDEDITA or CBEN_ENDEDITW. It is the answer to
    // WM_NOTIFYFORMAT, which a control sends when it is created, so set it before Build.
    LRESULT m_format = NFR_ANSI;
    bool m_dialogKeys = false;
    std::mutex m_lock;
    std::vector<SNotice> m_notices;
};

// The dial box's edit procedure as the toolbars put it on: it claims every key from the dialog
// code, swallows the wheel and the up and down arrows, and passes the rest on.
std::atomic<WNDPROC> g_previousEditProc{nullptr};
// Guards g_seen, which the UI thread fills and the test thread takes.
std::mutex g_seenLock;
std::vector<UINT> g_seen;

LRESULT DialEditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        // The inner block ends the lock before the message is passed on. CallWindowProc can lead
        // back into this procedure on the same thread, and taking a std::mutex twice there would
        // deadlock.
        std::lock_guard lock(g_seenLock);
        // Recorded before any decision, so swallowed messages are seen too.
        g_seen.push_back(message);
    }
    if (message == WM_GETDLGCODE)
        return DLGC_WANTALLKEYS;
    // Key down and key up are both dropped, so the edit does not get half of a key press.
    if (message == WM_MOUSEWHEEL || ((message == WM_KEYDOWN || message == WM_KEYUP) && (wParam == VK_UP || wParam == VK_DOWN)))
        return 0;
    return CallWindowProc(g_previousEditProc, hwnd, message, wParam, lParam);
}

class ComboBoxExTest : public ::testing::Test {
protected:
    // Ends the UI thread while the windows' objects and the driver still exist.
    ~ComboBoxExTest() override { m_thread.reset(); }

    // The windows are made inside the function given to the UI thread, as a window belongs to the
    // thread that creates it. The handles read below rely on that function having finished. A test
    // may build more than once, but must reset m_thread in between: assigning a new thread would
    // create the windows again before the old ones were gone.
    void Build(DWORD type = CBS_DROPDOWN)
    {
        m_thread = std::make_unique<CUiThread>([this, type] {
            m_host.CreateEx(0, "Toolbar", WS_POPUP | WS_VISIBLE, RECT{0, 0, 600, 30}, nullptr, 0);
            m_host.m_box.Create(WS_CHILD | WS_VISIBLE | type | CBS_AUTOHSCROLL, RECT{10, 0, 250, 300}, &m_host, kDialBoxId);
            for (const char *number : {"100", "2002", "3003"}) {
                COMBOBOXEXITEM item;
                item.mask = CBEIF_TEXT;
                // An index of -1 appends, so the numbers get the indexes 0, 1 and 2 in this order.
                item.iItem = -1;
                item.pszText = const_cast<LPSTR>(number);
                m_host.m_box.InsertItem(&item);
            }
            m_other.CreateEx(0, "Edit", "", WS_CHILD | WS_VISIBLE, RECT{300, 0, 400, 20}, m_host.m_hWnd, kOtherId);
        });
        // A window can be destroyed only by its own thread, so this is handed to the thread object
        // and not called from the test.
        m_thread->m_end = [this] { m_host.DestroyWindow(); };
        m_box = m_host.m_box.m_hWnd;
        // Stays null for a drop-down list, which has no edit.
        m_edit = Send(CBEM_GETEDITCONTROL) ? reinterpret_cast<HWND>(Send(CBEM_GETEDITCONTROL)) : nullptr;
    }
    // Returns the answer and so ends after the message was handled, which lets lParam point to a
    // local of the test.
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        return m_driver.OnWindowThread(m_box, [=, this] { return SendMessage(m_box, message, wParam, lParam); });
    }
    void SubclassEdit()
    {
        // Runs on the edit's own thread, so no message can reach DialEditProc between putting it
        // on and storing the procedure it passes on to.
        m_driver.OnWindowThread(m_edit, [this] {
            g_previousEditProc = reinterpret_cast<WNDPROC>(SetWindowLongPtr(m_edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DialEditProc)));
            return LRESULT(0);
        });
    }
    std::vector<UINT> Seen()
    {
        std::lock_guard lock(g_seenLock);
        return std::exchange(g_seen, {});
    }

    CUiDriver m_driver;
    CBoxHost m_host;
    CWnd m_other;
    std::unique_ptr<CUiThread> m_thread;
    HWND m_box = nullptr;
    HWND m_edit = nullptr;
};


TEST_F(ComboBoxExTest, EditingBeginsWithTheFocusAndEndsOnceWithItsReason)
{
    Build();
    ASSERT_NE(m_edit, nullptr);
    struct SStep {
        const char *what;
        std::function<void()> act;
        std::vector<SNotice> notified;
    };
    // The steps build on each other and must stay in this order. "0123" equals no entry, so Enter
    // reports CB_ERR; "2002" is the entry at index 1, so Escape reports 1. At the last step the
    // text was not touched again, so losing the focus reports no change, still with index 1.
    const SStep steps[] = {
        {"typing moves the focus in", [&] { m_driver.Type(m_box, "0123"); }, {{kBox, CBEN_BEGINEDIT, 0, ""}}},
        {"Enter ends the editing", [&] { m_driver.PressKey(m_box, VK_RETURN); },
         {{kBox, CBEN_ENDEDITA, CBENF_RETURN, "0123", TRUE, CB_ERR}}},
        {"leaving after Enter tells nothing more", [&] { m_driver.Focus(m_other.m_hWnd); }, {}},
        {"coming back begins again", [&] { m_driver.ReplaceText(m_box, "2002"); }, {{kBox, CBEN_BEGINEDIT, 0, ""}}},
        {"Escape ends it with the matching entry", [&] { m_driver.PressKey(m_box, VK_ESCAPE); },
         {{kBox, CBEN_ENDEDITA, CBENF_ESCAPE, "2002", TRUE, 1}}},
        {"the focus comes and goes",
         [&] {
             // Escape has already ended the editing, so this first loss of focus tells nothing;
             // the two notices expected come from the calls after it.
             m_driver.ClearFocus(m_box);
             m_driver.Focus(m_box);
             m_driver.ClearFocus(m_box);
         },
         {{kBox, CBEN_BEGINEDIT, 0, ""}, {kBox, CBEN_ENDEDITA, CBENF_KILLFOCUS, "2002", FALSE, 1}}},
    };
    // Drops whatever was recorded while the windows were built.
    m_host.Take();
    for (const SStep &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(m_host.Take(), step.notified);
    }
    EXPECT_EQ(m_driver.Text(m_box), "2002") << "the box's text is its edit's";
}

TEST_F(ComboBoxExTest, AParentThatWantsWideNotificationsGetsThemAndTextsAreCutToTheBuffer)
{
    struct SCase {
        LRESULT format;
        std::string typed;
        UINT code;
        std::string told;
    };
    const std::string longNumber = std::string(258, '1') + "é"; // 260 bytes, 259 UTF-16 units
    // Both buffers hold 260 units including the NUL, so 259 of text. The wide text has exactly 259
    // and fits. In UTF-8 the last letter takes bytes 259 and 260; as half of it would be no
    // character, it is left out whole and 258 digits remain.
    const SCase cases[] = {
        {NFR_ANSI, "0123", CBEN_ENDEDITA, "0123"},
        {NFR_UNICODE, "0123", CBEN_ENDEDITW, "0123"},
        {NFR_ANSI, longNumber, CBEN_ENDEDITA, std::string(258, '1')},
        {NFR_UNICODE, longNumber, CBEN_ENDEDITW, longNumber},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.told.size());
        m_host.m_format = c.format;
        Build();
        m_driver.Type(m_box, c.typed);
        m_driver.PressKey(m_box, VK_RETURN);
        const std::vector<SNotice> notices = m_host.Take();
        // The first notice is the begin of editing, the second its end. A wrong count stops here,
        // before notices[1] is read.
        ASSERT_EQ(notices.size(), 2u);
        EXPECT_EQ(notices[1].code, c.code);
        EXPECT_EQ(notices[1].text, c.told);
        // Ends this case's windows before the next Build creates the same objects again.
        m_thread.reset();
    }
}

TEST_F(ComboBoxExTest, TheNotificationsReachTheBoxesObjectFirst)
{
    Build();
    m_host.m_box.m_takeReflected = true;
    m_driver.Type(m_box, "5");
    m_driver.ClearFocus(m_box);
    EXPECT_EQ(m_host.Take(), std::vector<SNotice>{}) << "taken by the box";
    // The box's list has no lock, so it is compared on the thread that fills it.
    m_driver.OnWindowThread(m_box, [this] {
        EXPECT_EQ(m_host.m_box.m_reflected,
                  (std::vector<SNotice>{{kBox, CBEN_BEGINEDIT, 0, ""}, {kBox, CBEN_ENDEDITA, CBENF_KILLFOCUS, "5", TRUE, CB_ERR}}));
        return LRESULT(0);
    });
}

// In a dialog the dialog keys take Enter and leave the arrows; the toolbars' edit procedure claims
// every key, so Enter ends the editing, and it swallows the arrows and the wheel.
TEST_F(ComboBoxExTest, ASubclassedEditSeesTheDialogCodeAndTheKeysFirst)
{
    struct SCase {
        bool subclassed;
        std::vector<SNotice> afterDown;
        std::vector<SNotice> afterEnter;
    };
    // Without the subclass, Down picks the first entry and Enter goes to the dialog as IDOK. With
    // it, Down has no effect and Enter reaches the box, which ends an editing in which nothing
    // changed.
    const SCase cases[] = {
        {false, {{kBox, CBN_SELCHANGE, 0, "100"}}, {{IDOK, BN_CLICKED, 0, ""}}},
        {true, {}, {{kBox, CBEN_ENDEDITA, CBENF_RETURN, "", FALSE, CB_ERR}}},
    };
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.subclassed);
        m_host.m_dialogKeys = true;
        Build();
        if (c.subclassed)
            SubclassEdit();
        m_driver.Focus(m_box);
        // Taking the focus has already caused notices and messages; both lists are emptied so that
        // the keys are judged alone.
        m_host.Take();
        Seen();
        m_driver.PressKey(m_box, VK_DOWN);
        EXPECT_EQ(m_host.Take(), c.afterDown);
        m_driver.PressKey(m_box, VK_RETURN);
        EXPECT_EQ(m_host.Take(), c.afterEnter);
        if (c.subclassed) {
            // The wheel delta sits in the high word, where 120 is one notch.
            PostMessage(m_edit, WM_MOUSEWHEEL, MAKELONG(0, 120), 0);
            m_driver.PressKey(m_box, VK_UP); // handled once the wheel is
            m_driver.ClearFocus(m_box);
            const std::vector<UINT> seen = Seen();
            // WM_KILLFOCUS comes from clearing the focus, the others from the keys and the wheel.
            for (UINT message : {WM_GETDLGCODE, WM_KEYDOWN, WM_MOUSEWHEEL, WM_KILLFOCUS})
                EXPECT_NE(std::find(seen.begin(), seen.end(), message), seen.end()) << message;
            EXPECT_EQ(Send(CB_GETCURSEL), CB_ERR) << "the arrows were swallowed";
        }
        m_thread.reset();
    }
}

TEST_F(ComboBoxExTest, ItemsGoThroughTheChildComboBoxAndAPickShowsInTheEditBeforeItIsTold)
{
    Build();
    const auto combo = reinterpret_cast<HWND>(Send(CBEM_GETCOMBOCONTROL));
    ASSERT_NE(combo, nullptr);
    // The entries are read from the inner combo box although they were inserted through the outer
    // one.
    EXPECT_EQ(m_driver.ComboEntries(combo), (std::vector<std::string>{"100", "2002", "3003"}));

    COMBOBOXEXITEM item;
    item.mask = CBEIF_TEXT | CBEIF_LPARAM;
    item.pszText = const_cast<LPSTR>("4004");
    item.lParam = 77;
    struct SCase {
        INT_PTR at;
        LRESULT index;
    };
    // Index 0 puts the item in front, which makes four entries, and -1 then appends it as index 4.
    // With five entries, 6 lies past the end and is refused, as is a negative index other than -1.
    for (const SCase c : {SCase{0, 0}, SCase{-1, 4}, SCase{6, -1}, SCase{-2, -1}}) {
        item.iItem = c.at;
        EXPECT_EQ(Send(CBEM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)), c.index) << c.at;
    }
    EXPECT_EQ(Send(CB_GETCOUNT), 5);
    EXPECT_EQ(Send(CB_GETITEMDATA, 4), 77);
    // Returns the number left. It also makes "100" index 0 again, on which the CB_SETCURSEL check
    // below depends.
    EXPECT_EQ(Send(CBEM_DELETEITEM, 0), 4);

    // Different text goes in first, so that the pick has something to replace; the notices it
    // causes are dropped.
    m_driver.Type(m_box, "999");
    m_host.Take();
    EXPECT_TRUE(m_driver.PickComboEntry(m_box, "3003"));
    EXPECT_EQ(m_host.Take(), (std::vector<SNotice>{{kBox, CBN_SELCHANGE, 0, "3003"}})) << "the box's own id and its new text";
    EXPECT_EQ(Send(CB_SETCURSEL, 0), 0);
    EXPECT_EQ(m_driver.Text(m_box), "100");
    Send(CB_RESETCONTENT);
    EXPECT_EQ(Send(CB_GETCOUNT), 0);
    EXPECT_EQ(m_driver.Text(m_box), "100") << "emptying the list leaves the edit";

    // The edit's selection, as the boxes reset their hint.
    m_driver.OnWindowThread(m_edit, [this] {
        SendMessage(m_edit, EM_SETSEL, 0, -1);
        EXPECT_EQ(SendMessage(m_edit, EM_SCROLLCARET, 0, 0), TRUE);
        // Start values that cannot be the right answer show that EM_GETSEL wrote both. The text
        // "100" is selected whole, so the range is 0 to 3, also packed into the result.
        DWORD start = 9;
        DWORD end = 9;
        EXPECT_EQ(SendMessage(m_edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end)), MAKELONG(0, 3));
        EXPECT_EQ(start, 0u);
        EXPECT_EQ(end, 3u);
        return LRESULT(0);
    });
}

TEST_F(ComboBoxExTest, TheSwitchMakesInsertionRefuse)
{
    Build();
    COMBOBOXEXITEM item;
    item.mask = CBEIF_TEXT;
    item.iItem = -1;
    item.pszText = const_cast<LPSTR>("4004");
    // The switch works on one message at a time. While it is on, insertion gives -1 and the count
    // stays 3; once it is off, the same item becomes index 3.
    m_driver.FailComboMessage(m_box, CBEM_INSERTITEM, true);
    EXPECT_EQ(Send(CBEM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)), -1);
    EXPECT_EQ(Send(CB_GETCOUNT), 3);
    m_driver.FailComboMessage(m_box, CBEM_INSERTITEM, false);
    EXPECT_EQ(Send(CBEM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&item)), 3);
    m_driver.FailComboMessage(m_box, CB_RESETCONTENT, true);
    EXPECT_EQ(Send(CB_RESETCONTENT), CB_ERR) << "the combo box's own messages refuse too";
    EXPECT_EQ(Send(CB_GETCOUNT), 4);
}

TEST_F(ComboBoxExTest, ADropDownListHasNoEditAndShowsItsSelection)
{
    Build(CBS_DROPDOWNLIST);
    // Build leaves the handle null because the box answers that it has no edit.
    EXPECT_EQ(m_edit, nullptr);
    Send(CB_SETCURSEL, 2);
    EXPECT_EQ(m_driver.Text(m_box), "3003");
}

// An editable plain combo box: the text typed goes into its child edit and the box reports it.
class EditableComboBoxTest : public ::testing::Test {
protected:
    // Every test here uses the same windows, so they are built at once and not by a separate call.
    EditableComboBoxTest()
    {
        m_thread = std::make_unique<CUiThread>([this] {
            m_host.CreateEx(0, "Dialog", WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 100}, nullptr, 0);
            m_combo.Create(WS_CHILD | WS_VISIBLE | WS_HSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL, RECT{5, 5, 205, 25}, &m_host,
                           kProfileBox);
            // The style has no sorting, so the entries keep the indexes 0 and 1 in this order.
            for (const char *profile : {"Tarvex - None", "Tarvex - In Office"})
                m_combo.AddString(profile);
        });
        m_thread->m_end = [this] { m_host.DestroyWindow(); };
    }
    ~EditableComboBoxTest() override { m_thread.reset(); }
    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0)
    {
        // Window messages run on the combo box's thread, and the answer comes back to the test.
        return m_driver.OnWindowThread(m_combo.m_hWnd, [=, this] { return SendMessage(m_combo.m_hWnd, message, wParam, lParam); });
    }

    CUiDriver m_driver;
    CBoxHost m_host;
    CComboBox m_combo;
    std::unique_ptr<CUiThread> m_thread;
};

TEST_F(EditableComboBoxTest, TypedTextGoesIntoItsEditAndTheBoxReportsIt)
{
    const HWND edit = m_driver.Control(m_combo.m_hWnd, kComboEditId);
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(GetWindowLongPtr(edit, GWL_STYLE) & ES_AUTOHSCROLL);
    EXPECT_TRUE(GetWindowLongPtr(m_combo.m_hWnd, GWL_STYLE) & WS_HSCROLL);
    m_host.Take();
    // The text is aimed at the box, not at its edit; the box has to pass the focus on for the
    // characters to arrive.
    ASSERT_TRUE(m_driver.Type(m_combo.m_hWnd, "Ext. 0123"));
    EXPECT_EQ(m_driver.FocusOf(m_combo.m_hWnd), edit) << "the focus goes on to the edit";
    EXPECT_EQ(m_driver.Text(m_combo.m_hWnd), "Ext. 0123");
    // The characters cause no entry here, because Record leaves out CBN_EDITCHANGE. The focus came
    // before the first of them, so the notice was told with the edit still blank.
    EXPECT_EQ(m_host.Take(), (std::vector<SNotice>{{kProfileBox, CBN_SETFOCUS, 0, ""}}));

    // Asks in lower case, while the notice below carries the entry's own spelling.
    EXPECT_TRUE(m_driver.PickComboEntry(m_combo.m_hWnd, "tarvex - in office"));
    EXPECT_EQ(m_host.Take(), (std::vector<SNotice>{{kProfileBox, CBN_SELCHANGE, 0, "Tarvex - In Office"}}))
        << "the edit shows the pick before it is told";
    // Goes from index 1 up to index 0.
    m_driver.PressKey(m_combo.m_hWnd, VK_UP);
    EXPECT_EQ(m_host.Take(), (std::vector<SNotice>{{kProfileBox, CBN_SELCHANGE, 0, "Tarvex - None"}}))
        << "the arrows in the edit pick";
    // An index of -1 removes the selection and clears the edit with it.
    Send(CB_SETCURSEL, static_cast<WPARAM>(-1));
    EXPECT_EQ(m_driver.Text(m_combo.m_hWnd), "");
    m_driver.Type(m_combo.m_hWnd, "x");
    // Differs from the extended box above, whose edit keeps its text when the list is emptied.
    Send(CB_RESETCONTENT);
    EXPECT_EQ(m_driver.Text(m_combo.m_hWnd), "") << "emptying a plain box empties its edit";

    m_driver.ClearFocus(m_combo.m_hWnd);
    // Covers all that happened since the arrow key: neither the selection set by message nor the
    // emptied list told the parent anything.
    EXPECT_EQ(m_host.Take(), (std::vector<SNotice>{{kProfileBox, CBN_KILLFOCUS, 0, ""}}));
    m_driver.OnWindowThread(m_combo.m_hWnd, [&] {
        m_combo.EnableWindow(FALSE);
        EXPECT_FALSE(IsWindowEnabled(edit)) << "the edit follows the box";
        return LRESULT(0);
    });
}

TEST_F(EditableComboBoxTest, TheSwitchRefusesEachMessageItNamesAndNothingChanges)
{
    struct SCase {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    // Each message would change the list or an item's data if it got through, so the checks after
    // it would notice one that was refused but carried out all the same.
    const SCase cases[] = {{CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Busy")},
                           {CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("Busy")},
                           {CB_SETITEMDATA, 1, 42},
                           {CB_DELETESTRING, 0, 0}};
    for (const SCase &c : cases) {
        SCOPED_TRACE(c.message);
        m_driver.FailComboMessage(m_combo.m_hWnd, c.message, true);
        EXPECT_EQ(Send(c.message, c.wParam, c.lParam), CB_ERR);
        EXPECT_EQ(m_driver.ComboEntries(m_combo.m_hWnd), (std::vector<std::string>{"Tarvex - None", "Tarvex - In Office"}));
        // Would be 42 if the refused CB_SETITEMDATA had been stored.
        EXPECT_EQ(Send(CB_GETITEMDATA, 1), 0);
        // Switched off again before the next case, so that just one message is refused at a time.
        m_driver.FailComboMessage(m_combo.m_hWnd, c.message, false);
    }
    // Two entries are still there, so the new one gets index 2.
    EXPECT_EQ(Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Busy")), 2) << "switched off, it works again";
}

} // namespace combo_ex_test
