#pragma once
// Recursive critical section (observers re-enter the subject that notifies them) and a
// scoped lock over it. A thread with a message queue keeps handling the messages sent to it
// while it waits for the section, as it does in the platform's waits: a worker that holds a
// section and sends to the user-interface thread never deadlocks with it.

#include "platform/sync/Waitable.h"

#include <mutex>

class CCriticalSection {
public:
    void Lock()
    {
        if (!ThreadHasWaitPump())
            m_mutex.lock();
        else if (!m_mutex.try_lock())
            AcquireServingSentMessages([this] { return m_mutex.try_lock(); });
    }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }

    // Lockable names, so std::lock_guard and std::unique_lock work on it too.
    void lock() { Lock(); }
    void unlock() { Unlock(); }
    bool try_lock() { return TryLock(); }

private:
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
