#pragma once
// A clock for the application controller's login rules that only the test moves: Now() stands
// still until Advance, and a wait ends when one of its events is signalled or the test has
// advanced the clock past its end. A test can run something on a thread just before it waits.

#include "control/LoginClock.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace testing_application {

class CFakeLoginClock : public ILoginClock {
public:
    ULONGLONG Now() override { return m_now; }
    bool Wait(const std::vector<HANDLE> &events, DWORD milliseconds) override;

    void Advance(DWORD milliseconds) { m_now += milliseconds; }
    // How many threads wait on this clock now (their end is fixed), and how many waits have
    // begun since the clock was made.
    int Waiting() const { return m_waiting; }
    int Begun() const { return m_begun; }
    // The length of every wait begun so far, in the order they began.
    std::vector<DWORD> WaitLengths() const;
    // Runs on the waiting thread before each wait begins (set it before the threads start).
    void SetBeforeWait(std::function<void()> action);

private:
    std::atomic<ULONGLONG> m_now{1000000};
    std::atomic<int> m_waiting{0};
    std::atomic<int> m_begun{0};
    mutable std::mutex m_lock;
    std::function<void()> m_beforeWait; // guarded by m_lock
    std::vector<DWORD> m_lengths;       // guarded by m_lock
};

} // namespace testing_application
