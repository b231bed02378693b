/*
 * Keeps a log of calls, each with its thread id, that several threads can write while a test waits
 * on it. Add appends an entry, wakes the waiters and then runs the follow-ups registered for that
 * exact text.
 */
#include "testing/application/CallRecord.h"
#include "testing/support/Deadline.h"

#include "platform/sync/Waitable.h"

#include <algorithm>
#include <chrono>

namespace testing_application {

void CCallRecord::Add(const std::string &call)
{
    // The actions are copied out and run after the lock is released; one that called Add or Then
    // under it would deadlock.
    std::vector<std::function<void()>> followUps;
    {
        std::lock_guard lock(m_lock);
        m_calls.emplace_back(call, GetCurrentThreadId());
        auto [first, last] = m_followUps.equal_range(call);
        for (auto it = first; it != last; ++it)
            followUps.push_back(it->second);
        m_changed.notify_all();
    }
    for (auto &action : followUps)
        action();
}

void CCallRecord::Then(const std::string &call, std::function<void()> action)
{
    std::lock_guard lock(m_lock);
    // Several actions may follow one call and run in the order they were added. They are not used
    // up by running.
    m_followUps.emplace(call, std::move(action));
}

bool CCallRecord::WaitFor(const std::string &call, std::size_t count)
{
    std::unique_lock lock(m_lock);
    // The whole log is counted, so calls recorded before the wait began satisfy it at once.
    return m_changed.wait_for(lock, testing_support::Scaled(std::chrono::seconds(20)), [&] {
        return static_cast<std::size_t>(std::count_if(m_calls.begin(), m_calls.end(),
                                                      [&](const auto &entry) { return entry.first == call; })) >=
               count;
    });
}

std::size_t CCallRecord::Count(const std::string &call)
{
    std::lock_guard lock(m_lock);
    return std::count_if(m_calls.begin(), m_calls.end(), [&](const auto &entry) { return entry.first == call; });
}

std::vector<std::string> CCallRecord::Calls(const std::string &prefix)
{
    std::lock_guard lock(m_lock);
    std::vector<std::string> calls;
    for (const auto &entry : m_calls) {
        // An empty prefix matches every entry.
        if (entry.first.compare(0, prefix.size(), prefix) == 0)
            calls.push_back(entry.first);
    }
    return calls;
}

DWORD CCallRecord::ThreadOf(const std::string &call)
{
    std::lock_guard lock(m_lock);
    for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it) {
        if (it->first == call)
            return it->second;
    }
    return 0;
}

void CCallRecord::Clear()
{
    std::lock_guard lock(m_lock);
    // Scripted follow-ups stay in force.
    m_calls.clear();
}

} // namespace testing_application
