#pragma once
// An object that wants to hear about changes of one or more subjects (CSubject).

#include "core/StateChangedEvent.h"

class IObserver {
public:
    virtual ~IObserver() = default;

    // Called on the notifying thread with the id of the subject that changed. The event
    // belongs to the subject and lives only during the call: copy what is needed.
    virtual void Update(int subjectId, IStateChangedEvent *event) = 0;
};
