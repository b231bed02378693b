#include "platform/ui/ThreadMessageQueue.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/Paint.h"
#include "platform/ui/TimerClock.h"
#include "platform/ui/WindowTable.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <unordered_map>

#include <sys/eventfd.h>
#include <unistd.h>

struct CThreadMessageQueue::SSentMessage {
    MSG message;
    std::function<LRESULT()> task; // run in place of the window procedure when set
    std::shared_ptr<CThreadMessageQueue> sender;
    std::atomic<bool> done{false};
    bool handled = false; // written before `done` is set: false when the owner ended first
    LRESULT result = 0;   // written before `done` is set
};

namespace {

struct SRegistry {
    std::mutex lock;
    std::unordered_map<DWORD, std::weak_ptr<CThreadMessageQueue>> queues;
};

// Never destroyed: threads may still end while the process exits.
SRegistry &Registry()
{
    static auto *registry = new SRegistry;
    return *registry;
}

// Owns the calling thread's queue; closes it and the thread's windows when the thread ends.
struct SThreadQueueHolder {
    std::shared_ptr<CThreadMessageQueue> queue;
    void Close()
    {
        if (!queue)
            return;
        DestroyThreadWindows(queue->ThreadId());
        queue->Close();
        {
            std::lock_guard lock(Registry().lock);
            Registry().queues.erase(queue->ThreadId());
        }
        queue.reset();
    }
    ~SThreadQueueHolder() { Close(); }
};

thread_local SThreadQueueHolder t_holder;
std::atomic<bool (*)(const std::vector<pollfd> &)> g_socketWaitBegin{nullptr};
std::atomic<void (*)()> g_socketWaitEnd{nullptr};

// Threads of platform/sync close their queue before their handle is signalled.
void CloseCurrentThreadQueue() { t_holder.Close(); }

// The wait pump of platform/sync: a thread blocked in a wait still serves sent messages.
void ServeSentMessagesWhileWaiting()
{
    if (t_holder.queue)
        t_holder.queue->HandleSentMessages();
}

bool PassesFilter(const MSG &message, HWND filter, UINT first, UINT last)
{
    if (filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) {
        if (message.hwnd)
            return false; // thread messages only
    } else if (filter && message.hwnd != filter) {
        return false;
    }
    return (first == 0 && last == 0) || (message.message >= first && message.message <= last);
}

DWORD MessageTime() { return static_cast<DWORD>(GetTimerClock().Now()); }

} // namespace

std::shared_ptr<CThreadMessageQueue> CThreadMessageQueue::Current()
{
    if (!t_holder.queue) {
        auto queue = std::make_shared<CThreadMessageQueue>(GetCurrentThreadId());
        {
            std::lock_guard lock(Registry().lock);
            Registry().queues[queue->ThreadId()] = queue;
        }
        t_holder.queue = std::move(queue);
        SetThreadWaitPumpHook(&ServeSentMessagesWhileWaiting);
        AtThreadExit(&CloseCurrentThreadQueue);
    }
    return t_holder.queue;
}

std::shared_ptr<CThreadMessageQueue> CThreadMessageQueue::OfThread(DWORD threadId)
{
    std::lock_guard lock(Registry().lock);
    auto it = Registry().queues.find(threadId);
    return it == Registry().queues.end() ? nullptr : it->second.lock();
}

void CThreadMessageQueue::SetSocketWaitWatcher(SSocketWaitWatcher watcher)
{
    g_socketWaitEnd = watcher.end;
    g_socketWaitBegin = watcher.begin;
}

void CThreadMessageQueue::WakeAll()
{
    std::vector<std::shared_ptr<CThreadMessageQueue>> queues;
    {
        std::lock_guard lock(Registry().lock);
        for (auto &[id, weak] : Registry().queues)
            if (auto queue = weak.lock())
                queues.push_back(std::move(queue));
    }
    for (auto &queue : queues)
        queue->Wake();
}

CThreadMessageQueue::CThreadMessageQueue(DWORD threadId)
    : m_threadId(threadId), m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_lastLook(GetTimerClock().Now())
{
    if (m_wakeFd < 0)
        throw std::runtime_error("cannot create the message queue's wake-up descriptor");
}

CThreadMessageQueue::~CThreadMessageQueue() { ::close(m_wakeFd); }

void CThreadMessageQueue::Wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wakeFd, &one, sizeof one);
}

void CThreadMessageQueue::ClearWake()
{
    std::uint64_t count;
    [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
}

bool CThreadMessageQueue::Post(const MSG &message)
{
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return false;
        m_posted.push_back(message);
        m_posted.back().time = MessageTime();
    }
    // The owner thread looks at its posted messages before it waits: only another thread's post
    // needs to wake it.
    if (GetCurrentThreadId() != m_threadId)
        Wake();
    return true;
}

