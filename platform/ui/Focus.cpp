/*
 * Keeps the input state of the process: one focus window per thread, and a single foreground
 * window, mouse capture and set of pressed keys. All of it lives in one SInputState behind one
 * mutex. Functions that send messages or walk up the window tree do so without holding that mutex.
 */
#include "platform/ui/Focus.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Window.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

namespace {

struct SInputState {
    std::mutex lock;
    std::map<DWORD, HWND> focus; // by thread
    HWND foreground = nullptr;
    HWND capture = nullptr;
    std::set<int> keysDown;
};

SInputState &State()
{
    static auto *state = new SInputState;
    return *state;
}

} // namespace

HWND SetFocus(HWND hwnd)
{
    const DWORD thread = GetCurrentThreadId();
    // A null window passes this check and takes the focus away from the thread's current window.
    if (hwnd && GetWindowThreadProcessId(hwnd, nullptr) != thread)
        return nullptr;
    HWND previous;
    {
        // The new focus is stored and the lock released before any message goes out. Handlers may
        // therefore call GetFocus, which takes the same non-recursive mutex, and they see the new
        // window even during WM_KILLFOCUS.
        std::lock_guard lock(State().lock);
        previous = std::exchange(State().focus[thread], hwnd);
    }
    if (previous == hwnd)
        return previous;
    if (previous)
        SendMessage(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd)
        SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus() { return GetThreadFocus(GetCurrentThreadId()); }

HWND GetThreadFocus(DWORD threadId)
{
    std::lock_guard lock(State().lock);
    auto it = State().focus.find(threadId);
    return it == State().focus.end() ? nullptr : it->second;
}

void ForgetFocus(HWND hwnd)
{
    std::lock_guard lock(State().lock);
    // Every thread's entry is checked, not just the caller's, so no entry keeps the handle of a
    // window that is gone.
    for (auto &[thread, focus] : State().focus)
        if (focus == hwnd)
            focus = nullptr;
    if (State().capture == hwnd)
        State().capture = nullptr;
    if (State().foreground == hwnd)
        State().foreground = nullptr;
}

HWND GetAncestorTopLevel(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return nullptr;
    // Ends at the window without a parent, which is `hwnd` itself if it has none.
    while (HWND parent = GetParentWindow(hwnd))
        hwnd = parent;
    return hwnd;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    // A child window stands for its top-level window, and that is what GetForegroundWindow then
    // returns.
    const HWND top = GetAncestorTopLevel(hwnd);
    if (!top)
        return FALSE;
    std::lock_guard lock(State().lock);
    State().foreground = top;
    return TRUE;
}

HWND GetForegroundWindow()
{
    std::lock_guard lock(State().lock);
    return State().foreground;
}

HWND SetCapture(HWND hwnd)
{
    std::lock_guard lock(State().lock);
    return std::exchange(State().capture, hwnd);
}

BOOL ReleaseCapture()
{
    std::lock_guard lock(State().lock);
    State().capture = nullptr;
    return TRUE;
}

HWND GetCapture()
{
    std::lock_guard lock(State().lock);
    return State().capture;
}

short GetKeyState(int key)
{
    std::lock_guard lock(State().lock);
    // Only the down bit is reported, not a toggle state. The short is negative while the key is
    // down, so callers test it with & 0x8000.
    return State().keysDown.count(key) ? static_cast<short>(0x8000) : 0;
}

void SetKeyState(int key, bool down)
{
    std::lock_guard lock(State().lock);
    if (down)
        State().keysDown.insert(key);
    else
        State().keysDown.erase(key);
}
