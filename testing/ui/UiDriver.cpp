/*
 * Plays the user towards windows that belong to other threads. Input is built as messages, posted
 * by Deliver and waited for until the window's thread has got past it, while snapshots run as
 * tasks on that thread through OnWindowThread and copy what they find. Clicks on toolbar buttons,
 * list cells and tree items are first turned into a client point and then go through ClickAt.
 * While a driver exists it is the dialog presenter, and it answers modal dialogs from the answers
 * and scripts a test has stored under m_lock beforehand.
 */
#include "testing/ui/UiDriver.h"
#include "testing/support/Deadline.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/ControlSupport.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Edit.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/ToolTip.h"
#include "platform/ui/WindowTable.h"
#include "platform/win/TextConversion.h"

#include <strings.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// In milliseconds, before ScaledMs adjusts it.
constexpr DWORD kDeliveryTimeout = 10000;

// What is kept for one recorded window: the procedure that RecordingProc replaced, and pairs of
// control id and notification code in order of arrival.
struct SRecorded {
    WNDPROC previous = nullptr;
    std::vector<std::pair<int, UINT>> notifications;
};

// One lock guards the map and the records in it, since windows' threads append while a test's
// thread reads.
struct SRecorders {
    std::mutex lock;
    std::map<HWND, SRecorded> windows;
};

SRecorders &Recorders()
{
    // Never deleted, so a window procedure that still runs while statics are destroyed at exit
    // finds it intact.
    static auto *recorders = new SRecorders;
    return *recorders;
}

// Notes WM_COMMAND and WM_NOTIFY, then passes every message on to the replaced procedure. The lock
// is dropped before that call: the procedure may send a recorded window another message, which
// comes back here and would deadlock on the non-recursive mutex.
LRESULT RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WNDPROC previous;
    {
        std::lock_guard lock(Recorders().lock);
        SRecorded &recorded = Recorders().windows[hwnd];
        previous = recorded.previous;
        // A WM_COMMAND from a menu or an accelerator has a zero lParam; only those from controls
        // are recorded.
        if (message == WM_COMMAND && lParam)
            recorded.notifications.emplace_back(LOWORD(wParam), HIWORD(wParam));
        else if (message == WM_NOTIFY && lParam)
            recorded.notifications.emplace_back(static_cast<int>(reinterpret_cast<NMHDR *>(lParam)->idFrom),
                                                reinterpret_cast<NMHDR *>(lParam)->code);
    }
    return CallWindowProc(previous, hwnd, message, wParam, lParam);
}

// A client rectangle starts at (0, 0), so half its right and bottom is the centre: 100 by 40 gives
// (50, 20).
POINT CentreOf(HWND window)
{
    RECT client;
    GetClientRect(window, &client);
    return POINT{client.right / 2, client.bottom / 2};
}

MSG Input(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) { return MSG{hwnd, message, wParam, lParam, 0, {}}; }

} // namespace

CUiDriver::CUiDriver() { SetDialogPresenter(this); }

// Leaves no presenter at all and does not restore an earlier one, so drivers must not overlap in
// time.
CUiDriver::~CUiDriver() { SetDialogPresenter(nullptr); }

// The answer stays in force for each later dialog of this template until another call replaces it.
void CUiDriver::AnswerModal(UINT templateId, int answer)
{
    std::lock_guard lock(m_lock);
    m_answers[templateId] = answer;
}

// Unlike a plain answer, the script works on the dialog itself: ModalShown runs `act` on it and
// then ends it with `answer`. It too stays in force until replaced.
void CUiDriver::ScriptModal(UINT templateId, std::function<void(HWND)> act, int answer)
{
    std::lock_guard lock(m_lock);
    m_scripts[templateId] = {std::move(act), answer};
}

// An empty result means that no answer is stored for this template; the lookup does not use the
// answer up.
std::optional<int> CUiDriver::BeforeModal(UINT templateId, const std::string &)
{
    std::lock_guard lock(m_lock);
    auto it = m_answers.find(templateId);
    return it == m_answers.end() ? std::nullopt : std::optional<int>(it->second);
}

