#include "platform/sync/CriticalSection.h"

#include <unordered_map>

namespace {

// Threads with a queue that wait for any section of the process: a release looks no further
// while there is none.
std::atomic<int> g_queueWaiters{0};

// The threads with a queue that wait for one section, and the auto-reset event they sleep on.
struct SQueueWaiters {
    int count = 0;
    HANDLE released = nullptr;
};

// The waiters by section. Kept outside the sections, so that a release never reads a section
// that another thread may already have taken and destroyed; never destroyed itself, as a
// section may be released while the process exits.
class CQueueWaiterTable {
public:
    static CQueueWaiterTable &Instance()
    {
        static auto *table = new CQueueWaiterTable;
        return *table;
    }

    HANDLE Join(const void *section)
    {
        std::lock_guard lock(m_lock);
        SQueueWaiters &waiters = m_sections[section];
        if (!waiters.released)
            waiters.released = CreateEvent(nullptr, FALSE, FALSE, nullptr);
        ++waiters.count;
        return waiters.released;
    }
    void Leave(const void *section)
    {
        std::lock_guard lock(m_lock);
        const auto found = m_sections.find(section);
        if (found == m_sections.end() || --found->second.count > 0)
            return;
        CloseHandle(found->second.released);
        m_sections.erase(found);
    }
    void Wake(const void *section)
    {
        std::lock_guard lock(m_lock);
        const auto found = m_sections.find(section);
        if (found != m_sections.end())
            SetEvent(found->second.released);
    }

private:
    std::mutex m_lock;
    std::unordered_map<const void *, SQueueWaiters> m_sections;
};

} // namespace

void CCriticalSection::LockServingSentMessages()
{
    CQueueWaiterTable &table = CQueueWaiterTable::Instance();
    const HANDLE released = table.Join(this);
    g_queueWaiters.fetch_add(1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Each release while a waiter is counted sets the event, so a try that fails is followed by
    // a wake-up; the wait serves the messages sent to this thread meanwhile.
    while (!m_mutex.try_lock())
        WaitForSingleObject(released, INFINITE);
    g_queueWaiters.fetch_sub(1);
    table.Leave(this);
}

void CCriticalSection::WakeQueueWaiter(const void *section)
{
    if (g_queueWaiters.load() > 0)
        CQueueWaiterTable::Instance().Wake(section);
}
