#pragma once
// The thread of the Firefox extension: a single-threaded apartment that runs a message loop
// between the steps it is given, so that the events of another process reach the objects of the
// library it loaded. The library itself does not initialise COM; this thread has done it.

#include "platform/sync/Waitable.h"
#include "platform/ui/Messages.h"

#include <functional>

namespace firefox_host {

class CExtensionThread {
public:
    CExtensionThread();
    // Ends the loop and the apartment, and waits for the thread.
    ~CExtensionThread();
    CExtensionThread(const CExtensionThread &) = delete;
    CExtensionThread &operator=(const CExtensionThread &) = delete;

    DWORD ThreadId() const { return m_threadId; }
    bool IsCurrent() const { return GetCurrentThreadId() == m_threadId; }

    // Runs `step` on the thread, between two messages of its loop (never inside a wait of a
    // step already running), and returns once it has ended; what it throws is thrown here.
    void Run(const std::function<void()> &step);

    // On the thread: serves its messages until `done` holds or `milliseconds` have passed;
    // whether `done` holds.
    bool ServeUntil(const std::function<bool()> &done, DWORD milliseconds);
    // On the thread: `tick` from the loop every `milliseconds`; 0 stops it.
    void SetTicker(DWORD milliseconds, std::function<void()> tick);

private:
    void Body(HANDLE started);
    // Hands a message to its window, its task or the ticker.
    void Dispatch(const MSG &message);

    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    UINT_PTR m_ticker = 0;
    std::function<void()> m_tick;
};

} // namespace firefox_host
