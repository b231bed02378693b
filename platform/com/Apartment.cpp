/*
 * Carries calls to the thread that owns a single-threaded apartment and lets that thread keep
 * serving them while it waits for a call of its own. Other threads add work to a queue under
 * m_lock, then wake the owner through an event, a window message or, while it blocks in the wait
 * hook, an eventfd. The owner drains the queue from its window procedure or from inside WaitFor. A
 * completion ties the two sides together: whoever finishes the work sets the result, then wakes
 * the waiting apartment. Enter must set up the thread's apartment first, and the matching last
 * Leave closes it.
 */
#include "platform/com/Apartment.h"

#include "platform/com/WorkerPool.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/ThreadMessageQueue.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr UINT WM_APARTMENT_WAKE = WM_APP + 0x3C0;
constexpr UINT WM_APARTMENT_INPUT = WM_APP + 0x3C1;
constexpr const char *kWindowClass = "QxComApartmentWindow";

struct SThreadState {
    std::shared_ptr<CApartment> apartment;
    // Enter calls not yet matched by Leave; the apartment is dropped when this reaches 0.
    int initCount = 0;
    ~SThreadState()
    {
        // The thread ends without uninitialising: calls into its objects fail from now on.
        if (apartment && !apartment->IsMultithreaded())
            apartment->Close();
    }
};

thread_local SThreadState t_state;
std::atomic<void (*)(CApartment *)> g_closeHook{nullptr};
std::atomic<CApartment::WaitHook> g_waitHook{nullptr};
std::atomic<bool (*)(void *, UINT)> g_watchInput{nullptr};
std::atomic<void (*)()> g_dispatchInput{nullptr};

LRESULT ApartmentWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APARTMENT_INPUT) {
        const auto dispatch = g_dispatchInput.load();
        if (t_state.apartment)
            t_state.apartment->DispatchAndServe(dispatch); // what the input brought runs now
        else if (dispatch)
            dispatch();
        return 0;
    }
    if (message == WM_APARTMENT_WAKE) {
        // Leave empties t_state before it destroys the window, so a late message can find no
        // apartment.
        if (t_state.apartment) {
            t_state.apartment->WatchInput();
            t_state.apartment->ServeQueued();
        }
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// What is left until `deadline`, rounded up to whole milliseconds: -1 for no deadline, 0 once it
// has come.
int MillisecondsUntil(CCompletion::Clock::time_point deadline)
{
    if (deadline == CCompletion::Clock::time_point::max())
        return -1;
    // Rounding up keeps a wait from ending early: 0.3 ms left gives 1, not 0, which WaitFor takes
    // as expired. A deadline already passed gives a negative number, raised to 0 below.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - CCompletion::Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, std::numeric_limits<int>::max() - 1));
}

void RegisterWindowClass()
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS windowClass;
        windowClass.lpfnWndProc = &ApartmentWindowProc;
        windowClass.lpszClassName = kWindowClass;
        RegisterClass(&windowClass);
    });
}

} // namespace

std::shared_ptr<CCompletion> CCompletion::ForCaller()
{
    auto completion = std::make_shared<CCompletion>();
    completion->m_waiter = CApartment::Current();
    // The multithreaded apartment has no queue to serve, so its threads wait on the condition
    // variable, like threads without an apartment.
    if (completion->m_waiter && completion->m_waiter->IsMultithreaded())
        completion->m_waiter.reset();
    return completion;
}

void CCompletion::Complete(HRESULT result)
{
    {
        std::lock_guard lock(m_lock);
        if (m_complete)
            return;
        // Stored before m_complete, which IsComplete reads without the lock: a waiter that sees
        // true can then read the result.
        m_result = result;
        m_complete = true;
    }
    m_signal.notify_all();
    // An owner blocked in WaitFor does not watch m_signal, so its apartment is woken separately.
    if (m_waiter)
        m_waiter->Wake();
}

bool CCompletion::WaitUntil(Clock::time_point deadline)
{
    // Only the waiter's own thread may serve its queue.
    if (m_waiter && m_waiter->IsCurrent())
        return m_waiter->WaitFor(*this, deadline);
    std::unique_lock lock(m_lock);
    const auto complete = [this] { return m_complete.load(); };
    if (deadline == Clock::time_point::max()) {
        m_signal.wait(lock, complete);
        return true;
    }
    return m_signal.wait_until(lock, deadline, complete);
}

CApartment::CApartment(DWORD ownerThread)
    : m_ownerThread(ownerThread), m_wakeEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr))
{
}

