#include "platform/com/WorkerPool.h"

#include "platform/sync/Waitable.h"

namespace {

constexpr int kKeptIdleThreads = 8;

} // namespace

CWorkerPool &CWorkerPool::Instance()
{
    static auto *pool = new CWorkerPool(kKeptIdleThreads);
    return *pool;
}

bool CWorkerPool::Run(std::function<void()> work)
{
    {
        std::lock_guard lock(m_lock);
        // Each idle thread takes one piece of work: only while some are not yet spoken for.
        if (static_cast<int>(m_work.size()) < m_idle) {
            m_work.push_back(std::move(work));
            m_wake.notify_one();
            return true;
        }
    }
    HANDLE thread = StartThread([this, work = std::move(work)]() mutable {
        work();
        work = nullptr; // what the work holds goes before the thread waits
        Serve();
    });
    if (!thread)
        return false;
    CloseHandle(thread);
    return true;
}

int CWorkerPool::IdleThreads()
{
    std::lock_guard lock(m_lock);
    return m_idle;
}

void CWorkerPool::Serve()
{
    std::unique_lock lock(m_lock);
    while (m_idle < m_keptIdle) {
        ++m_idle;
        m_wake.wait(lock, [this] { return !m_work.empty(); });
        --m_idle;
        std::function<void()> work = std::move(m_work.front());
        m_work.pop_front();
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
    }
}
