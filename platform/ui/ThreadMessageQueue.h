#pragma once
// The message queue of one thread (made on the thread's first use of the window layer, gone when
// the thread ends). It holds, in the order the loop serves them:
//  1. messages sent from other threads, each handed to its window procedure on this thread while
//     the sender blocks; they are also served while this thread blocks in a platform/sync wait or
//     in its own cross-thread send, so two threads that send to each other never deadlock;
//  2. posted messages, one FIFO for every poster, so each poster's messages keep their order;
//  3. the quit request;
//  4. WM_PAINT for a window of this thread that needs painting (Paint.h);
//  5. timers (WM_TIMER when due on the timer clock; one pending tick per timer, never a backlog);
// and it watches the sockets registered for its windows, turning their readiness into posted
// notifications. The loop sleeps in poll(2) on a wake-up descriptor and those sockets.

#include "platform/ui/Messages.h"
#include "platform/ui/SocketWatchList.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CThreadMessageQueue {
public:
    // The calling thread's queue, made on first use.
    static std::shared_ptr<CThreadMessageQueue> Current();
    // The queue of `threadId`; null when that thread has none or has ended.
    static std::shared_ptr<CThreadMessageQueue> OfThread(DWORD threadId);
    // Wakes every waiting loop so that it looks at its timers again (the clock moved).
    static void WakeAll();
    // Told about every blocking wait of a loop that polls sockets: `begin(fds)` before the poll
    // (true when it takes part in that wait) and, when it did, `end()` after it. One per process;
    // the COM layer's bus transport uses it to know which threads poll its connection.
    struct SSocketWaitWatcher {
        bool (*begin)(const std::vector<pollfd> &fds);
        void (*end)();
    };
    static void SetSocketWaitWatcher(SSocketWaitWatcher watcher);

    explicit CThreadMessageQueue(DWORD threadId);
    ~CThreadMessageQueue();
    CThreadMessageQueue(const CThreadMessageQueue &) = delete;
    CThreadMessageQueue &operator=(const CThreadMessageQueue &) = delete;

    DWORD ThreadId() const { return m_threadId; }

    // Any thread. False when the thread has ended.
    bool Post(const MSG &message);
    // Called on another thread than the owner's: queues the message, blocks until the owner has
    // handled it (serving messages sent to the caller meanwhile) and returns the result; 0 when
    // the owner thread ends first.
    LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The same, waiting at most `milliseconds`: a message that the owner has not begun to handle
    // by then is taken back and never handled.
    enum class ESendOutcome { Handled, TimedOut, OwnerEnded };
    ESendOutcome SendWithTimeout(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, DWORD milliseconds,
                                 LRESULT &result);
    // Any thread: the owner thread is not waiting for input and has not looked for a message for
    // kHungMilliseconds on the timer clock (it is busy, or blocked in a wait that serves nothing).
    static constexpr ULONGLONG kHungMilliseconds = 5000;
    bool IsHung() const;
    // The same for a task that runs on the owner thread as a sent message would.
    LRESULT SendTask(std::function<LRESULT()> task);

    // The owner thread's side.
    void PostQuit(int exitCode);
    // Serves the messages sent from other threads; true when at least one was served.
    bool HandleSentMessages();
    // Any thread: whether a message sent from another thread waits to be served (for
    // diagnostics and tests).
    bool HasSentMessages();
    // Takes (or with PM_NOREMOVE looks at) the next message that passes the filter.
    bool Peek(MSG &out, HWND filter, UINT first, UINT last, UINT options);
    // Blocks until a message passes the filter; false for WM_QUIT.
    bool Get(MSG &out, HWND filter, UINT first, UINT last);
    // Blocks until any input arrives or `milliseconds` pass (INFINITE: no limit).
    void WaitForInput(DWORD milliseconds);

    // Timers of this thread's windows; any thread may arm or kill them. Arming wakes the owner
    // only when it waits in Get for longer than the timer's new due time: a loop computes its wait
    // afresh each time it is about to block, so re-arming a timer, or arming one that comes after
    // what the loop waits for, wakes nobody.
    UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
    bool KillTimer(HWND hwnd, UINT_PTR id);
    // True when `proc` is the procedure of the live timer (hwnd, id).
    bool IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc);

    // A window of this thread needs painting, or no longer does; any thread.
    void RequestPaint(HWND hwnd);
    void CancelPaint(HWND hwnd);

    // Sockets watched for this thread's windows (see SocketWatchList.h).
    void WatchSocket(int fd, HWND hwnd, UINT message, long events);
    void ReenableSocket(int fd, long events);

    // A window of this thread is gone: its timers and sockets go with it.
    void ForgetWindow(HWND hwnd);
    // The owner thread is ending: pending senders are released with 0, posts fail from now on.
    void Close();

    void Wake();
    // For an owner thread that blocks in poll(2) of its own (the COM apartment waiting for a
    // reply): readable once another thread sends or posts a message to this queue, until
    // ClearWake (what the owner posts to itself it finds before it waits).
    int WakeDescriptor() const { return m_wakeFd; }
    void ClearWake();

private:
    struct SSentMessage;
    struct STimer {
        HWND hwnd;
        UINT_PTR id;
        UINT elapse;
        TIMERPROC proc;
        ULONGLONG due;
    };

    // Queues `sent` and waits for it at most `milliseconds` (INFINITE: until it is handled).
    ESendOutcome Deliver(const std::shared_ptr<SSentMessage> &sent, DWORD milliseconds);
    // Caller holds m_lock.
    bool TakePosted(MSG &out, HWND filter, UINT first, UINT last, bool remove);
    bool TakePaint(MSG &out, HWND filter, UINT first, UINT last);
    bool TakeTimer(MSG &out, HWND filter, UINT first, UINT last, bool remove);
    DWORD MillisecondsToNextTimer(HWND filter, UINT first, UINT last);
    // Peek; without `lookAtSockets` the sockets are not polled first (a wait just did).
    bool Take(MSG &out, HWND filter, UINT first, UINT last, UINT options, bool lookAtSockets);
    void WaitOnDescriptors(DWORD milliseconds, bool withSockets);

    const DWORD m_threadId;
    const int m_wakeFd;

    std::mutex m_lock;
    std::deque<MSG> m_posted;
    std::deque<std::shared_ptr<SSentMessage>> m_sent;
    bool m_quit = false;
    int m_quitCode = 0;
    bool m_closed = false;
    std::vector<STimer> m_timers;
    // While the owner waits in Get: when that wait ends on the timer clock (kNoWaitEnd: it waits
    // for input alone); kNotWaiting otherwise.
    static constexpr ULONGLONG kNotWaiting = 0;
    static constexpr ULONGLONG kNoWaitEnd = ~0ull;
    ULONGLONG m_waitEnd = kNotWaiting;
    std::vector<HWND> m_paint; // windows that asked for painting, in order
    UINT_PTR m_nextThreadTimerId = 1;
    CSocketWatchList m_sockets;
    // For IsHung: when the owner last looked for a message (timer clock), and whether it waits
    // for input now.
    std::atomic<ULONGLONG> m_lastLook;
    std::atomic<int> m_waitingForInput{0};
};
