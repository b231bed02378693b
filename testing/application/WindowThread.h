#pragma once
// A user-interface thread for tests of the application controller: a thread that owns one window
// and runs its message loop. The window counts the messages it receives and calls a test's
// handler for each; a test runs code on the thread (RunOnWindowThread) and may make the window
// the process's main window.

#include "platform/ui/Messages.h"
#include "platform/sync/Waitable.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace testing_application {

class CWindowThread {
public:
    // Called on the window's thread for each message before the default handling.
    using Handler = std::function<void(UINT message, WPARAM wParam, LPARAM lParam)>;

    explicit CWindowThread(Handler handler = nullptr);
    // Closes the window and waits for the thread.
    ~CWindowThread();
    CWindowThread(const CWindowThread &) = delete;
    CWindowThread &operator=(const CWindowThread &) = delete;

    HWND Window() const { return m_window; }
    DWORD ThreadId() const { return m_threadId; }
    // Runs `task` on the window's thread and waits for it.
    void Run(std::function<void()> task);
    // How many times the window received `message`.
    int Received(UINT message);

private:
    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    Handler m_handler;
    HWND m_window = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    std::mutex m_lock;
    std::map<UINT, int> m_received; // guarded by m_lock
};

} // namespace testing_application