LRESULT CThreadMessageQueue::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto sent = std::make_shared<SSentMessage>();
    sent->message = MSG{hwnd, message, wParam, lParam, MessageTime(), {}};
    Deliver(sent, INFINITE);
    return sent->result;
}

CThreadMessageQueue::ESendOutcome CThreadMessageQueue::SendWithTimeout(HWND hwnd, UINT message, WPARAM wParam,
                                                                       LPARAM lParam, DWORD milliseconds,
                                                                       LRESULT &result)
{
    auto sent = std::make_shared<SSentMessage>();
    sent->message = MSG{hwnd, message, wParam, lParam, MessageTime(), {}};
    const ESendOutcome outcome = Deliver(sent, milliseconds);
    // Only a handled message's result is final: after a time-out the owner may still write it.
    result = outcome == ESendOutcome::Handled ? sent->result : 0;
    return outcome;
}

LRESULT CThreadMessageQueue::SendTask(std::function<LRESULT()> task)
{
    auto sent = std::make_shared<SSentMessage>();
    sent->task = std::move(task);
    Deliver(sent, INFINITE);
    return sent->result;
}

CThreadMessageQueue::ESendOutcome CThreadMessageQueue::Deliver(const std::shared_ptr<SSentMessage> &sent,
                                                               DWORD milliseconds)
{
    auto self = Current();
    sent->sender = self;
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return ESendOutcome::OwnerEnded;
        m_sent.push_back(sent);
    }
    Wake();
    WakeWaitingThread(m_threadId); // in case the owner blocks in a platform/sync wait
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!sent->done.load(std::memory_order_acquire)) {
        if (self->HandleSentMessages())
            continue;
        DWORD wait = INFINITE;
        if (milliseconds != INFINITE) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                // Taken back unless the owner has begun to handle it; either way the caller stops waiting.
                std::lock_guard lock(m_lock);
                std::erase(m_sent, sent);
                if (!sent->done.load(std::memory_order_acquire))
                    return ESendOutcome::TimedOut;
                break;
            }
            wait = static_cast<DWORD>(left.count());
        }
        self->WaitOnDescriptors(wait, false);
    }
    return sent->handled ? ESendOutcome::Handled : ESendOutcome::OwnerEnded;
}

bool CThreadMessageQueue::IsHung() const
{
    return m_waitingForInput.load() == 0 && GetTimerClock().Now() - m_lastLook.load() >= kHungMilliseconds;
}

bool CThreadMessageQueue::HasSentMessages()
{
    std::lock_guard lock(m_lock);
    return !m_sent.empty();
}

bool CThreadMessageQueue::HandleSentMessages()
{
    bool served = false;
    for (;;) {
        std::shared_ptr<SSentMessage> sent;
        {
            std::lock_guard lock(m_lock);
            if (m_sent.empty())
                return served;
            sent = std::move(m_sent.front());
            m_sent.pop_front();
        }
        const MSG &message = sent->message;
        sent->result = sent->task ? sent->task()
                                  : CallWindowProcedure(message.hwnd, message.message, message.wParam, message.lParam);
        sent->handled = true;
        sent->done.store(true, std::memory_order_release);
        sent->sender->Wake();
        served = true;
    }
}

void CThreadMessageQueue::PostQuit(int exitCode)
{
    {
        std::lock_guard lock(m_lock);
        m_quit = true;
        m_quitCode = exitCode;
    }
    Wake();
}

bool CThreadMessageQueue::TakePosted(MSG &out, HWND filter, UINT first, UINT last, bool remove)
{
    auto it = std::find_if(m_posted.begin(), m_posted.end(),
                           [&](const MSG &message) { return PassesFilter(message, filter, first, last); });
    if (it != m_posted.end()) {
        out = *it;
        if (remove)
            m_posted.erase(it);
        return true;
    }
    const MSG quit{nullptr, WM_QUIT, static_cast<WPARAM>(m_quitCode), 0, MessageTime(), {}};
    if (m_quit && PassesFilter(quit, filter, first, last)) {
        out = quit;
        if (remove)
            m_quit = false;
        return true;
    }
    return false;
}

bool CThreadMessageQueue::TakeTimer(MSG &out, HWND filter, UINT first, UINT last, bool remove)
{
    const ULONGLONG now = GetTimerClock().Now();
    STimer *due = nullptr;
    for (auto &timer : m_timers) {
        const MSG tick{timer.hwnd, WM_TIMER, timer.id, 0, 0, {}};
        if (timer.due <= now && PassesFilter(tick, filter, first, last) && (!due || timer.due < due->due))
            due = &timer;
    }
    if (!due)
        return false;
    out = MSG{due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), static_cast<DWORD>(now), {}};
    if (remove)
        due->due = now + due->elapse;
    return true;
}

