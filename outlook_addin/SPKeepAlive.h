#pragma once
// CSPKeepAlive: the add-in's keep-alive controller, one per add-in object. It puts the proxy into
// the process's Global Interface Table and runs a thread, in a single-threaded apartment of its
// own, that takes the proxy out of the table (so every call runs on the add-in's thread, where
// the proxy lives) and calls KeepSPAlive once per period, the first after one period.
//
// The thread waits on a stop event between pings. The stop clears the running flag, signals the
// event and joins the thread while it keeps serving the calling apartment's queue, so a ping
// queued at that moment runs (or fails) on the add-in's thread and no ping starts afterwards.
// No thread is ever killed.

#include "outlook_addin/IQXTBProxy2.h"

#include "platform/com/CoApi.h"
#include "platform/sync/Waitable.h"

#include <atomic>
#include <functional>

class CSPKeepAlive {
public:
    static constexpr DWORD kPeriodMs = 5000;

    explicit CSPKeepAlive(DWORD periodMs = kPeriodMs);
    ~CSPKeepAlive(); // ReleaseSPKeepAlive
    CSPKeepAlive(const CSPKeepAlive &) = delete;
    CSPKeepAlive &operator=(const CSPKeepAlive &) = delete;

    // On the add-in's thread: registers the proxy in the Global Interface Table (made on first
    // use) and keeps the cookie. False when the table or the registration failed.
    bool RegisterProxyInGIT(IQXTBProxy2 *proxy);
    // Starts the thread; nothing when it already runs.
    void StartSPKeepAliveThread();
    // Stops the thread and waits for its end; nothing when it does not run.
    void StopSPKeepAliveThread();
    // Stops the thread and revokes the proxy's registration.
    void ReleaseSPKeepAlive();

    bool IsRunning() const { return m_running; }
    bool IsAlive() const { return m_alive; }
    DWORD ThreadId() const { return m_threadId; }
    // Tests: runs on the keep-alive thread just before each ping.
    void SetBeforePingForTesting(std::function<void()> hook) { m_beforePing = std::move(hook); }

private:
    void Run();

    const DWORD m_periodMs;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_alive{false};
    HANDLE m_stop;
    HANDLE m_thread = nullptr;
    std::atomic<DWORD> m_threadId{0};
    CComPtr<IGlobalInterfaceTable> m_table;
    DWORD m_cookie = 0;
    std::function<void()> m_beforePing;
};
