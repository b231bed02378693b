#pragma once
// Test helpers: windows whose messages go to a lambda, and a thread that owns such a window and
// runs its message loop.

#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Window.h"

#include <functional>
#include <optional>

namespace ui_testing {

// Returns the result for a message it handles, nullopt to leave it to DefWindowProc.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// Polls `condition` (on the calling thread, without serving its messages) until it holds; false
// when `milliseconds` (scaled for this run, testing/support/Deadline.h) passed first. Orders two
// threads by what one really did, not by a pause.
bool Eventually(const std::function<bool()> &condition, DWORD milliseconds = 10000);

// Registers the window class `name` unless it is registered already.
void EnsureWindowClass(const char *name, WNDPROC proc = &DefWindowProc);

// A window of the calling thread whose messages go to `handler` (kept alive by the caller).
HWND CreateHandlerWindow(Handler *handler, HWND parent = nullptr, int id = 0);

// A thread that creates a handler window and runs its loop until the object is destroyed.
class CLoopThread {
public:
    explicit CLoopThread(Handler handler);
    ~CLoopThread();
    CLoopThread(const CLoopThread &) = delete;
    CLoopThread &operator=(const CLoopThread &) = delete;

    HWND Window() const { return m_window; }
    DWORD ThreadId() const { return m_threadId; }

private:
    Handler m_handler;
    HWND m_window = nullptr;
    DWORD m_threadId = 0;
    HANDLE m_thread = nullptr;
};

} // namespace ui_testing
