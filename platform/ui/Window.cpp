/*
 * Keeps windows as records in one shared table and implements the window functions on top of it.
 * CreateWindowEx fills a record, adds it to the table and then lets the window's procedure accept
 * or refuse it; DestroyWindow runs the reverse path and takes the record out last. In between,
 * most getters and setters go through WithRecord, which holds the table's lock just while it
 * touches the record. Messages are sent after that lock is released, because a handler may call
 * back into these same functions.
 */
#include "platform/ui/Window.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Paint.h"
#include "platform/ui/ThreadMessageQueue.h"
#include "platform/ui/WindowTable.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

CWindowTable &Table() { return CWindowTable::Instance(); }

// Runs `access` on the window's record under the table's lock; `fallback` when there is no window.
template <class Result, class Access> Result WithRecord(HWND hwnd, Result fallback, Access access)
{
    // Result is deduced from `fallback`, which is why callers write HWND(nullptr) or LRESULT(0)
    // instead of a bare nullptr or 0.
    auto record = Table().Find(hwnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return fallback;
    }
    std::lock_guard lock(Table().Lock());
    // The lock is held during this call, so `access` should just read or change the record.
    // Sending a message from it would run a window procedure under the table's lock.
    return access(*record);
}

// Sets or clears `flag` in the style; returns whether it was set before. A change is announced
// to the window with `message` (wParam: TRUE when `announceSet` matches the new state).
BOOL ChangeStyleFlag(HWND hwnd, DWORD flag, bool set, UINT message, bool announceSet)
{
    // FALSE from WithRecord can mean a clear flag or no window at all; `known` tells them apart,
    // so nothing is sent to a missing window.
    bool known = false;
    const BOOL before = WithRecord(hwnd, FALSE, [&](SWindowRecord &record) {
        known = true;
        const BOOL wasSet = (record.style & flag) ? TRUE : FALSE;
        record.style = set ? (record.style | flag) : (record.style & ~flag);
        return wasSet;
    });
    // Sends only on a real change. Enabling a disabled window, for example: `set` is false,
    // `before` is TRUE, and `announceSet` is false as well, so WM_ENABLE carries TRUE.
    if (known && (before != FALSE) != set)
        SendMessage(hwnd, message, set == announceSet ? TRUE : FALSE, 0);
    return before;
}

// FALSE also for a missing window; a caller that must tell the two apart checks IsWindow as well.
BOOL HasStyleFlag(HWND hwnd, DWORD flag)
{
    return WithRecord(hwnd, FALSE,
                      [flag](SWindowRecord &record) { return (record.style & flag) ? TRUE : FALSE; });
}

} // namespace

ATOM RegisterClass(const WNDCLASS *windowClass)
{
    // Only the class name and the procedure are needed and kept; the other WNDCLASS fields have no
    // effect on the registration.
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!Table().RegisterClassProc(windowClass->lpszClassName, windowClass->lpfnWndProc)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Atoms count up from 0xC000 across all threads. Unregistering doesn't give one back, so a
    // class registered again gets a new atom.
    static std::atomic<ATOM> nextAtom{0xC000};
    return nextAtom++;
}

