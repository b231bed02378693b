/*
 * Runs a thread with a message loop and lets other threads hand it steps: Run posts a step as a
 * thread task and blocks until it has ended. Body's loop and the nested loop of ServeUntil share
 * Dispatch, so the ticker and window messages are served alike in both. The ticker's fields have
 * no lock, which is why SetTicker must be called on the thread.
 */
#include "hosts/firefox/ExtensionThread.h"

#include "platform/com/CoApi.h"
#include "platform/ui/MessageLoop.h"

#include <exception>
#include <stdexcept>

namespace firefox_host {

CExtensionThread::CExtensionThread()
{
    HANDLE started = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    m_thread = StartThread([this, started] { Body(started); }, &m_threadId);
    // Its queue must exist before anything is posted to it.
    const HANDLE waits[] = {started, m_thread};
    // Waiting on the thread as well keeps the constructor from hanging if the thread ends before
    // it sets the event.
    WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    CloseHandle(started);
}

CExtensionThread::~CExtensionThread()
{
    // PostQuitMessage acts on the calling thread, so it has to run as a task over there.
    PostThreadTask(m_threadId, [] { PostQuitMessage(0); });
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
}

void CExtensionThread::Body(HANDLE started)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    MSG message;
    PeekMessage(&message, nullptr, 0, 0, PM_NOREMOVE); // makes the queue
    SetEvent(started);
    while (GetMessage(&message, nullptr, 0, 0) > 0)
        Dispatch(message);
    // Releases the tick function and what it captured while the apartment still exists.
    SetTicker(0, {});
    CoUninitialize();
}

void CExtensionThread::Dispatch(const MSG &message)
{
    if (!message.hwnd && message.message == WM_TIMER && message.wParam == m_ticker && m_ticker) {
        m_tick();
        return;
    }
    MSG copy = message;
    if (PreTranslate(&copy))
        return;
    TranslateMessage(&copy);
    DispatchMessage(&copy);
}

void CExtensionThread::Run(const std::function<void()> &step)
{
    // Posting to itself and then waiting would block the very loop that has to run the step.
    if (IsCurrent()) {
        step();
        return;
    }
    std::exception_ptr failure;
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    const bool posted = PostThreadTask(m_threadId, [&step, &failure, done] {
        try {
            step();
        } catch (...) {
            failure = std::current_exception();
        }
        SetEvent(done);
    });
    if (posted) {
        const HANDLE waits[] = {done, m_thread};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    }
    // The event decides, not the wait's result, because the step may have finished just before the
    // thread ended.
    const bool ran = WaitForSingleObject(done, 0) == WAIT_OBJECT_0;
    CloseHandle(done);
    if (!ran)
        throw std::runtime_error("the extension thread has ended");
    if (failure)
        std::rethrow_exception(failure);
}

bool CExtensionThread::ServeUntil(const std::function<bool()> &done, DWORD milliseconds)
{
    // A timer of its own ends the wait when the time is up, unless `done` holds first.
    const UINT_PTR alarm = milliseconds > 0 ? SetTimer(nullptr, 0, milliseconds, nullptr) : 0;
    bool timeUp = alarm == 0;
    MSG message;
    while (!timeUp && !done()) {
        if (GetMessage(&message, nullptr, 0, 0) <= 0) {
            // This loop has consumed the quit message, so without a new one the outer loop would
            // never end.
            PostQuitMessage(static_cast<int>(message.wParam)); // for the loop this one runs in
            break;
        }
        if (message.message == WM_TIMER && !message.hwnd && message.wParam == alarm)
            timeUp = true;
        else
            Dispatch(message);
    }
    if (alarm)
        KillTimer(nullptr, alarm);
    return done();
}

void CExtensionThread::SetTicker(DWORD milliseconds, std::function<void()> tick)
{
    if (m_ticker)
        KillTimer(nullptr, m_ticker);
    m_ticker = 0;
    m_tick = std::move(tick);
    if (milliseconds > 0)
        m_ticker = SetTimer(nullptr, 0, milliseconds, nullptr);
}

} // namespace firefox_host