void CUiDriver::ModalShown(HWND dialog, UINT templateId)
{
    std::pair<std::function<void(HWND)>, int> script;
    {
        std::lock_guard lock(m_lock);
        auto it = m_scripts.find(templateId);
        if (it == m_scripts.end())
            return;
        // Copied so that it runs without m_lock: the script may store further answers, or open
        // another modal dialog that leads back into BeforeModal.
        script = it->second;
    }
    script.first(dialog);
    // The stored answer is applied only when the handle belongs to a permanent CDialog object.
    if (auto *object = dynamic_cast<CDialog *>(CWnd::FromHandlePermanent(dialog)))
        object->EndDialog(script.second);
}

// Callers hand over lambdas that capture their locals by reference, so they depend on the task
// having finished when this returns.
LRESULT CUiDriver::OnWindowThread(HWND window, std::function<LRESULT()> task)
{
    return RunOnWindowThread(window, std::move(task));
}

// Looks through the open dialogs about once a millisecond. The deadline is tested after a full
// pass, so even a time of 0 gives one look. Hidden dialogs are passed over until they become
// visible.
HWND CUiDriver::WaitFor(const std::function<bool(HWND)> &matches, DWORD milliseconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing_support::ScaledMs(milliseconds));
    for (;;) {
        for (HWND dialog : OpenDialogs())
            if (IsWindowVisible(dialog) && matches(dialog))
                return dialog;
        if (std::chrono::steady_clock::now() > deadline)
            return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

HWND CUiDriver::WaitForDialog(UINT templateId, DWORD milliseconds)
{
    return WaitFor([templateId](HWND dialog) { return DialogTemplateId(dialog) == templateId; }, milliseconds);
}

// The caption must match exactly. Each visible dialog is asked for it on its own thread, in every
// pass.
HWND CUiDriver::WaitForDialog(const std::string &caption, DWORD milliseconds)
{
    return WaitFor([&](HWND dialog) { return Text(dialog) == caption; }, milliseconds);
}

// Searches depth first: a child's whole subtree is tried before its next sibling, so a nested
// control with this id wins over a direct child that comes later.
HWND CUiDriver::Control(HWND dialog, int id)
{
    for (HWND child : CWindowTable::Instance().Children(dialog)) {
        if (GetDlgCtrlID(child) == id)
            return child;
        if (HWND inner = Control(child, id))
            return inner;
    }
    return nullptr;
}

// IsWindow comes first because the second test needs a living window whose thread can run it.
bool CUiDriver::Ready(HWND control)
{
    return IsWindow(control) && OnWindowThread(control, [control] { return LRESULT(AcceptsInput(control)); }) != 0;
}

// Posts the messages in order and returns true once the thread has passed them or the window has
// gone; false means a refused post or a time-out. It reports delivery, not what the window made of
// the input. An empty list just waits for what was queued before.
bool CUiDriver::Deliver(HWND window, const std::vector<MSG> &messages)
{
    // Read before posting, because the input may destroy the window and its thread could not be
    // looked up afterwards.
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    for (const MSG &message : messages)
        if (!PostMessage(message.hwnd, message.message, message.wParam, message.lParam))
            return !IsWindow(message.hwnd); // an earlier message may have ended the window: done
    // Handled once the thread's loop reaches a task posted behind the input, or once the input
    // ended the window (a dialog that closes may end its loop before it gets there).
    auto handled = std::shared_ptr<void>(CreateEvent(nullptr, TRUE, FALSE, nullptr), &CloseHandle);
    // The task holds its own share of the event, so the handle stays valid even if this method
    // returns before the task runs.
    if (!PostThreadTask(thread, [handled] { SetEvent(handled.get()); }))
        return !IsWindow(window); // the thread has ended already, with the window
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing_support::ScaledMs(kDeliveryTimeout));
    // Waits in slices of 1 ms so that the end of the window is noticed between them.
    while (WaitForSingleObject(handled.get(), 1) != WAIT_OBJECT_0) {
        if (!IsWindow(window))
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            return false;
    }
    return true;
}