BOOL UnregisterClass(LPCSTR className, HINSTANCE)
{
    return className && Table().UnregisterClassProc(className) ? TRUE : FALSE;
}

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    // Comes before the class lookup, so that control classes can be found even by the first window
    // created.
    RegisterControlClasses();
    const WNDPROC proc = className ? Table().ClassProc(className) : nullptr;
    if (!proc) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    // HWND_MESSAGE is a marker, not a window, and would fail the IsWindow check below. Such a
    // window is created without parent or owner.
    if (parent == HWND_MESSAGE)
        parent = nullptr;
    else if (parent && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto record = std::make_shared<SWindowRecord>();
    record->threadId = GetCurrentThreadId();
    // Ties the window to the calling thread: DestroyWindow later compares threadId and uses this
    // queue.
    record->queue = CThreadMessageQueue::Current();
    record->proc = proc;
    record->className = className;
    record->text = windowName ? windowName : "";
    record->style = style;
    record->exStyle = exStyle;
    const bool child = (style & WS_CHILD) != 0;
    // The one `parent` argument fills one of two fields: parent with WS_CHILD, otherwise owner. At
    // most one is ever set, and GetParent relies on that.
    record->parent = child ? parent : nullptr;
    record->owner = child ? nullptr : parent;
    // For a child the menu argument is really a number cast to a handle. A top-level window gets
    // id 0, and its menu is just passed on in the CREATESTRUCT.
    record->id = (style & WS_CHILD) ? reinterpret_cast<LONG_PTR>(menu) : 0;
    record->instance = instance;
    record->rect = RECT{x, y, x + width, y + height};
    // A child goes below its older siblings (template order is z-order); a top-level window on top.
    record->zOrder = (style & WS_CHILD) ? -Table().NextZOrder() : Table().NextZOrder();
    // The window must be in the table before WM_NCCREATE, since the handler may already use the
    // handle, for example to store its user data.
    const HWND hwnd = Table().Add(record);

    // Lives on this stack frame and points to the caller's strings, so a procedure must copy
    // whatever it wants to keep after the two creation messages.
    CREATESTRUCT create;
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.cx = width;
    create.cy = height;
    create.x = x;
    create.y = y;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    const LPARAM createParam = reinterpret_cast<LPARAM>(&create);
    // A refusal here removes the record directly: the window gets neither WM_DESTROY nor
    // WM_NCDESTROY.
    if (!CallWindowProcedure(hwnd, WM_NCCREATE, 0, createParam)) {
        record->queue->ForgetWindow(hwnd);
        Table().Remove(hwnd);
        return nullptr;
    }
    // By now WM_NCCREATE has succeeded, so the full destruction runs and the procedure can release
    // in WM_NCDESTROY what it set up there.
    if (CallWindowProcedure(hwnd, WM_CREATE, 0, createParam) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (style & WS_VISIBLE)
        InvalidateRect(hwnd, nullptr, TRUE);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd)
{
    auto record = Table().Find(hwnd);
    if (!record) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (record->threadId != GetCurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        // Check and set happen under one lock. Without the flag, a WM_DESTROY handler calling
        // DestroyWindow would recurse without end.
        std::lock_guard lock(Table().Lock());
        if (record->destroying)
            return TRUE; // a handler of the destruction destroys it again
        record->destroying = true;
        record->style &= ~WS_VISIBLE;
    }
    // Sent while the children still exist, so the handler can still read values from its controls.
    CallWindowProcedure(hwnd, WM_DESTROY, 0, 0);
    for (HWND child : Table().Children(hwnd))
        DestroyWindow(child);
    // The queue and the focus let go of the window before its final message.
    record->queue->ForgetWindow(hwnd);
    ForgetFocus(hwnd);
    // The record is still in the table here, so the procedure can fetch its user data one last
    // time and free what it points to.
    CallWindowProcedure(hwnd, WM_NCDESTROY, 0, 0);
    Table().Remove(hwnd);
    // Runs after the removal, so the hook can use the handle only as a key; IsWindow is already
    // false for it.
    NotifyWindowGone(hwnd);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return hwnd && Table().Find(hwnd) ? TRUE : FALSE; }

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    // The message climbs one parent at a time as long as each procedure passes it on to this
    // default, and ends with FALSE at a window without a parent.
    case WM_SETCURSOR:
        // A child's parent chooses first (a dialog sets the cursor over its links).
        if (const HWND parent = GetParentWindow(hwnd))
            return SendMessage(parent, WM_SETCURSOR, wParam, lParam);
        return FALSE;
    case WM_SETTEXT:
        return WithRecord(hwnd, LRESULT(FALSE), [&](SWindowRecord &record) {
            // A null lParam clears the text.
            record.text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
            return LRESULT(TRUE);
        });
    case WM_GETTEXTLENGTH:
        return WithRecord(hwnd, LRESULT(0),
                          [](SWindowRecord &record) { return LRESULT(record.text.size()); });
    case WM_GETTEXT:
        return WithRecord(hwnd, LRESULT(0), [&](SWindowRecord &record) {
            auto *buffer = reinterpret_cast<char *>(lParam);
            // The zero check also keeps wParam - 1 below from wrapping round to a huge count.
            if (!buffer || wParam == 0)
                return LRESULT(0);
            // wParam counts the terminating zero. With the text "Settings" (8 bytes) and wParam 5,
            // min(8, 4) = 4, so "Sett" and a zero are written and 4 is returned.
            const std::size_t count = std::min<std::size_t>(record.text.size(), wParam - 1);
            std::memcpy(buffer, record.text.data(), count);
            buffer[count] = '\0';
            return LRESULT(count);
        });
    default: {
        LRESULT result = 0;
        DefDrawingProc(hwnd, message, wParam, lParam, result);
        return result;
    }
    }
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Typically called with the procedure that SetWindowLongPtr returned, to pass a message on to
    // it.
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

