/*
 * Routes window messages to a std::function and runs such a window on a thread of its own. The
 * handler's address travels through the creation parameter into the window's user data, where the
 * window procedure finds it for each message. CLoopThread wraps the caller's handler so that the
 * window's destruction also ends the message loop.
 */
#include "LoopThread.h"
#include "testing/support/Deadline.h"

namespace ui_testing {

namespace {

LRESULT HandlerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *create = reinterpret_cast<CREATESTRUCT *>(lParam);
        SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *handler = reinterpret_cast<Handler *>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    // Messages that arrive before WM_NCCREATE find no handler, and an empty function is allowed;
    // both fall through to DefWindowProc.
    if (handler && *handler)
        if (auto result = (*handler)(hwnd, message, wParam, lParam))
            return *result;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

} // namespace

bool Eventually(const std::function<bool()> &condition, DWORD milliseconds)
{
    return testing_support::Eventually(condition, std::chrono::milliseconds(milliseconds));
}

void EnsureWindowClass(const char *name, WNDPROC proc)
{
    WNDCLASS windowClass;
    windowClass.lpfnWndProc = proc;
    windowClass.lpszClassName = name;
    // Keeps an expected registration failure from disturbing the caller's last error.
    const DWORD error = GetLastError();
    RegisterClass(&windowClass); // fails, changing nothing, when the name is taken
    SetLastError(error);
}

HWND CreateHandlerWindow(Handler *handler, HWND parent, int id)
{
    EnsureWindowClass("TestHandlerWindow", &HandlerWindowProc);
    const DWORD style = parent ? WS_CHILD : 0;
    return CreateWindowEx(0, "TestHandlerWindow", "", style, 0, 0, 10, 10, parent,
                          reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)), nullptr, handler);
}

CLoopThread::CLoopThread(Handler handler)
{
    m_handler = [inner = std::move(handler)](HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) -> std::optional<LRESULT> {
        if (message == WM_DESTROY)
            PostQuitMessage(0);
        return inner ? inner(hwnd, message, wParam, lParam) : std::nullopt;
    };
    HANDLE ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_thread = StartThread(
        [this, ready] {
            m_window = CreateHandlerWindow(&m_handler);
            SetEvent(ready);
            RunMessageLoop();
        },
        &m_threadId);
    // Makes m_window valid before the constructor returns.
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
}

CLoopThread::~CLoopThread()
{
    // By default WM_CLOSE destroys the window, whose WM_DESTROY then posts the quit message. A
    // handler that swallowed WM_CLOSE would leave the wait below hanging.
    PostMessage(m_window, WM_CLOSE, 0, 0);
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
}

} // namespace ui_testing
