#pragma once
// Base of the models: keeps a list of observers and hands each change event to them,
// synchronously, on the notifying thread, in attach order.
//
// One recursive lock covers attach, detach and the whole notification. An observer may
// therefore attach, detach or notify the same subject from inside Update on that thread
// without blocking, while other threads wait until the notification is over.
//
// Rules while a notification runs:
// - the number of observers is read once at its start: an observer attached during it does
//   not receive that event;
// - an observer detached during it is not called afterwards for that event (its entry is
//   marked in place and removed when the outermost notification ends), so an observer may
//   detach itself or another one, and the detached object may even be destroyed at once.

#include "core/Observer.h"
#include "platform/sync/CriticalSection.h"

#include <vector>

class CSubject {
public:
    explicit CSubject(int subjectId);
    virtual ~CSubject();
    CSubject(const CSubject &) = delete;
    CSubject &operator=(const CSubject &) = delete;

    // Appends the observer; attaching twice makes two entries (a null entry is kept and
    // stepped over when notifying).
    void Attach(IObserver *observer);
    // Removes every entry equal to the observer; an unknown observer is ignored.
    void Detach(IObserver *observer);
    // Calls Update(subject id, event) on each observer. An exception from an observer
    // reaches the caller with the lock released; the observers after it are not called.
    void Notify(IStateChangedEvent *event);

private:
    struct SEntry {
        IObserver *observer;
        bool detached;
    };

    void RemoveDetachedEntries();

    int m_subjectId;
    CCriticalSection m_lock;
    std::vector<SEntry> m_observers;
    // Nesting depth of Notify on the lock-holding thread; entries detached meanwhile are
    // removed when the outermost notification ends.
    int m_notifyDepth = 0;
};