DWORD GetWindowThreadProcessId(HWND hwnd, DWORD *processId)
{
    auto record = Table().Find(hwnd);
    if (!record)
        return 0;
    // For a missing window the function has already returned, leaving *processId unwritten.
    if (processId)
        *processId = GetCurrentProcessId();
    return record->threadId;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index)
{
    // 0 is returned for a missing window and an unknown index, but can also be a genuine value;
    // only the last error tells them apart.
    return WithRecord(hwnd, LONG_PTR(0), [index](SWindowRecord &record) -> LONG_PTR {
        switch (index) {
        case GWLP_WNDPROC:
            return reinterpret_cast<LONG_PTR>(record.proc);
        case GWLP_HINSTANCE:
            return reinterpret_cast<LONG_PTR>(record.instance);
        case GWLP_ID:
            return record.id;
        case GWL_STYLE:
            return static_cast<LONG_PTR>(record.style);
        case GWL_EXSTYLE:
            return static_cast<LONG_PTR>(record.exStyle);
        case GWLP_USERDATA:
            return record.userData;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    });
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value)
{
    return WithRecord(hwnd, LONG_PTR(0), [index, value](SWindowRecord &record) -> LONG_PTR {
        // Casts the value to the field's own type, so one helper serves the style fields as well
        // as the id and user data. Changing a style this way sends no message, unlike ShowWindow
        // and EnableWindow.
        auto swap = [value](auto &field) {
            const auto before = field;
            field = static_cast<std::remove_reference_t<decltype(field)>>(value);
            return static_cast<LONG_PTR>(before);
        };
        switch (index) {
        case GWLP_WNDPROC: {
            // Function pointers need reinterpret_cast, which `swap` doesn't do, so this case is
            // written out.
            const WNDPROC before = record.proc;
            record.proc = reinterpret_cast<WNDPROC>(value);
            return reinterpret_cast<LONG_PTR>(before);
        }
        case GWLP_ID:
            return swap(record.id);
        case GWL_STYLE:
            return swap(record.style);
        case GWL_EXSTYLE:
            return swap(record.exStyle);
        case GWLP_USERDATA:
            return swap(record.userData);
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    });
}

BOOL ShowWindow(HWND hwnd, int command)
{
    const bool show = command != SW_HIDE;
    if (show) {
        const bool minimize = command == SW_MINIMIZE || command == SW_SHOWMINIMIZED;
        // Done before the visibility change, so a WM_SHOWWINDOW handler already sees the new
        // minimized state. SW_HIDE leaves WS_MINIMIZE as it was.
        WithRecord(hwnd, FALSE, [minimize](SWindowRecord &record) {
            record.style = minimize ? (record.style | WS_MINIMIZE) : (record.style & ~WS_MINIMIZE);
            return TRUE;
        });
    }
    const BOOL wasVisible = ChangeStyleFlag(hwnd, WS_VISIBLE, show, WM_SHOWWINDOW, true);
    // Only a window that was hidden needs a fresh paint.
    if (show && !wasVisible)
        InvalidateRect(hwnd, nullptr, TRUE);
    return wasVisible;
}

BOOL IsWindowVisible(HWND hwnd) { return CWindowTable::Instance().IsShown(hwnd) ? TRUE : FALSE; }

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    // WS_DISABLED is the opposite of `enable`, hence the negation and the false for `announceSet`.
    // The returned old flag therefore means "was disabled".
    return ChangeStyleFlag(hwnd, WS_DISABLED, !enable, WM_ENABLE, false);
}

// IsWindow is needed because HasStyleFlag gives FALSE for a missing window, which would otherwise
// count as enabled.
BOOL IsWindowEnabled(HWND hwnd) { return IsWindow(hwnd) && !HasStyleFlag(hwnd, WS_DISABLED) ? TRUE : FALSE; }

BOOL SetWindowText(HWND hwnd, LPCSTR text)
{
    if (!IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Goes through the procedure instead of writing the record, so a window can handle WM_SETTEXT
    // itself.
    return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // Leaves a valid empty string even when no procedure writes to the buffer.
    buffer[0] = '\0';
    return static_cast<int>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLength(HWND hwnd) { return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0)); }

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL)
{
    return WithRecord(hwnd, FALSE, [&](SWindowRecord &record) {
        // Stored as edges: x 10 and width 100 give right 110. Children need no update, since their
        // rectangles are relative to this one.
        record.rect = RECT{x, y, x + width, y + height};
        return TRUE;
    });
}