bool CUiDriver::Click(HWND control)
{
    if (!Ready(control))
        return false;
    const POINT centre = CentreOf(control);
    const LPARAM at = MAKELONG(static_cast<WORD>(centre.x), static_cast<WORD>(centre.y));
    // The press carries wParam 1 (MK_LBUTTON) and the release 0, as the button is up by then. A
    // centre of (50, 20) is packed as 0x00140032, x in the low word.
    return Deliver(control, {Input(control, WM_LBUTTONDOWN, 1, at), Input(control, WM_LBUTTONUP, 0, at)});
}

// The key goes to whichever window has the focus on the thread of `window`, and to `window` itself
// only when none has.
bool CUiDriver::PressKey(HWND window, UINT key, bool shift)
{
    const HWND focus = FocusOf(window);
    const HWND target = focus ? focus : window;
    if (!Ready(target))
        return false;
    // Shift must stay down until Deliver returns, since the handler looks at it while it processes
    // the key. It is released after a failed delivery too.
    SetKeyState(VK_SHIFT, shift);
    const bool delivered = Deliver(target, {Input(target, WM_KEYDOWN, key, 1)});
    SetKeyState(VK_SHIFT, false);
    return delivered;
}

bool CUiDriver::Type(HWND control, const std::string &text)
{
    if (!Focus(control))
        return false;
    // Asked again after Focus, because a control such as a combo box may pass the focus to an edit
    // inside it, and that edit must get the characters.
    const HWND focus = FocusOf(control);
    const HWND target = focus ? focus : control;
    std::vector<MSG> characters;
    // DecodeUtf8 itself moves `at` forward, so there is one WM_CHAR for each character and not for
    // each byte: a two-byte "é" makes one message.
    for (std::size_t at = 0; at < text.size();)
        characters.push_back(Input(target, WM_CHAR, DecodeUtf8(text, at), 1));
    return Deliver(target, characters);
}

bool CUiDriver::ReplaceText(HWND control, const std::string &text)
{
    if (!Focus(control))
        return false;
    const HWND focus = FocusOf(control);
    const HWND target = focus ? focus : control;
    // Selects the whole text, so that the first character typed replaces it. Type calls Focus
    // again, which leaves a control that already holds the focus alone.
    OnWindowThread(target, [target] { return SendMessage(target, EM_SETSEL, 0, -1); });
    // Typing nothing would leave the old text selected but present, so a backspace deletes the
    // selection.
    if (text.empty())
        return Deliver(target, {Input(target, WM_CHAR, VK_BACK, 1)});
    return Type(control, text);
}

// True means that the control was ready and the focus was requested, not that the focus ended up
// on it. The work runs on the control's thread because focus belongs to a thread.
bool CUiDriver::Focus(HWND control)
{
    if (!Ready(control))
        return false;
    OnWindowThread(control, [control] {
        // A control that holds the focus already (in itself or its edit) keeps it where it is.
        for (HWND focus = GetFocus(); focus; focus = GetParentWindow(focus))
            if (focus == control)
                return LRESULT(0);
        SetFocus(control);
        return LRESULT(0);
    });
    return true;
}

// The window only selects the thread; whichever window of that thread has the focus loses it.
bool CUiDriver::ClearFocus(HWND window)
{
    if (!IsWindow(window))
        return false;
    OnWindowThread(window, [] {
        SetFocus(nullptr);
        return LRESULT(0);
    });
    return true;
}

bool CUiDriver::PickComboEntry(HWND combo, int index)
{
    return Ready(combo) && Deliver(combo, {Input(combo, CB_QX_USERPICK, static_cast<WPARAM>(index), 0)});
}

