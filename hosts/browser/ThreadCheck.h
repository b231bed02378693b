#pragma once
// The thread a host object belongs to: the thread that made it (a browser window's thread,
// Outlook's main thread). A call that reaches the object from another thread without going
// through a marshalled pointer answers RPC_E_WRONG_THREAD, as apartment-model objects do, and the
// host's record says so.

#include "platform/com/ComTypes.h"
#include "platform/sync/Waitable.h"

#include <functional>
#include <string>

namespace browser_host {

class CThreadCheck {
public:
    using Recorder = std::function<void(const std::string &text)>;

    // Records in the browser's record as window `window`.
    explicit CThreadCheck(int window);
    // Records through `record` (another host's record).
    explicit CThreadCheck(Recorder record) : m_record(std::move(record)), m_thread(GetCurrentThreadId()) {}

    int Window() const { return m_window; }
    // True (and recorded as "wrong thread: <call>") when the caller is not the owner thread.
    bool WrongThread(const char *call) const;
    // A line of the owner's record.
    void Record(const std::string &text) const { m_record(text); }

private:
    int m_window = 0;
    Recorder m_record;
    DWORD m_thread;
};

} // namespace browser_host
