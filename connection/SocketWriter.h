#pragma once
// The writer thread of the server connection: any thread queues the text of outgoing documents,
// and the writer's own thread writes everything queued since its last write in one piece, in the
// order queued. Nothing frames a document; its text goes out unchanged.
//
// Life: created once, stopped. For each connection the owner calls Start(socket) and then
// CBasicThread::Start; to end it, Stop and then TerminateThread (Stop wakes the thread so that
// the wait returns at once). The writer stops itself when a write gives up after its retries.

#include "connection/BasicThread.h"

#include <atomic>
#include <cstddef>
#include <string>

class CGenericMessage;
class CSocketBase;

class CSocketWriter : public CBasicThread {
public:
    // The most text that may wait for the server at once (queued, or taken and not yet written).
    // A server that stops reading makes Send fail past it instead of growing the queue forever.
    static constexpr std::size_t kMaxQueuedBytes = std::size_t(8) << 20;

    // States, as the owner and the worker see them.
    enum { kRunning = 0, kStarting = 1, kStopped = 2, kStopping = 3 };

    CSocketWriter();
    virtual ~CSocketWriter();

    // Called when the owner receives its options; nothing to do.
    void Initialize() {}
    // Only when stopped: attaches the socket (not owned), runs, and opens the traffic log. The
    // thread itself is created by the base's Start, which the owner calls next.
    void Start(CSocketBase *socket);
    using CBasicThread::Start;
    // Only when running or starting: wakes the thread, stops and closes the traffic log. Does
    // not wait for the thread.
    void Stop();
    // The run flag, the running state and an open socket.
    bool IsRunning() override;
    // One pass: waits to be woken, then writes all pending text.
    void Command() override;

    // Queues the message's text; what Enqueue returns.
    bool Send(CGenericMessage &message);
    // False when no socket is attached, or (logged) when the text would take the queue past
    // kMaxQueuedBytes; otherwise queues the text (even an empty one), wakes the thread and
    // returns true. A stopped writer still queues while a socket is attached.
    bool Enqueue(const std::string &text);
    void EnableTrafficLog(bool on) { m_trafficLog = on; }
    // Waits until everything queued so far has left the queue (written or given up), at most
    // `milliseconds`; true when the queue is empty. A stopped writer writes nothing more: then
    // it returns at once.
    bool WaitUntilWritten(DWORD milliseconds);

private:
    // Under the pending-text lock: appends the text and records it in the traffic log; false
    // (nothing appended) when it does not fit under the bound.
    bool AppendPending(const std::string &text);
    std::string TakePending();
    // The taken text has left the queue (written or given up).
    void ReleaseQueued(std::size_t bytes);

    std::atomic<CSocketBase *> m_socket{nullptr};
    std::string m_pending; // guarded by m_pendingLock
    std::size_t m_queuedBytes = 0; // guarded by m_pendingLock: m_pending and the text being written
    HANDLE m_wakeUp;
    HANDLE m_written; // manual reset: signalled while nothing is queued, or once stopped
    CCriticalSection m_pendingLock;
    std::atomic<int> m_state{kStopped};
    std::atomic<bool> m_trafficLog{false};
};