bool CUiDriver::PickComboEntry(HWND combo, const std::string &text)
{
    // Starting at -1 searches from the first entry. A text that is not found gives CB_ERR, and
    // nothing is picked.
    const auto index = OnWindowThread(combo, [&] {
        return SendMessage(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    });
    return index != CB_ERR && PickComboEntry(combo, static_cast<int>(index));
}

// Sent and not posted, so the setting has reached the combo box before the test's next step.
void CUiDriver::FailComboMessage(HWND combo, UINT message, bool fail)
{
    OnWindowThread(combo, [=] { return SendMessage(combo, CB_QX_FAIL, message, fail ? TRUE : FALSE); });
}

bool CUiDriver::Hover(HWND control)
{
    if (!Ready(control))
        return false;
    const POINT centre = CentreOf(control);
    if (!Deliver(control, {Input(control, WM_MOUSEMOVE, 0, MAKELONG(static_cast<WORD>(centre.x), static_cast<WORD>(centre.y)))}))
        return false;
    // The posted move does not bring a WM_SETCURSOR with it, so one is sent: the low word 1 is
    // HTCLIENT, the high word the mouse message that caused it.
    OnWindowThread(control, [control] {
        return SendMessage(control, WM_SETCURSOR, reinterpret_cast<WPARAM>(control), MAKELONG(1, WM_MOUSEMOVE));
    });
    return true;
}

namespace {

// A double-click message stands for the second press, so it has the same release as a plain press.
// Any message outside this table makes at() throw.
UINT ReleaseOf(UINT button)
{
    static const std::map<UINT, UINT> kRelease{{WM_LBUTTONDOWN, WM_LBUTTONUP}, {WM_LBUTTONDBLCLK, WM_LBUTTONUP},
                                               {WM_RBUTTONDOWN, WM_RBUTTONUP}, {WM_RBUTTONDBLCLK, WM_RBUTTONUP},
                                               {WM_MBUTTONDOWN, WM_MBUTTONUP}, {WM_MBUTTONDBLCLK, WM_MBUTTONUP}};
    return kRelease.at(button);
}

LPARAM PointParam(POINT point) { return MAKELONG(static_cast<WORD>(point.x), static_cast<WORD>(point.y)); }

} // namespace

// `point` is in client coordinates of `window`, but the window found there gets the click, in its
// own coordinates. With the client origin at screen (100, 50), point (30, 10) is screen (130, 60);
// a child whose origin is (120, 55) receives (10, 5).
bool CUiDriver::ClickAt(HWND window, POINT point, UINT button)
{
    if (!Ready(window))
        return false;
    POINT screen = point;
    ClientToScreen(window, &screen);
    // A window that has captured the mouse gets the input wherever the pointer is, so it is asked
    // for before the hit test.
    HWND target = GetCapture();
    if (!target)
        target = WindowFromPoint(screen);
    if (!target)
        target = window;
    POINT local = screen;
    ScreenToClient(target, &local);
    const LPARAM at = PointParam(local);
    return Deliver(target, {Input(target, button, button == WM_RBUTTONDOWN ? 2 : 1, at), Input(target, ReleaseOf(button), 0, at)});
}

namespace {

POINT Centre(const RECT &rect) { return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// A rectangle of no width or height, or an inverted one, counts as empty; so does the zeroed RECT
// used below for "not found".
bool IsEmpty(const RECT &rect) { return rect.right <= rect.left || rect.bottom <= rect.top; }

} // namespace

// Returns copies, so callers can work out where to click without staying on the toolbar's thread.
std::vector<SToolbarButton> CUiDriver::ToolbarSnapshot(HWND toolbar)
{
    std::vector<SToolbarButton> buttons;
    OnWindowThread(toolbar, [&] {
        buttons = ToolbarButtons(toolbar);
        return LRESULT(0);
    });
    return buttons;
}

// The first button with this command decides; a hidden or missing one gives false. With a button
// at x 0 to 40 and its arrow at 28 to 40, a plain click lands at x 14 and a drop-down click at x
// 34.
bool CUiDriver::ClickToolbarPart(HWND toolbar, int id, bool dropDown)
{
    for (const SToolbarButton &button : ToolbarSnapshot(toolbar)) {
        if (button.command != id)
            continue;
        if (button.hidden)
            return false;
        // The whole button opens the menu if its style says so, or if it is a drop-down button
        // without an arrow area of its own.
        const bool whole = (button.style & BTNS_WHOLEDROPDOWN) || ((button.style & BTNS_DROPDOWN) && IsEmpty(button.arrow));
        // A button with neither an arrow nor a whole drop-down has nothing to open.
        if (dropDown && !whole && IsEmpty(button.arrow))
            return false;
        RECT part = button.rect;
        if (dropDown && !whole)
            part = button.arrow;
        else if (!IsEmpty(button.arrow))
            part.right = button.arrow.left;
        return ClickAt(toolbar, Centre(part));
    }
    return false;
}

bool CUiDriver::ClickToolbarButton(HWND toolbar, int id) { return ClickToolbarPart(toolbar, id, false); }

bool CUiDriver::ClickDropDown(HWND toolbar, int id) { return ClickToolbarPart(toolbar, id, true); }

// Moves the pointer onto the button, lets it rest and returns the tooltip's text; an empty string
// when the button is missing or hidden, or no tip comes up.
std::string CUiDriver::HoverToolbarButton(HWND toolbar, int id, bool narrow)
{
    RECT rect{};
    for (const SToolbarButton &button : ToolbarSnapshot(toolbar))
        if (button.command == id && !button.hidden) {
            rect = button.rect;
            break;
        }
    if (IsEmpty(rect) || !Ready(toolbar) || !Deliver(toolbar, {Input(toolbar, WM_MOUSEMOVE, 0, PointParam(Centre(rect)))}))
        return {};
    std::string shown;
    // Resting and reading share one task, so other work of the toolbar's thread cannot change the
    // tip in between.
    OnWindowThread(toolbar, [&] {
        if (SendMessage(toolbar, TB_QX_REST, narrow ? TRUE : FALSE, 0))
            shown = WindowTextOf(reinterpret_cast<HWND>(SendMessage(toolbar, TB_GETTOOLTIPS, 0, 0)));
        return LRESULT(0);
    });
    return shown;
}

void CUiDriver::ChooseMenuItem(UINT id) { m_menus.ChooseId(id); }

void CUiDriver::ChooseMenuItem(const std::string &text) { m_menus.ChooseText(text); }

void CUiDriver::DismissMenu() { m_menus.Dismiss(); }

std::vector<SShownMenu> CUiDriver::ShownMenus() const { return m_menus.Shown(); }

// Walks the window tree from the top. Each window handles the message before its children are
// listed, so children it creates or destroys in response are taken into account.
void CUiDriver::BroadcastSettingChange()
{
    std::function<void(HWND)> tell = [&](HWND parent) {
        for (HWND window : CWindowTable::Instance().Children(parent)) {
            SendMessage(window, WM_SETTINGCHANGE, 0, 0);
            tell(window);
        }
    };
    tell(nullptr);
}

namespace {

POINT CellCentre(HWND list, int row, int column)
{
    // The message takes its input in the rectangle it fills: the wanted part in `left` and the
    // column in `top`.
    RECT cell{LVIR_LABEL, column, 0, 0};
    // (-1, -1) marks a cell that the list does not know; the callers test x.
    if (!SendMessage(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell)))
        return POINT{-1, -1};
    return POINT{(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2};
}

} // namespace

bool CUiDriver::ClickCell(HWND list, int row, int column)
{
    POINT centre;
    OnWindowThread(list, [&] {
        centre = CellCentre(list, row, column);
        return LRESULT(0);
    });
    // A negative x also means a cell scrolled out to the left: one spanning -80 to -20 has its
    // centre at -50 and is not clicked.
    return centre.x >= 0 && ClickAt(list, centre);
}

bool CUiDriver::DoubleClickCell(HWND list, int row, int column)
{
    POINT centre;
    OnWindowThread(list, [&] {
        centre = CellCentre(list, row, column);
        return LRESULT(0);
    });
    // Gives the sequence of a real double click: press, release, double-click message, release.
    // The second half is sent only when the first was delivered.
    return centre.x >= 0 && ClickAt(list, centre) && ClickAt(list, centre, WM_LBUTTONDBLCLK);
}

bool CUiDriver::RightClickCell(HWND list, int row, int column)
{
    POINT centre;
    OnWindowThread(list, [&] {
        centre = CellCentre(list, row, column);
        return LRESULT(0);
    });
    return centre.x >= 0 && ClickAt(list, centre, WM_RBUTTONDOWN);
}

// Returns the text of a tooltip that comes up for the cell, or an empty string. If several come
// up, the last one visited supplies the text.
std::string CUiDriver::HoverCell(HWND list, int row, int column, bool narrow)
{
    POINT centre;
    OnWindowThread(list, [&] {
        centre = CellCentre(list, row, column);
        return LRESULT(0);
    });
    if (centre.x < 0 || !Ready(list) || !Deliver(list, {Input(list, WM_MOUSEMOVE, 0, PointParam(centre))}))
        return {};
    // The pointer rests: every tooltip of the list's thread shows what it has for that place.
    std::string shown;
    OnWindowThread(list, [&] {
        auto &table = CWindowTable::Instance();
        for (HWND window : table.WindowsOfThread(GetWindowThreadProcessId(list, nullptr))) {
            const auto record = table.Find(window);
            // Window class names do not depend on case, hence strcasecmp. A window without a
            // record is skipped.
            if (!record || strcasecmp(record->className.c_str(), "tooltips_class32") != 0)
                continue;
            if (SendMessage(window, TTM_QX_REST, narrow ? TRUE : FALSE, 0))
                shown = WindowTextOf(window);
        }
        return LRESULT(0);
    });
    return shown;
}

bool CUiDriver::CellPaint(HWND list, int row, int column, SCellPaint &paint)
{
    return OnWindowThread(list, [&] { return LRESULT(GetCellPaint(list, row, column, &paint)); }) != 0;
}

// Gathers the whole view in one task on the list's thread, so columns, rows and scroll position
// belong to the same moment.
CUiDriver::SListView CUiDriver::ListSnapshot(HWND list)
{
    SListView view;
    OnWindowThread(list, [&] {
        const auto header = reinterpret_cast<HWND>(SendMessage(list, LVM_GETHEADER, 0, 0));
        for (const SHeaderItem &column : HeaderItems(header))
            view.columns.push_back({column.text, column.width, column.format});
        view.header = !(GetWindowLongPtr(list, GWL_STYLE) & LVS_NOCOLUMNHEADER);
        view.topRow = static_cast<int>(SendMessage(list, LVM_GETTOPINDEX, 0, 0));
        const auto rows = static_cast<int>(SendMessage(list, LVM_GETITEMCOUNT, 0, 0));
        for (int row = 0; row < rows; ++row) {
            SListView::SRow shown;
            LVITEM item;
            item.mask = LVIF_PARAM | LVIF_STATE;
            item.iItem = row;
            // The list reports only the state bits named in the mask, so all of them are asked
            // for.
            item.stateMask = ~0u;
            SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&item));
            shown.data = item.lParam;
            shown.state = item.state;
            // A list without columns still has a text for each item, so at least column 0 is read.
            for (int column = 0; column < static_cast<int>(std::max<std::size_t>(1, view.columns.size())); ++column) {
                // Longer texts are cut to fit, with one byte kept for the terminator.
                char text[1024] = {};
                LVITEM cell;
                cell.mask = LVIF_TEXT | LVIF_IMAGE;
                cell.iItem = row;
                cell.iSubItem = column;
                cell.pszText = text;
                cell.cchTextMax = sizeof text;
                SendMessage(list, LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&cell));
                shown.cells.emplace_back(text);
                shown.images.push_back(cell.iImage);
            }
            view.rows.push_back(std::move(shown));
        }
        // `left` carries the wanted part in and the row's left edge out. Scrolled right by 30, row
        // 0 starts at -30 and scrollX becomes 30.
        RECT bounds{LVIR_BOUNDS, 0, 0, 0};
        if (rows > 0 && SendMessage(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&bounds)))
            view.scrollX = -bounds.left;
        return LRESULT(0);
    });
    return view;
}

