#include "platform/sync/Waitable.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// One lock guards the state of every waitable object and every waiter. Waits are rare and short
// in this system, and one lock makes wait-all and pulse simple to get right.
std::mutex g_lock;

struct Waiter;

class WaitableObject {
public:
    virtual ~WaitableObject() = default;
    virtual bool IsSignaled() const = 0;
    // Called when a wait is satisfied by this object (auto-reset events reset here).
    virtual void Acquire() {}

    void AddRef() { m_refs.fetch_add(1); }
    void Release()
    {
        if (m_refs.fetch_sub(1) == 1)
            delete this;
    }

    // In the order they started; a vector, so that a wait on an object that was waited on before
    // allocates nothing. Guarded by g_lock.
    std::vector<Waiter *> waiters;

private:
    std::atomic<int> m_refs{1};
};

// A waiting thread. It is shared with the threads that wake it: they notify it after letting go
// of g_lock (a thread notified under the lock would wake only to wait for the lock), by which time
// its wait may have ended. Each thread keeps one for each depth of wait it nests (a wait inside a
// pump hook's handler), and begins each wait with it afresh: a late notification of an earlier
// wait only wakes the thread to look again.
struct Waiter : std::enable_shared_from_this<Waiter> {
    std::vector<WaitableObject *> objects;
    bool waitAll = false;
    bool done = false;
    DWORD result = WAIT_TIMEOUT;
    bool pumpRequested = false;
    std::condition_variable wake;

    void Begin(bool all)
    {
        objects.clear(); // keeps its room for the next wait
        waitAll = all;
        done = false;
        result = WAIT_TIMEOUT;
        pumpRequested = false;
    }
};

// The waiters this thread has woken under g_lock, to be notified once it has let go of the lock.
thread_local std::vector<std::shared_ptr<Waiter>> t_toNotify;

// Holds g_lock, and notifies the waiters woken meanwhile once it has let go.
class CWaitLock {
public:
    CWaitLock() : m_lock(g_lock) {}
    ~CWaitLock()
    {
        m_lock.unlock();
        // Notifying takes no lock of these and wakes nobody who adds to the list.
        for (const auto &waiter : t_toNotify)
            waiter->wake.notify_one();
        t_toNotify.clear(); // keeps its room
    }
    CWaitLock(const CWaitLock &) = delete;
    CWaitLock &operator=(const CWaitLock &) = delete;

private:
    std::unique_lock<std::mutex> m_lock;
};

// Wakes `waiter` once the calling thread lets go of g_lock (it holds a CWaitLock).
void Notify(Waiter &waiter) { t_toNotify.push_back(waiter.shared_from_this()); }

// The wait each thread is in, by thread id (nullptr between waits: the entry of a thread that
// has waited stays until the thread ends, so that a wait adds none). Guarded by g_lock. Never
// destroyed: a thread that ends while the process exits still takes its entry out.
std::unordered_map<DWORD, Waiter *> &g_waitingThreads = *new std::unordered_map<DWORD, Waiter *>;

// This thread's waiters, one for each depth of nested wait it has reached, and the depth of its
// current wait. Its entry of g_waitingThreads goes when the thread ends.
struct SThreadWaiters {
    std::vector<std::shared_ptr<Waiter>> byDepth;
    std::size_t depth = 0;
    DWORD id = 0;

    ~SThreadWaiters()
    {
        if (id == 0)
            return;
        std::lock_guard lock(g_lock);
        g_waitingThreads.erase(id);
    }
    // The waiter of the next nested wait, begun afresh.
    Waiter &Enter(DWORD self, bool waitAll)
    {
        id = self;
        if (byDepth.size() == depth)
            byDepth.push_back(std::make_shared<Waiter>());
        Waiter &waiter = *byDepth[depth++];
        waiter.Begin(waitAll);
        return waiter;
    }
    void Leave() { --depth; }
};
thread_local SThreadWaiters t_waiters;
thread_local WaitPumpHook t_pumpHook = nullptr;
thread_local std::vector<void (*)()> t_exitCallbacks;

void RunThreadExitCallbacks()
{
    while (!t_exitCallbacks.empty()) {
        auto *callback = t_exitCallbacks.back();
        t_exitCallbacks.pop_back();
        callback();
    }
}

// Satisfies `waiter` if it can be, treating `pulsed` as signalled, and wakes it unless it is the
// caller itself. Caller holds g_lock (through a CWaitLock when another thread's waiter may be
// satisfied).
bool TrySatisfy(Waiter &waiter, const WaitableObject *pulsed = nullptr, bool self = false)
{
    auto signaled = [&](const WaitableObject *object) { return object == pulsed || object->IsSignaled(); };
    if (waiter.waitAll) {
        if (!std::all_of(waiter.objects.begin(), waiter.objects.end(), signaled))
            return false;
        for (auto *object : waiter.objects)
            object->Acquire();
        waiter.result = WAIT_OBJECT_0;
    } else {
        auto it = std::find_if(waiter.objects.begin(), waiter.objects.end(), signaled);
        if (it == waiter.objects.end())
            return false;
        (*it)->Acquire();
        waiter.result = WAIT_OBJECT_0 + DWORD(it - waiter.objects.begin());
    }
    waiter.done = true;
    if (!self)
        Notify(waiter);
    return true;
}

