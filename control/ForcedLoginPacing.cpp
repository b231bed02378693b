#include "control/ForcedLoginPacing.h"

#include <algorithm>

CForcedLoginPacing::SStep CForcedLoginPacing::OnRequest(ULONGLONG now)
{
    std::lock_guard lock(m_lock);
    // The last login may still be waiting (a request that comes meanwhile is within the run too).
    const bool continuesRun = m_requests > 0 && now < m_lastLogin + kRunWindow;
    m_requests = continuesRun ? m_requests + 1 : 1;
    SStep step;
    step.request = m_requests;
    if (m_requests >= kRunLimit) {
        step.stop = true;
        m_requests = 0;
        return step;
    }
    if (m_requests > 1) {
        step.delay = kFirstDelay;
        for (int doubled = 2; doubled < m_requests && step.delay < kLongestDelay; ++doubled)
            step.delay = std::min<DWORD>(step.delay * 2, kLongestDelay);
    }
    m_lastLogin = now + step.delay;
    return step;
}