BOOL GetWindowRect(HWND hwnd, RECT *rect)
{
    if (!rect || !WithRecord(hwnd, FALSE, [rect](SWindowRecord &record) {
            *rect = record.rect;
            return TRUE;
        }))
        return FALSE;
    // A child's rectangle is kept in its parent's client coordinates; windows have no frame, so
    // each parent's client area starts at its window rectangle.
    for (HWND parent = GetParentWindow(hwnd); parent; parent = GetParentWindow(parent)) {
        RECT parentRect;
        WithRecord(parent, FALSE, [&](SWindowRecord &record) {
            parentRect = record.rect;
            return TRUE;
        });
        // Both horizontal edges move by the parent's left and both vertical ones by its top, so
        // the size stays the same. A child at (10, 20) in a parent at (100, 50) ends up at (110,
        // 70).
        rect->left += parentRect.left;
        rect->right += parentRect.left;
        rect->top += parentRect.top;
        rect->bottom += parentRect.top;
    }
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT *rect)
{
    if (!rect)
        return FALSE;
    return WithRecord(hwnd, FALSE, [rect](SWindowRecord &record) {
        *rect = RECT{0, 0, record.rect.right - record.rect.left, record.rect.bottom - record.rect.top};
        return TRUE;
    });
}

HWND GetParent(HWND hwnd)
{
    return WithRecord(hwnd, HWND(nullptr),
                      [](SWindowRecord &record) { return record.parent ? record.parent : record.owner; });
}

HWND GetParentWindow(HWND hwnd)
{
    // Owners are left out on purpose: GetWindowRect adds up positions along this chain, and an
    // owner's position doesn't shift the windows it owns.
    return WithRecord(hwnd, HWND(nullptr), [](SWindowRecord &record) { return record.parent; });
}

HWND SetParent(HWND hwnd, HWND parent)
{
    // Also refuses a null parent, so this function can't turn a child into a top-level window.
    if (!IsWindow(parent))
        return nullptr;
    // Walks up from the new parent. Meeting `hwnd` would mean a cycle, and loops that follow
    // parents, such as the one in GetWindowRect, would never end.
    for (HWND above = parent; above; above = GetParentWindow(above))
        if (above == hwnd)
            return nullptr;
    // Negated as for a new child in CreateWindowEx. It is taken before WithRecord locks the table.
    const LONGLONG zOrder = -Table().NextZOrder();
    return WithRecord(hwnd, HWND(nullptr), [&](SWindowRecord &record) {
        // A window created without WS_CHILD stops here, as does a child that was created with no
        // parent.
        if (!record.parent)
            return HWND(nullptr);
        record.zOrder = zOrder;
        return std::exchange(record.parent, parent);
    });
}

namespace {
// Atomic because windows may be destroyed on several threads while the hook is being set.
std::atomic<WindowGoneHook> g_windowGone{nullptr};
}

void SetWindowGoneHook(WindowGoneHook hook) { g_windowGone = hook; }

void NotifyWindowGone(HWND hwnd)
{
    // Loaded once into a local, so a hook cleared by another thread can't become null between the
    // test and the call.
    if (const WindowGoneHook hook = g_windowGone)
        hook(hwnd);
}

HWND GetDlgItem(HWND parent, int id)
{
    // Searches direct children only; with duplicate ids, the first in the table's child order
    // wins.
    for (HWND child : Table().Children(parent))
        if (GetWindowLongPtr(child, GWLP_ID) == id)
            return child;
    return nullptr;
}

// 0 for a missing window and for a top-level one.
int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtr(hwnd, GWLP_ID)); }