// Runs the thread's pump once when a sent message asked for it (without g_lock held); true when
// it ran. The caller holds g_lock through `lock`.
bool ServePumpRequest(Waiter &waiter, std::unique_lock<std::mutex> &lock, WaitPumpHook pump)
{
    if (!waiter.pumpRequested || !pump)
        return false;
    waiter.pumpRequested = false;
    lock.unlock();
    pump();
    lock.lock();
    return true;
}

// Ends a wait of `self`: the wait it was nested in (if any) takes the wake-ups again. A wake-up
// may have reached the inner wait after it was satisfied but before it ended; the outer wait
// pumps once more so that the message behind it is not left waiting. The caller holds g_lock.
void RestoreWaitingThread(DWORD self, Waiter *outer)
{
    if (outer)
        outer->pumpRequested = true;
    g_waitingThreads[self] = outer;
}

// Offers the current waiters of `object` a chance to finish, in the order they started.
void WakeWaiters(WaitableObject &object, const WaitableObject *pulsed = nullptr, bool onlyOne = false)
{
    // Satisfying a waiter leaves the list as it is: a waiter takes itself off when its wait ends.
    for (auto *waiter : object.waiters) {
        if (!waiter->done && TrySatisfy(*waiter, pulsed) && onlyOne)
            return;
        if (!pulsed && !object.IsSignaled())
            return;
    }
}

class Event : public WaitableObject {
public:
    Event(bool manualReset, bool signaled) : m_manualReset(manualReset), m_signaled(signaled) {}
    bool IsSignaled() const override { return m_signaled; }
    void Acquire() override
    {
        if (!m_manualReset)
            m_signaled = false;
    }
    void Set()
    {
        m_signaled = true;
        WakeWaiters(*this);
    }
    void Reset() { m_signaled = false; }
    void Pulse()
    {
        WakeWaiters(*this, this, !m_manualReset);
        m_signaled = false;
    }

private:
    bool m_manualReset;
    bool m_signaled;
};

class Thread : public WaitableObject {
public:
    bool IsSignaled() const override { return m_finished; }
    void Finish(DWORD exitCode)
    {
        m_exitCode = exitCode;
        m_finished = true;
        WakeWaiters(*this);
    }
    DWORD ExitCode() const { return m_finished ? m_exitCode : STILL_ACTIVE; }

    ~Thread() override
    {
        if (!m_thread.joinable())
            return;
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach(); // the thread released the last reference on its way out
        else
            m_thread.join(); // it has signalled its end; only its return is left
    }
    std::thread m_thread;

private:
    bool m_finished = false;
    DWORD m_exitCode = 0;
};

template <class T> T *As(HANDLE handle)
{
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return nullptr;
    return dynamic_cast<T *>(static_cast<WaitableObject *>(handle));
}

// The kernel's id of the calling thread, asked once per thread (it is asked on every cross-thread
// check of the COM and window layers). A forked child's thread is another thread: it asks again.
thread_local DWORD t_threadId = 0;

DWORD CurrentThreadId()
{
    if (t_threadId == 0) {
        static const int forgetInChild = ::pthread_atfork(nullptr, nullptr, [] { t_threadId = 0; });
        static_cast<void>(forgetInChild);
        t_threadId = static_cast<DWORD>(::syscall(SYS_gettid));
    }
    return t_threadId;
}

} // namespace

HANDLE CreateEvent(void *, BOOL manualReset, BOOL initialState, const char *)
{
    return static_cast<WaitableObject *>(new Event(manualReset != FALSE, initialState != FALSE));
}

namespace {

// Runs `change` on the event behind the handle under the wait lock; FALSE for a handle that is
// not an event.
template <class Change> BOOL ChangeEvent(HANDLE handle, Change change)
{
    CWaitLock lock;
    auto *event = As<Event>(handle);
    if (!event)
        return FALSE;
    change(*event);
    return TRUE;
}

} // namespace

BOOL SetEvent(HANDLE handle)
{
    return ChangeEvent(handle, [](Event &event) { event.Set(); });
}

BOOL ResetEvent(HANDLE handle)
{
    return ChangeEvent(handle, [](Event &event) { event.Reset(); });
}

BOOL PulseEvent(HANDLE handle)
{
    return ChangeEvent(handle, [](Event &event) { event.Pulse(); });
}

