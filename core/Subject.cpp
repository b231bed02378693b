#include "core/Subject.h"

#include <algorithm>

CSubject::CSubject(int subjectId) : m_subjectId(subjectId) {}

CSubject::~CSubject() = default;

void CSubject::Attach(IObserver *observer)
{
    CSingleLock lock(&m_lock);
    m_observers.push_back({observer, false});
}

void CSubject::Detach(IObserver *observer)
{
    CSingleLock lock(&m_lock);
    if (m_notifyDepth == 0) {
        std::erase_if(m_observers, [observer](const SEntry &entry) { return entry.observer == observer; });
        return;
    }
    // A notification is walking the list by position: mark the entries instead of moving the
    // others, so that nobody is skipped or called twice.
    for (SEntry &entry : m_observers) {
        if (entry.observer == observer)
            entry.detached = true;
    }
}

void CSubject::Notify(IStateChangedEvent *event)
{
    CSingleLock lock(&m_lock);
    const size_t count = m_observers.size();
    if (count == 0)
        return;

    // Leaves the notification level also when an observer throws.
    struct SDepthGuard {
        CSubject &subject;
        ~SDepthGuard()
        {
            if (--subject.m_notifyDepth == 0)
                subject.RemoveDetachedEntries();
        }
    } guard{*this};
    ++m_notifyDepth;

    // By position, not by iterator: observers may attach (growing the list) from Update.
    for (size_t i = 0; i < count && i < m_observers.size(); ++i) {
        const SEntry entry = m_observers[i];
        if (entry.observer != nullptr && !entry.detached)
            entry.observer->Update(m_subjectId, event);
    }
}

void CSubject::RemoveDetachedEntries()
{
    std::erase_if(m_observers, [](const SEntry &entry) { return entry.detached; });
}