DWORD CThreadMessageQueue::MillisecondsToNextTimer(HWND filter, UINT first, UINT last)
{
    const ITimerClock &clock = GetTimerClock();
    if (!clock.Runs())
        return INFINITE; // a manual clock wakes the loops when it moves
    const ULONGLONG now = clock.Now();
    ULONGLONG next = ~0ull;
    for (const auto &timer : m_timers)
        if (PassesFilter(MSG{timer.hwnd, WM_TIMER, timer.id, 0, 0, {}}, filter, first, last))
            next = std::min(next, timer.due);
    if (next == ~0ull)
        return INFINITE;
    return next <= now ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(next - now, INFINITE - 1));
}

bool CThreadMessageQueue::Peek(MSG &out, HWND filter, UINT first, UINT last, UINT options)
{
    return Take(out, filter, first, last, options, true);
}

bool CThreadMessageQueue::Take(MSG &out, HWND filter, UINT first, UINT last, UINT options, bool lookAtSockets)
{
    m_lastLook = GetTimerClock().Now();
    bool watchesSockets = false;
    if (lookAtSockets) {
        std::lock_guard lock(m_lock);
        watchesSockets = !m_sockets.Empty();
    }
    // The look at the sockets also takes the wake-up: the sent messages are served after it, so
    // a message sent meanwhile is never left waiting behind a wake-up already taken.
    if (watchesSockets)
        WaitOnDescriptors(0, true);
    HandleSentMessages();
    const bool remove = (options & PM_REMOVE) != 0;
    {
        std::lock_guard lock(m_lock);
        if (TakePosted(out, filter, first, last, remove))
            return true;
    }
    if (TakePaint(out, filter, first, last))
        return true;
    std::lock_guard lock(m_lock);
    return TakeTimer(out, filter, first, last, remove);
}

// WM_PAINT stays due until the window is validated (BeginPaint), so taking it changes nothing.
bool CThreadMessageQueue::TakePaint(MSG &out, HWND filter, UINT first, UINT last)
{
    std::vector<HWND> candidates;
    {
        std::lock_guard lock(m_lock);
        for (HWND hwnd : m_paint)
            if (PassesFilter(MSG{hwnd, WM_PAINT, 0, 0, 0, {}}, filter, first, last))
                candidates.push_back(hwnd);
    }
    // Checked without the queue's lock: the window table has its own.
    const HWND hwnd = CWindowTable::Instance().FirstNeedingPaint(candidates);
    if (!hwnd)
        return false;
    out = MSG{hwnd, WM_PAINT, 0, 0, MessageTime(), {}};
    return true;
}

void CThreadMessageQueue::RequestPaint(HWND hwnd)
{
    {
        std::lock_guard lock(m_lock);
        if (std::find(m_paint.begin(), m_paint.end(), hwnd) == m_paint.end())
            m_paint.push_back(hwnd);
    }
    Wake();
}

void CThreadMessageQueue::CancelPaint(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    std::erase(m_paint, hwnd);
}

bool CThreadMessageQueue::Get(MSG &out, HWND filter, UINT first, UINT last)
{
    // The wait looked at the sockets and took the wake-up just before: the next take needs no
    // look of its own (it costs a system call).
    for (bool waited = false; !Take(out, filter, first, last, PM_REMOVE, !waited); waited = true) {
        DWORD wait;
        {
            std::lock_guard lock(m_lock);
            wait = MillisecondsToNextTimer(filter, first, last);
            // A timer armed from now on that comes sooner wakes this wait (SetTimer).
            m_waitEnd = wait == INFINITE ? kNoWaitEnd : GetTimerClock().Now() + wait;
        }
        WaitOnDescriptors(wait, true);
        std::lock_guard lock(m_lock);
        m_waitEnd = kNotWaiting;
    }
    return out.message != WM_QUIT;
}

void CThreadMessageQueue::WaitForInput(DWORD milliseconds) { WaitOnDescriptors(milliseconds, true); }

