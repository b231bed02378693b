#pragma once
// The thread a host object belongs to: its window's thread. A call that reaches the object from
// another thread without going through a marshalled pointer answers RPC_E_WRONG_THREAD, as a
// browser's apartment-model objects do, and the browser's record says so.

#include "platform/com/ComTypes.h"
#include "platform/sync/Waitable.h"

namespace browser_host {

class CThreadCheck {
public:
    explicit CThreadCheck(int window) : m_window(window), m_thread(GetCurrentThreadId()) {}

    int Window() const { return m_window; }
    // True (and recorded as "wrong thread: <call>") when the caller is not the owner thread.
    bool WrongThread(const char *call) const;

private:
    int m_window;
    DWORD m_thread;
};

} // namespace browser_host