namespace {

// The item at `path`, its collapsed ancestors expanded on the way; null when there is none.
HTREEITEM FindTreeItem(HWND tree, const std::vector<std::string> &path)
{
    HTREEITEM item = nullptr;
    HTREEITEM candidate = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (std::size_t level = 0; level < path.size(); ++level) {
        // Walks the siblings of this level up to the first exact match. Later siblings with the
        // same text are not tried if the rest of the path fails under this one.
        while (candidate) {
            char text[1024] = {};
            TVITEM query;
            query.mask = TVIF_TEXT;
            query.hItem = candidate;
            query.pszText = text;
            query.cchTextMax = sizeof text;
            SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&query));
            if (path[level] == text)
                break;
            candidate = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(candidate)));
        }
        if (!candidate)
            return nullptr;
        item = candidate;
        // The last item itself is not expanded. Expanding comes before asking for the child, so a
        // tree that fills a branch on expansion has its children by then.
        if (level + 1 < path.size()) {
            SendMessage(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
            candidate = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        }
    }
    return item;
}

} // namespace

// Finds the item and clicks the middle of its label as a user would; an unknown or empty path
// gives false.
bool CUiDriver::SelectTreeItem(HWND tree, const std::vector<std::string> &path)
{
    POINT centre{-1, -1};
    OnWindowThread(tree, [&] {
        const HTREEITEM item = FindTreeItem(tree, path);
        // As a user scrolls the tree to an item below (or above) the rows shown.
        SendMessage(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
        RECT label;
        // TVM_GETITEMRECT expects the item handle in the first bytes of the rectangle it fills.
        // TRUE in the next call limits the result to the label.
        std::memcpy(static_cast<void *>(&label), &item, sizeof item);
        if (item && SendMessage(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label)))
            centre = POINT{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
        return LRESULT(0);
    });
    return centre.x >= 0 && ClickAt(tree, centre);
}

// Lists the items depth first, each parent before its children: A with child B, followed by C,
// gives depths 0, 1, 0. Nothing is expanded for this; children of collapsed items are listed too,
// with the parent's expanded flag false.
std::vector<CUiDriver::STreeItem> CUiDriver::TreeSnapshot(HWND tree)
{
    std::vector<STreeItem> items;
    OnWindowThread(tree, [&] {
        std::function<void(HTREEITEM, int)> visit = [&](HTREEITEM item, int depth) {
            // Siblings are handled by this loop and children by recursion, so the recursion goes
            // only as deep as the tree.
            for (; item; item = reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
                char text[1024] = {};
                TVITEM query;
                query.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
                query.hItem = item;
                query.stateMask = TVIS_EXPANDED | TVIS_SELECTED;
                query.pszText = text;
                query.cchTextMax = sizeof text;
                SendMessage(tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&query));
                items.push_back({depth, text, query.lParam, query.iImage, query.iSelectedImage,
                                 (query.state & TVIS_EXPANDED) != 0, (query.state & TVIS_SELECTED) != 0});
                visit(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))), depth + 1);
            }
        };
        visit(reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
        return LRESULT(0);
    });
    return items;
}

