/*
 * Implements a wait that ends by real events or by a clock the test moves, noting each requested
 * length beforehand.
 */
#include "testing/application/FakeLoginClock.h"

namespace testing_application {

void CFakeLoginClock::SetBeforeWait(std::function<void()> action)
{
    std::lock_guard lock(m_lock);
    m_beforeWait = std::move(action);
}

std::vector<DWORD> CFakeLoginClock::WaitLengths() const
{
    std::lock_guard lock(m_lock);
    return m_lengths;
}

bool CFakeLoginClock::Wait(const std::vector<HANDLE> &events, DWORD milliseconds)
{
    std::function<void()> beforeWait;
    {
        std::lock_guard lock(m_lock);
        beforeWait = m_beforeWait;
        m_lengths.push_back(milliseconds);
    }
    if (beforeWait)
        beforeWait();
    // Fixed after the action has run and before m_waiting rises. If the action advances the clock
    // from 1000000 by 500, a wait of 2000 ends at 1002500.
    const ULONGLONG end = m_now + milliseconds;
    ++m_waiting;
    ++m_begun;
    bool signalled = false;
    // The events are looked at in short real steps; the time is the test's.
    while (m_now < end) {
        const DWORD result = WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, 1);
        // Timeout and failure codes lie above this range, so the loop goes on.
        if (result < WAIT_OBJECT_0 + events.size()) {
            signalled = true;
            break;
        }
    }
    --m_waiting;
    return signalled;
}

} // namespace testing_application
