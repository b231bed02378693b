/*
 * Compares a client's new view with its last one, line by line, and reports under the lock what
 * the last view cannot account for.
 */
#include "testing/desktop_session/ShownLines.h"

#include <algorithm>

namespace desktop_session {

void CShownLines::Show(const std::vector<std::string> &now)
{
    const Clock::time_point at = Clock::now();
    std::lock_guard lock(m_lock);
    std::vector<std::string> before = m_last;
    for (const std::string &line : now) {
        const auto seen = std::find(before.begin(), before.end(), line);
        // One match uses up one old line: after [a], the view [a, a] reports a single a.
        if (seen != before.end())
            before.erase(seen);
        else
            m_report(line, at);
    }
    m_last = now;
}

} // namespace desktop_session