// True means that the window has dealt with WM_CLOSE or is gone; a window may handle the message
// and stay open.
bool CUiDriver::Close(HWND window) { return IsWindow(window) && Deliver(window, {Input(window, WM_CLOSE, 0, 0)}); }

// With no messages of its own, Deliver posts only its marker task and returns once the thread has
// reached it.
bool CUiDriver::WaitForPosted(HWND window) { return IsWindow(window) && Deliver(window, {}); }

std::string CUiDriver::Text(HWND window)
{
    std::string text;
    OnWindowThread(window, [&] {
        // A handle without a CWnd gives an empty text.
        text = CWnd::FromHandle(window) ? CWnd::FromHandle(window)->GetWindowText() : "";
        return LRESULT(0);
    });
    return text;
}

std::string CUiDriver::ShownText(HWND edit)
{
    std::string text;
    OnWindowThread(edit, [&] {
        text = EditShownText(edit);
        return LRESULT(0);
    });
    return text;
}

bool CUiDriver::Visible(HWND window) { return IsWindowVisible(window) != FALSE; }

bool CUiDriver::Enabled(HWND window) { return IsWindow(window) && AcceptsInput(window) && IsWindowEnabled(window); }

// The result may be any window of that thread, not only `window` or a child of it, and is null
// when none has the focus.
HWND CUiDriver::FocusOf(HWND window) { return GetThreadFocus(GetWindowThreadProcessId(window, nullptr)); }

