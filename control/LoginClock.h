#pragma once
// The time the application controller's login rules go by: the delay of a delayed login, the
// pause after a failed connection and the spacing of logouts. A monotonic clock, so a change of
// the wall clock neither shortens nor stretches them; tests hand in a clock they drive.

#include "platform/sync/Waitable.h"

#include <vector>

class ILoginClock {
public:
    virtual ~ILoginClock() = default;

    // Milliseconds since an arbitrary start; never goes back.
    virtual ULONGLONG Now() = 0;
    // Waits until one of `events` is signalled or `milliseconds` have passed on this clock; true
    // when an event ended the wait.
    virtual bool Wait(const std::vector<HANDLE> &events, DWORD milliseconds) = 0;
};

// The machine's monotonic clock and the platform's waits (which serve the messages sent to a
// user-interface thread while it waits).
class CSystemLoginClock : public ILoginClock {
public:
    ULONGLONG Now() override { return GetTickCount64(); }
    bool Wait(const std::vector<HANDLE> &events, DWORD milliseconds) override
    {
        const DWORD result =
            WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, milliseconds);
        return result < WAIT_OBJECT_0 + events.size();
    }
};