void CThreadMessageQueue::WaitOnDescriptors(DWORD milliseconds, bool withSockets)
{
    // Every wait here serves the messages sent to the thread, so the thread is not hung in it.
    struct SWaiting {
        std::atomic<int> &count;
        explicit SWaiting(std::atomic<int> &c) : count(c) { ++count; }
        ~SWaiting() { --count; }
    } waiting(m_waitingForInput);
    std::vector<pollfd> fds{pollfd{m_wakeFd, POLLIN, 0}};
    if (withSockets) {
        std::lock_guard lock(m_lock);
        m_sockets.Prepare(fds);
    }
    const int timeout =
        milliseconds == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(milliseconds, 0x7FFFFFFF));
    const auto begin = fds.size() > 1 && timeout != 0 ? g_socketWaitBegin.load() : nullptr;
    const auto end = begin && begin(fds) ? g_socketWaitEnd.load() : nullptr;
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (end)
        end();
    if (ready <= 0)
        return;
    if (fds[0].revents)
        ClearWake();
    if (!withSockets)
        return;
    std::vector<MSG> notifications;
    std::lock_guard lock(m_lock);
    m_sockets.Collect(fds, 1, notifications);
    for (MSG &notification : notifications) {
        notification.time = MessageTime();
        m_posted.push_back(notification);
    }
}

UINT_PTR CThreadMessageQueue::SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    constexpr UINT kMinimumElapse = 10; // a shorter interval would keep the loop from sleeping
    elapse = std::max(elapse, kMinimumElapse);
    bool wake = false;
    {
        std::lock_guard lock(m_lock);
        if (m_closed)
            return 0;
        auto it = std::find_if(m_timers.begin(), m_timers.end(),
                               [&](const STimer &timer) { return timer.hwnd == hwnd && timer.id == id; });
        if (it == m_timers.end()) {
            if (!hwnd)
                id = m_nextThreadTimerId++; // thread timers get an id of their own
            it = m_timers.insert(m_timers.end(), STimer{hwnd, id, elapse, proc, 0});
        }
        it->elapse = elapse;
        it->proc = proc;
        it->due = GetTimerClock().Now() + elapse;
        // The owner itself computes its next wait after this; a manual clock wakes the loops when
        // it moves.
        wake = GetCurrentThreadId() != m_threadId && GetTimerClock().Runs() && m_waitEnd != kNotWaiting &&
               it->due < m_waitEnd;
    }
    if (wake)
        Wake();
    return hwnd ? (id ? id : 1) : id;
}

bool CThreadMessageQueue::KillTimer(HWND hwnd, UINT_PTR id)
{
    std::lock_guard lock(m_lock);
    return std::erase_if(m_timers,
                         [&](const STimer &timer) { return timer.hwnd == hwnd && timer.id == id; }) > 0;
}

bool CThreadMessageQueue::IsTimerProc(HWND hwnd, UINT_PTR id, TIMERPROC proc)
{
    std::lock_guard lock(m_lock);
    return std::any_of(m_timers.begin(), m_timers.end(), [&](const STimer &timer) {
        return timer.hwnd == hwnd && timer.id == id && timer.proc == proc;
    });
}

void CThreadMessageQueue::WatchSocket(int fd, HWND hwnd, UINT message, long events)
{
    {
        std::lock_guard lock(m_lock);
        // Plain variables, not a structured binding: clang 14 (the fuzz build) cannot capture one.
        const std::pair<HWND, UINT> previous = m_sockets.Watch(fd, hwnd, message, events);
        const HWND previousWindow = previous.first;
        const UINT previousMessage = previous.second;
        // Notifications still queued belong to the registration that ends here.
        std::erase_if(m_posted, [&](const MSG &queued) {
            return previousWindow && queued.hwnd == previousWindow && queued.message == previousMessage &&
                   queued.wParam == static_cast<WPARAM>(fd);
        });
    }
    Wake();
}

void CThreadMessageQueue::ReenableSocket(int fd, long events)
{
    {
        std::lock_guard lock(m_lock);
        m_sockets.Reenable(fd, events);
    }
    // The owner thread prepares its next poll afresh: only a loop of another thread's asking
    // needs waking.
    if (GetCurrentThreadId() != m_threadId)
        Wake();
}

void CThreadMessageQueue::ForgetWindow(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    std::erase_if(m_timers, [hwnd](const STimer &timer) { return timer.hwnd == hwnd; });
    std::erase(m_paint, hwnd);
    m_sockets.ForgetWindow(hwnd);
}

void CThreadMessageQueue::Close()
{
    std::deque<std::shared_ptr<SSentMessage>> pending;
    {
        std::lock_guard lock(m_lock);
        m_closed = true;
        pending.swap(m_sent);
        // Tasks posted to this thread will never run now; they go with the queue.
        for (const MSG &message : m_posted)
            if (!message.hwnd && message.message == WM_QX_POSTEDTASK && message.lParam)
                delete reinterpret_cast<std::function<void()> *>(message.lParam);
        m_posted.clear();
        m_timers.clear();
    }
    for (auto &sent : pending) {
        sent->done.store(true, std::memory_order_release);
        sent->sender->Wake();
    }
}
