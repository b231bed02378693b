#pragma once
// What the application controller called on a test's doubles: one text per call, such as
// "OnSessionStateChanged(1)", in order, from whatever thread called, with that thread's id. A
// test waits for a call, counts calls, and scripts what follows one ("then", on the calling
// thread, after the call has been recorded).

#include "platform/win/Types.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testing_application {

// "name(arguments)".
inline std::string CallText(const char *name, const std::string &arguments)
{
    return std::string(name) + "(" + arguments + ")";
}
inline std::string FlagText(bool value) { return value ? "true" : "false"; }

class CCallRecord {
public:
    // Records `call` and runs what is scripted to follow it.
    void Add(const std::string &call);
    // Runs `action` after every later call equal to `call`, on the calling thread.
    void Then(const std::string &call, std::function<void()> action);
    // Waits until `call` has been recorded `count` times in all; false after 20 s.
    bool WaitFor(const std::string &call, std::size_t count = 1);
    std::size_t Count(const std::string &call);
    // Every call in order, or only those beginning with `prefix`.
    std::vector<std::string> Calls(const std::string &prefix = "");
    // The thread that made the last call equal to `call`; 0 when none.
    DWORD ThreadOf(const std::string &call);
    void Clear();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::pair<std::string, DWORD>> m_calls;
    std::multimap<std::string, std::function<void()>> m_followUps;
};

} // namespace testing_application
