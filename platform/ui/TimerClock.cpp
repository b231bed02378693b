/*
 * Holds the process-wide clock behind an atomic pointer; replacing it or advancing the manual
 * clock stores the new value before waking the message loops, so a woken loop reads the new time.
 */
#include "platform/ui/TimerClock.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/ThreadMessageQueue.h"

namespace {

class CMonotonicClock : public ITimerClock {
public:
    ULONGLONG Now() const override { return GetTickCount64(); }
    bool Runs() const override { return true; }
};

CMonotonicClock g_monotonic;
std::atomic<ITimerClock *> g_clock{&g_monotonic};

} // namespace

void SetTimerClock(ITimerClock *clock)
{
    g_clock.store(clock ? clock : &g_monotonic);
    CThreadMessageQueue::WakeAll();
}

ITimerClock &GetTimerClock() { return *g_clock.load(); }

void CManualTimerClock::Advance(ULONGLONG milliseconds)
{
    m_now.fetch_add(milliseconds);
    CThreadMessageQueue::WakeAll();
}
