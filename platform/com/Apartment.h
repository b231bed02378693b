#pragma once
// Apartments. CoInitialize(Ex) puts a thread into a single-threaded apartment (its own) or into
// the process's one multi-threaded apartment. An object belongs to the apartment it was made in;
// a call that comes from another thread or another process runs on the owner: for a
// single-threaded apartment the call is queued to the owner thread, which runs it from its
// message loop (a window of the apartment receives a wake-up message) or while it waits for an
// outgoing call of its own (so two apartments that call each other never deadlock; window
// messages sent to the waiting thread are handled too). Once the
// owner thread has uninitialised COM or ended, queued and new calls fail with RPC_E_DISCONNECTED.

#include "platform/com/Unknown.h"
#include "platform/sync/Waitable.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class CApartment;

// The end of a call that another thread or process completes; the waiter serves its own
// apartment's incoming calls until it is complete.
class CCompletion {
public:
    using Clock = std::chrono::steady_clock;

    // A completion the calling thread will wait for.
    static std::shared_ptr<CCompletion> ForCaller();
    // The first result given counts: later ones change nothing.
    void Complete(HRESULT result);
    bool IsComplete() const { return m_complete; }
    HRESULT Result() const { return m_result; }
    // Blocks the calling thread until Complete, serving its apartment meanwhile.
    void Wait() { WaitUntil(Clock::time_point::max()); }
    // The same, at most until `deadline`; false when the deadline came first.
    bool WaitUntil(Clock::time_point deadline);

private:
    friend class CApartment;
    std::mutex m_lock;
    std::condition_variable m_signal;
    std::atomic<bool> m_complete{false};
    HRESULT m_result = S_OK;
    std::shared_ptr<CApartment> m_waiter;
    // Completed by another thread of this process (a call into another apartment): the waiter
    // does not read the bus for it (see CApartment::WaitFor).
    bool m_inProcess = false;
};

class CApartment : public std::enable_shared_from_this<CApartment> {
public:
    // A unit of work for the apartment: `run` on the owner thread, or `abandon` when the
    // apartment closes before it ran.
    struct SWork {
        std::function<void()> run;
        std::function<void()> abandon;
    };

    // The calling thread's apartment (null when it has not initialised COM).
    static std::shared_ptr<CApartment> Current();
    // The process's multi-threaded apartment.
    static std::shared_ptr<CApartment> Multithreaded();

    explicit CApartment(DWORD ownerThread);
    ~CApartment();

    bool IsMultithreaded() const { return m_ownerThread == 0; }
    DWORD OwnerThread() const { return m_ownerThread; }
    bool IsCurrent() const;
    bool IsClosed() const { return m_closed; }

    // Queues work for the owner thread; false (and `abandon` is not run) when the apartment has
    // closed. Multithreaded: runs the work on a thread of its own (one of CWorkerPool's).
    bool Post(SWork work);
    // Runs `call` in the apartment and returns its result: at once when the caller may (its own
    // thread, or the multithreaded apartment), otherwise queued and waited for.
    HRESULT Run(const std::function<HRESULT()> &call);

    // Releases a reference that belongs to this apartment on its owner thread (at once when the
    // caller may, or when the apartment has closed).
    void ReleaseOnOwner(IUnknown *object);

    // Single-threaded apartments, on the owner thread: runs what is queued.
    void ServeQueued();
    // The same after `dispatch()` (input that may queue work here); what it queues needs no
    // wake-up message.
    void DispatchAndServe(void (*dispatch)());
    // Ends the apartment: queued work is abandoned and later posts fail.
    void Close();
    void Wake();

    // Called on the owner thread when a single-threaded apartment ends by CoUninitialize, before
    // it closes (the transport disconnects the apartment's objects there).
    static void SetCloseHook(void (*hook)(CApartment *apartment));
    // How a single-threaded apartment's owner thread that waits for a completion blocks:
    // `hook(wakeFd, messageFd, timeoutMs)` returns once either descriptor is readable
    // (`wakeFd`: new work or a completion; `messageFd`: a message sent to the thread), after it
    // did input of its own or once `timeoutMs` passed (-1: no limit); it returns kHookCannotWait
    // at once when it cannot wait (the thread then waits as it would without a hook), else which
    // descriptors it saw readable (kWakeReadable, kMessagesReadable), whose wake-ups the
    // apartment then takes. The bus transport reads the bus there, so that the reply to a call
    // reaches its caller directly. Work that the hook itself completes or posts on the owner
    // thread does not make `wakeFd` readable: a hook that dispatched anything returns without
    // blocking.
    static constexpr int kHookCannotWait = -1;
    static constexpr int kWakeReadable = 1;
    static constexpr int kMessagesReadable = 2;
    using WaitHook = int (*)(int wakeFd, int messageFd, int timeoutMs);
    static void SetWaitHook(WaitHook hook);
    // Where calls from other processes come from (the bus transport's connection). A
    // single-threaded apartment's message loop watches it itself, so that an incoming call
    // reaches an idle owner thread without waking another thread first: `watch(window, message)`
    // asks the loop to post `message` to the apartment's window when input waits (false when
    // there is nothing to watch yet; asked again later), and `dispatch()` reads that input and
    // hands its calls to their apartments, on the owner thread.
    struct SInputSource {
        bool (*watch)(void *window, UINT message);
        void (*dispatch)();
    };
    static void SetInputSource(SInputSource source);
    // On the owner thread: watches the input source once it exists.
    void WatchInput();

    // CoInitialize/CoUninitialize bookkeeping of the calling thread.
    static HRESULT Enter(DWORD flags);
    static void Leave();

private:
    friend class CCompletion;
    // False when `deadline` came first.
    bool WaitFor(CCompletion &completion, CCompletion::Clock::time_point deadline);
    // One wait of WaitFor in the wait hook; false when the hook could not wait.
    bool WaitInHook(WaitHook hook, const CCompletion &completion, int timeoutMs);
    void PostWakeMessage();
    // Makes the waiting owner's wake descriptor readable when it waits in the wait hook. The
    // caller holds m_lock.
    void WakeHookedWaiter();

    const DWORD m_ownerThread;
    std::mutex m_lock;
    HANDLE m_wakeEvent; // auto-reset: work queued, a call completed, or the apartment closed
    std::deque<SWork> m_queue;
    std::atomic<bool> m_closed{false};
    bool m_wakePosted = false;
    void *m_window = nullptr;
    int m_wakeFd = -1;           // single-threaded apartments: an eventfd for the wait hook
    bool m_hookWaiting = false;  // the owner waits in the wait hook
    bool m_inputWatched = false; // the owner thread's alone
};