int CUiDriver::Check(HWND button)
{
    return static_cast<int>(OnWindowThread(button, [button] { return SendMessage(button, BM_GETCHECK, 0, 0); }));
}

std::vector<std::string> CUiDriver::ComboEntries(HWND combo)
{
    std::vector<std::string> entries;
    OnWindowThread(combo, [&] {
        const auto count = SendMessage(combo, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            // One byte more than the length, for the terminator that the combo box writes; the
            // resize removes it again. "Home" needs 5 bytes and ends as 4.
            std::string text(static_cast<std::size_t>(SendMessage(combo, CB_GETLBTEXTLEN, i, 0)) + 1, '\0');
            text.resize(static_cast<std::size_t>(SendMessage(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()))));
            entries.push_back(text);
        }
        return LRESULT(0);
    });
    return entries;
}

// CB_ERR (-1) when nothing is selected.
int CUiDriver::ComboSelection(HWND combo)
{
    return static_cast<int>(OnWindowThread(combo, [combo] { return SendMessage(combo, CB_GETCURSEL, 0, 0); }));
}

// In screen coordinates, unlike the points that ClickAt takes.
RECT CUiDriver::Rect(HWND window)
{
    RECT rect;
    GetWindowRect(window, &rect);
    return rect;
}

bool CUiDriver::Topmost(HWND window) { return (GetWindowLongPtr(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }

HWND CUiDriver::Foreground() { return GetForegroundWindow(); }

HICON CUiDriver::WindowIcon(HWND window, bool big)
{
    return reinterpret_cast<HICON>(
        OnWindowThread(window, [=] { return SendMessage(window, WM_GETICON, big ? ICON_BIG : ICON_SMALL, 0); }));
}

HICON CUiDriver::StaticIcon(HWND control)
{
    return reinterpret_cast<HICON>(OnWindowThread(control, [control] { return SendMessage(control, STM_GETICON, 0, 0); }));
}

bool CUiDriver::LastPaint(HWND window, SPaintRecord &paint) { return GetLastPaint(window, &paint) != FALSE; }

HCURSOR CUiDriver::Cursor(HWND window) { return GetThreadCursor(GetWindowThreadProcessId(window, nullptr)); }

// Puts RecordingProc in front of the window's own procedure; what arrived before this call is not
// recorded.
void CUiDriver::RecordNotifications(HWND parent)
{
    OnWindowThread(parent, [parent] {
        // Held across the swap, so RecordingProc cannot look for the previous procedure before it
        // is stored.
        std::lock_guard lock(Recorders().lock);
        SRecorded &recorded = Recorders().windows[parent];
        recorded.previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingProc)));
        return LRESULT(0);
    });
}

// Returns a copy, as the window's thread may be adding to the list. Reading does not clear it, so
// a later call returns the earlier entries again.
std::vector<std::pair<int, UINT>> CUiDriver::Notifications(HWND parent)
{
    std::lock_guard lock(Recorders().lock);
    return Recorders().windows[parent].notifications;
}
