#pragma once
// The clock that window timers run on. By default it is the monotonic clock; tests install a
// manual clock and move it forward, and every message loop then delivers the timers that have
// become due at once.

#include "platform/win/Types.h"

#include <atomic>

class ITimerClock {
public:
    virtual ~ITimerClock() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual ULONGLONG Now() const = 0;
    // True when time passes by itself (loops then sleep until the next timer is due); false for
    // a clock that only moves when told to (loops then sleep until it moves).
    virtual bool Runs() const = 0;
};

// Installs `clock` for every thread (null: the monotonic clock again). The caller keeps it alive
// until it is replaced. Waiting loops re-check their timers against the new clock.
void SetTimerClock(ITimerClock *clock);
ITimerClock &GetTimerClock();

// A clock that stands still until Advance moves it.
class CManualTimerClock : public ITimerClock {
public:
    explicit CManualTimerClock(ULONGLONG start = 1000) : m_now(start) {}
    ULONGLONG Now() const override { return m_now.load(); }
    bool Runs() const override { return false; }
    // Moves the clock forward and wakes every message loop so that due timers fire.
    void Advance(ULONGLONG milliseconds);

private:
    std::atomic<ULONGLONG> m_now;
};
