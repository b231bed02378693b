#include "platform/sync/CriticalSection.h"

CCriticalSection::~CCriticalSection()
{
    if (HANDLE released = m_released.load())
        CloseHandle(released);
}

HANDLE CCriticalSection::ReleaseEvent()
{
    HANDLE event = m_released.load();
    if (event)
        return event;
    HANDLE made = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    if (m_released.compare_exchange_strong(event, made))
        return made;
    CloseHandle(made); // another waiter made it first
    return event;
}

void CCriticalSection::LockServingSentMessages()
{
    const HANDLE released = ReleaseEvent();
    m_queueWaiters.fetch_add(1);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Each release while a waiter is counted sets the event, so a try that fails is followed by
    // a wake-up; the wait serves the messages sent to this thread meanwhile.
    while (!m_mutex.try_lock())
        WaitForSingleObject(released, INFINITE);
    m_queueWaiters.fetch_sub(1);
}

void CCriticalSection::WakeQueueWaiter() { SetEvent(m_released.load()); }