CApartment::~CApartment()
{
    CloseHandle(m_wakeEvent);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

std::shared_ptr<CApartment> CApartment::Current() { return t_state.apartment; }

std::shared_ptr<CApartment> CApartment::Multithreaded()
{
    // Owner thread 0 is what marks an apartment as multithreaded.
    static const auto apartment = std::make_shared<CApartment>(0);
    return apartment;
}

bool CApartment::IsCurrent() const
{
    return IsMultithreaded() ? (t_state.apartment && t_state.apartment->IsMultithreaded())
                             : m_ownerThread == GetCurrentThreadId();
}

bool CApartment::Post(SWork work)
{
    if (IsMultithreaded())
        return CWorkerPool::Instance().Run(std::move(work.run));
    {
        std::lock_guard lock(m_lock);
        // Tested under the same lock with which Close takes the queue, so work is either refused
        // here or later run or abandoned, never stranded.
        if (m_closed)
            return false;
        m_queue.push_back(std::move(work));
        WakeHookedWaiter();
    }
    // The poster cannot know where the owner is: the event reaches it in WaitFor, the message in
    // its message loop.
    SetEvent(m_wakeEvent);
    PostWakeMessage();
    return true;
}

void CApartment::WakeHookedWaiter()
{
    // The owner itself completes or posts only from input it dispatches in the hook, which then
    // returns: it needs no wake-up.
    if (!m_hookWaiting || GetCurrentThreadId() == m_ownerThread)
        return;
    // An eventfd adds up what is written, so several wake-ups before one read merge into one.
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(m_wakeFd, &one, sizeof one);
}

void CApartment::PostWakeMessage()
{
    HWND window = nullptr;
    {
        std::lock_guard lock(m_lock);
        // One message covers many posts: three posts before the owner serves its queue send a
        // single wake-up. ServeQueued clears the flag.
        if (m_wakePosted || !m_window)
            return;
        m_wakePosted = true;
        window = static_cast<HWND>(m_window);
    }
    PostMessage(window, WM_APARTMENT_WAKE, 0, 0);
}

HRESULT CApartment::Run(const std::function<HRESULT()> &call)
{
    if (IsMultithreaded() || IsCurrent())
        return call();
    auto completion = CCompletion::ForCaller();
    completion->m_inProcess = true;
    // Capturing `call` by reference relies on the wait below having no deadline: this frame stays
    // until the work has run or been abandoned. Both paths complete, so a closing owner also ends
    // the wait.
    const bool posted = Post({[completion, &call] { completion->Complete(call()); },
                              [completion] { completion->Complete(RPC_E_DISCONNECTED); }});
    if (!posted)
        return RPC_E_DISCONNECTED;
    completion->Wait();
    return completion->Result();
}

void CApartment::ReleaseOnOwner(IUnknown *object)
{
    if (!object)
        return;
    // Run, abandon and a refused Post exclude one another, so the reference is released exactly
    // once.
    if (IsMultithreaded() || IsCurrent() ||
        !Post({[object] { object->Release(); }, [object] { object->Release(); }}))
        object->Release();
}

void CApartment::ServeQueued()
{
    while (true) {
        SWork work;
        {
            std::lock_guard lock(m_lock);
            // Cleared under the lock together with the empty test: a post arriving after the
            // return sees false and sends a new message.
            m_wakePosted = false;
            if (m_queue.empty())
                return;
            work = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Run without the lock, since the work may itself post here or wait for another call.
        work.run();
        work = SWork(); // released before the lock is taken again
    }
}

void CApartment::DispatchAndServe(void (*dispatch)())
{
    {
        std::lock_guard lock(m_lock);
        m_wakePosted = true; // served below: no wake-up message is needed
    }
    if (dispatch)
        dispatch();
    WatchInput();
    ServeQueued();
}

// Queued work runs nested inside the waiting call, so the owner's state may change before this
// returns. Completion is tested before each item; work still queued at that point stays for a
// later serve.
bool CApartment::WaitFor(CCompletion &completion, CCompletion::Clock::time_point deadline)
{
    // A call into another apartment of this process ends without the bus: its caller waits for
    // its own wake-up alone, so that input another thread waits for (the reply to the call that
    // apartment may make meanwhile) wakes only that thread. What comes for this apartment is
    // queued here by whoever reads it.
    const auto hook = m_wakeFd >= 0 && !completion.m_inProcess ? g_waitHook.load() : nullptr;
    while (!completion.IsComplete()) {
        SWork work;
        {
            std::lock_guard lock(m_lock);
            if (!m_queue.empty()) {
                work = std::move(m_queue.front());
                m_queue.pop_front();
            }
        }
        if (work.run) {
            work.run();
            continue;
        }
        // Reached only with an empty queue, so a deadline that passes while work runs is noticed
        // after the queued work is done.
        const int timeoutMs = MillisecondsUntil(deadline);
        if (timeoutMs == 0)
            return false;
        if (hook && WaitInHook(hook, completion, timeoutMs))
            continue;
        // A wait of platform/sync: window messages that other threads send to this thread are
        // handled meanwhile, so a thread that sends to this one while it calls out never blocks.
        WaitForSingleObject(m_wakeEvent, timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    }
    return true;
}

bool CApartment::WaitInHook(WaitHook hook, const CCompletion &completion, int timeoutMs)
{
    const auto messages = CThreadMessageQueue::Current();
    // Window messages sent from other threads are handled here, as a wait of platform/sync does.
    if (messages->HandleSentMessages())
        return true;
    {
        std::lock_guard lock(m_lock);
        // Checked under the lock that also guards m_hookWaiting. A concurrent post either shows up
        // in the queue here or sees the flag and writes the descriptor; a completion sets
        // m_complete before Wake takes the lock, so it cannot slip between either.
        if (!m_queue.empty() || completion.IsComplete())
            return true;
        // Posts and completions from now on make the descriptor readable.
        m_hookWaiting = true;
    }
    const int readable = hook(m_wakeFd, messages->WakeDescriptor(), timeoutMs);
    {
        std::lock_guard lock(m_lock);
        m_hookWaiting = false;
    }
    if (readable == kHookCannotWait)
        return false;
    // Reading resets the counter to zero; otherwise the next hook call would return at once. A
    // write that lands after the hook looked merely costs one extra pass of WaitFor.
    if (readable & kWakeReadable) {
        std::uint64_t count = 0;
        [[maybe_unused]] auto read = ::read(m_wakeFd, &count, sizeof count);
    }
    if (readable & kMessagesReadable)
        messages->ClearWake();
    return true;
}

// Queues nothing and posts no message: the thread to wake is blocked in WaitFor and only has to
// test its completion again.
void CApartment::Wake()
{
    {
        std::lock_guard lock(m_lock);
        WakeHookedWaiter();
    }
    SetEvent(m_wakeEvent);
}

void CApartment::Close()
{
    std::deque<SWork> abandoned;
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return;
        m_closed = true;
        // Taken out under the lock but abandoned outside it, because abandoning can complete
        // calls, which locks the waiter's apartment, or release objects.
        abandoned.swap(m_queue);
        WakeHookedWaiter();
    }
    SetEvent(m_wakeEvent);
    for (auto &work : abandoned)
        if (work.abandon)
            work.abandon();
}

void CApartment::SetCloseHook(void (*hook)(CApartment *apartment)) { g_closeHook = hook; }

void CApartment::SetWaitHook(WaitHook hook) { g_waitHook = hook; }

void CApartment::SetInputSource(SInputSource source)
{
    g_watchInput = source.watch;
    g_dispatchInput = source.dispatch;
}

void CApartment::WatchInput()
{
    if (m_inputWatched || !m_window)
        return;
    const auto watch = g_watchInput.load();
    // Stays false while there is no source or the watch is refused, so the next wake-up message
    // tries again.
    m_inputWatched = watch && watch(m_window, WM_APARTMENT_INPUT);
}

HRESULT CApartment::Enter(DWORD flags)
{
    const bool multithreaded = !(flags & COINIT_APARTMENTTHREADED);
    if (t_state.apartment) {
        // A refused call leaves the count unchanged, so it must not be paired with Leave, whereas
        // the S_FALSE below must be.
        if (t_state.apartment->IsMultithreaded() != multithreaded)
            return RPC_E_CHANGED_MODE;
        ++t_state.initCount;
        return S_FALSE;
    }
    if (multithreaded) {
        t_state.apartment = Multithreaded();
    } else {
        auto apartment = std::make_shared<CApartment>(GetCurrentThreadId());
        RegisterWindowClass();
        // A message-only window made on this thread, so its messages are handled by the owner's
        // own loop.
        HWND window =
            CreateWindowEx(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        const int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        {
            std::lock_guard lock(apartment->m_lock);
            apartment->m_window = window;
            apartment->m_wakeFd = wakeFd;
        }
        t_state.apartment = std::move(apartment);
    }
    t_state.initCount = 1;
    return S_OK;
}

void CApartment::Leave()
{
    // After two Enter calls the first Leave takes the count from 2 to 1 and returns; the second
    // reaches 0 and ends the apartment.
    if (!t_state.apartment || --t_state.initCount > 0)
        return;
    // Current() is already null while the close hook and the abandoned work run; the hook gets the
    // apartment as its argument.
    auto apartment = std::move(t_state.apartment);
    t_state.apartment.reset();
    if (apartment->IsMultithreaded())
        return;
    if (auto hook = g_closeHook.load())
        hook(apartment.get());
    HWND window = nullptr;
    {
        std::lock_guard lock(apartment->m_lock);
        // Cleared under the lock so that PostWakeMessage no longer picks up a window about to be
        // destroyed.
        window = static_cast<HWND>(std::exchange(apartment->m_window, nullptr));
    }
    apartment->Close();
    if (window)
        DestroyWindow(window);
}