namespace {

HANDLE StartThreadWithExitCode(std::function<DWORD()> body, DWORD *threadId)
{
    auto *thread = new Thread; // the caller's reference
    thread->AddRef();          // the running thread's reference
    std::mutex started;
    std::condition_variable startedSignal;
    DWORD id = 0;
    {
        std::unique_lock lock(started);
        thread->m_thread = std::thread([thread, body = std::move(body), &started, &startedSignal, &id] {
            {
                // Notify under the lock: the creator may return (and these locals go away) as
                // soon as it can see the id.
                std::lock_guard lock(started);
                id = CurrentThreadId();
                startedSignal.notify_one();
            }
            const DWORD exitCode = body();
            RunThreadExitCallbacks();
            {
                CWaitLock waitLock;
                thread->Finish(exitCode);
            }
            thread->Release();
        });
        startedSignal.wait(lock, [&] { return id != 0; });
    }
    if (threadId)
        *threadId = id;
    return static_cast<WaitableObject *>(thread);
}

} // namespace

HANDLE StartThread(std::function<void()> body, DWORD *threadId)
{
    return StartThreadWithExitCode(
        [body = std::move(body)] {
            body();
            return DWORD(0);
        },
        threadId);
}

HANDLE CreateThread(void *, std::size_t, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                    DWORD *threadId)
{
    return StartThreadWithExitCode([start, parameter] { return start(parameter); }, threadId);
}

BOOL GetExitCodeThread(HANDLE handle, DWORD *exitCode)
{
    std::lock_guard lock(g_lock);
    auto *thread = As<Thread>(handle);
    if (!thread || !exitCode)
        return FALSE;
    *exitCode = thread->ExitCode();
    return TRUE;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE *handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    // Nothing here allocates once the thread has waited at this depth and on these objects before:
    // waits are made in the loops of every bus call and every scan.
    const DWORD self = CurrentThreadId();
    Waiter &waiter = t_waiters.Enter(self, waitAll != FALSE);
    struct SLeave {
        ~SLeave() { t_waiters.Leave(); }
    } leave;
    for (DWORD i = 0; i < count; ++i) {
        auto *object = As<WaitableObject>(handles[i]);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        waiter.objects.push_back(object);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    const WaitPumpHook pump = t_pumpHook;

    // The waiter is registered before the pump first runs, so a wake-up for a message sent at
    // any moment after this is seen. A pump hook may itself wait (a handler of a sent message);
    // the outer wait is registered again when the inner one ends.
    std::unique_lock lock(g_lock);
    for (auto *object : waiter.objects)
        object->waiters.push_back(&waiter);
    Waiter *const outer = std::exchange(g_waitingThreads[self], &waiter);
    waiter.pumpRequested = pump != nullptr;
    bool timedOut = false;
    while (!waiter.done) {
        if (ServePumpRequest(waiter, lock, pump))
            continue;
        if (TrySatisfy(waiter, nullptr, true) || milliseconds == 0 || timedOut)
            break;
        if (milliseconds == INFINITE)
            waiter.wake.wait(lock);
        else if (waiter.wake.wait_until(lock, deadline) == std::cv_status::timeout)
            timedOut = true;
    }
    RestoreWaitingThread(self, outer);
    for (auto *object : waiter.objects)
        std::erase(object->waiters, &waiter);
    return waiter.done ? waiter.result : WAIT_TIMEOUT;
}

DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &object, FALSE, milliseconds);
}

BOOL CloseHandle(HANDLE handle)
{
    auto *object = As<WaitableObject>(handle);
    if (!object)
        return FALSE;
    object->Release();
    return TRUE;
}

DWORD GetWaitingThreadCount(HANDLE handle)
{
    std::lock_guard lock(g_lock);
    auto *object = As<WaitableObject>(handle);
    if (!object)
        return 0;
    return static_cast<DWORD>(std::count_if(object->waiters.begin(), object->waiters.end(),
                                            [](const Waiter *waiter) { return !waiter->done; }));
}

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

DWORD GetCurrentThreadId() { return CurrentThreadId(); }

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

ULONGLONG GetTickCount64()
{
    using namespace std::chrono;
    return static_cast<ULONGLONG>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void SetThreadWaitPumpHook(WaitPumpHook hook) { t_pumpHook = hook; }

void WakeWaitingThread(DWORD threadId)
{
    CWaitLock lock;
    auto it = g_waitingThreads.find(threadId);
    if (it == g_waitingThreads.end() || !it->second)
        return;
    it->second->pumpRequested = true;
    Notify(*it->second);
}

bool ThreadHasWaitPump() { return t_pumpHook != nullptr; }

void AtThreadExit(void (*callback)()) { t_exitCallbacks.push_back(callback); }
