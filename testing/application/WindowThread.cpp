/*
 * Creates a window on a thread of its own and pumps its messages until the window is destroyed.
 * The constructor waits for the creation attempt, so m_window is written before the creating
 * thread goes on to read it. WindowProc then counts and passes on messages, while Run carries work
 * over to that thread. On destruction WM_CLOSE leads to WM_DESTROY, whose quit message ends the
 * loop and with it the thread.
 */
#include "testing/application/WindowThread.h"

#include "platform/ui/MessageLoop.h"
#include "platform/ui/Window.h"

namespace testing_application {

namespace {

constexpr const char *kClassName = "ApplicationTestWindow";

} // namespace

LRESULT CWindowThread::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE carries the pointer given to CreateWindowEx. Storing it lets this message and
    // later ones find their object; until then the lookup gives null and only the default handling
    // runs.
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCT *>(lParam);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *self = reinterpret_cast<CWindowThread *>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (self != nullptr) {
        {
            // The lock is released before the handler is called, so a handler may call Received
            // without blocking itself.
            std::lock_guard lock(self->m_lock);
            ++self->m_received[message];
        }
        if (self->m_handler)
            self->m_handler(message, wParam, lParam);
    }
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

CWindowThread::CWindowThread(Handler handler) : m_handler(std::move(handler))
{
    // The class name is shared by every CWindowThread in the process, so it is registered once.
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = &CWindowThread::WindowProc;
        windowClass.lpszClassName = kClassName;
        RegisterClass(&windowClass);
    });
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_thread = StartThread(
        [this, ready] {
            m_window = CreateWindowEx(0, kClassName, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, this);
            SetEvent(ready);
            RunMessageLoop();
        },
        &m_threadId);
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
}

CWindowThread::~CWindowThread()
{
    PostMessage(m_window, WM_CLOSE, 0, 0);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
}

void CWindowThread::Run(std::function<void()> task)
{
    // Capturing the task by reference relies on RunOnWindowThread returning only after the task
    // has run.
    RunOnWindowThread(m_window, [&task]() -> LRESULT {
        task();
        return 0;
    });
}

int CWindowThread::Received(UINT message)
{
    std::lock_guard lock(m_lock);
    // The lookup inserts a zero for a message not yet seen, so even this read changes the map and
    // needs the lock.
    return m_received[message];
}

} // namespace testing_application
