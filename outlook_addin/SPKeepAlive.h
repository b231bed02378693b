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
//
// One stop cannot join: a stop called from inside a ping that the add-in's thread is serving
// (while the ping waits for the server, the thread serves other work, Outlook's Quit among it).
// The thread is then waiting for that very ping, so the stop only signals and lets go of it; the
// thread ends by itself once the ping returns. What the thread uses is its own (shared with the
// controller, not the controller itself), and it holds the library's module lock until it ends,
// so neither the controller's end nor the library's unloading pulls anything from under it.

#include "outlook_addin/IQXTBProxy2.h"

#include "platform/com/CoApi.h"
#include "platform/sync/Waitable.h"

#include <atomic>
#include <functional>
#include <memory>

// Tests that load the add-in library set the period with this variable (milliseconds): shorter to
// see the pings, longer so that no ping comes among the server calls they check.
inline constexpr const char *kKeepAlivePeriodVariable = "QX_OUTLOOK_KEEPALIVE_PERIOD_MS";

class CSPKeepAlive {
public:
    static constexpr DWORD kPeriodMs = 5000;
    static constexpr DWORD kLongestPeriodMs = 24 * 60 * 60 * 1000;
    // The period the variable above gives, when it is a whole number from 1 to kLongestPeriodMs;
    // else kPeriodMs.
    static DWORD ConfiguredPeriodMs();

    // Marks a ping being served on the proxy's thread for as long as it lives (the proxy's
    // KeepSPAlive makes one), so that a stop called from inside it does not wait for it.
    class CServedPing {
    public:
        CServedPing();
        ~CServedPing();
        CServedPing(const CServedPing &) = delete;
        CServedPing &operator=(const CServedPing &) = delete;
        static bool OnThisThread();
    };

    explicit CSPKeepAlive(DWORD periodMs = kPeriodMs);
    ~CSPKeepAlive(); // ReleaseSPKeepAlive
    CSPKeepAlive(const CSPKeepAlive &) = delete;
    CSPKeepAlive &operator=(const CSPKeepAlive &) = delete;

    // On the add-in's thread: registers the proxy in the Global Interface Table (made on first
    // use) and keeps the cookie. False when the table or the registration failed.
    bool RegisterProxyInGIT(IQXTBProxy2 *proxy);
    // Starts the thread; nothing when it already runs.
    void StartSPKeepAliveThread();
    // Stops the thread and waits for its end (see above for a stop from inside a ping); nothing
    // when it does not run.
    void StopSPKeepAliveThread();
    // Stops the thread and revokes the proxy's registration.
    void ReleaseSPKeepAlive();

    bool IsRunning() const { return m_thread && m_thread->running; }
    bool IsAlive() const { return m_thread && m_thread->alive; }
    DWORD ThreadId() const { return m_threadId; }
    // Tests: runs on the keep-alive thread just before each ping.
    void SetBeforePingForTesting(std::function<void()> hook) { m_beforePing = std::move(hook); }

private:
    // What one run of the thread uses; the thread holds it until it ends.
    struct SThread {
        SThread(DWORD period, CComPtr<IGlobalInterfaceTable> globalTable, DWORD globalCookie,
                std::function<void()> hook);
        ~SThread();
        void Run();

        const DWORD periodMs;
        const HANDLE stop;
        const CComPtr<IGlobalInterfaceTable> table;
        const DWORD cookie;
        const std::function<void()> beforePing;
        std::atomic<bool> running{true};
        std::atomic<bool> alive{false};
    };

    const DWORD m_periodMs;
    std::shared_ptr<SThread> m_thread;
    HANDLE m_handle = nullptr;
    DWORD m_threadId = 0;
    CComPtr<IGlobalInterfaceTable> m_table;
    DWORD m_cookie = 0;
    std::function<void()> m_beforePing;
};
