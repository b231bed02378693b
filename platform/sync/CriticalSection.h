#pragma once
// Recursive critical section (observers re-enter the subject that notifies them) and a
// scoped lock over it. A thread with a message queue keeps handling the messages sent to it
// while it waits for the section, as it does in the platform's waits: a worker that holds a
// section and sends to the user-interface thread never deadlocks with it. Such a thread sleeps
// until the section is released or a message is sent to it; it never polls.

#include "platform/sync/Waitable.h"

#include <atomic>
#include <mutex>

class CCriticalSection {
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection &) = delete;
    CCriticalSection &operator=(const CCriticalSection &) = delete;

    void Lock()
    {
        if (!ThreadHasWaitPump())
            m_mutex.lock();
        else if (!m_mutex.try_lock())
            LockServingSentMessages();
    }
    void Unlock()
    {
        // Once released, the section may be destroyed by the thread that takes it next: nothing of
        // it is read after the release, the waiters are looked up by its address.
        const void *section = this;
        m_mutex.unlock();
        // Ordered against a waiter's count-then-try (see LockServingSentMessages): either the
        // waiter's try sees the section free or this sees the waiter.
        std::atomic_thread_fence(std::memory_order_seq_cst);
        WakeQueueWaiter(section);
    }
    bool TryLock() { return m_mutex.try_lock(); }

    // Lockable names, so std::lock_guard and std::unique_lock work on it too.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
    // A thread with a message queue: waits (serving sent messages) on its section's release
    // event, which the waiters' table holds while any of them waits.
    void LockServingSentMessages();
    // Wakes one of the section's waiters, if it has any.
    static void WakeQueueWaiter(const void *section);

    std::recursive_mutex m_mutex;
};

// Holds a critical section for its scope; Unlock/Lock release and retake it early.
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection *section, bool initialLock = true) : m_section(section)
    {
        if (initialLock)
            Lock();
    }
    ~CSingleLock()
    {
        if (m_locked)
            m_section->Unlock();
    }
    CSingleLock(const CSingleLock &) = delete;
    CSingleLock &operator=(const CSingleLock &) = delete;

    void Lock()
    {
        if (!m_locked) {
            m_section->Lock();
            m_locked = true;
        }
    }
    void Unlock()
    {
        if (m_locked) {
            m_section->Unlock();
            m_locked = false;
        }
    }
    bool IsLocked() const { return m_locked; }

private:
    CCriticalSection *m_section;
    bool m_locked = false;
};
