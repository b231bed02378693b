#pragma once
// What the threads of a process did, as the kernel counts it: the CPU time each has run
// (/proc/<pid>/task/<tid>/schedstat, in nanoseconds) and how often each went to sleep of its own
// accord (voluntary_ctxt_switches of its status): a thread that sleeps until something wakes it
// counts one for each wake-up. A preemption (the machine's load) is not counted.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <sys/types.h>

namespace bench_idle {

struct SThreadActivity {
    long long cpuNs = 0;
    long long wakes = 0;
};

// Every thread of `pid` now, by thread id; empty when the process has gone.
inline std::map<pid_t, SThreadActivity> ThreadActivity(pid_t pid)
{
    std::map<pid_t, SThreadActivity> threads;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto &entry : std::filesystem::directory_iterator(tasks, error)) {
        SThreadActivity activity;
        std::ifstream schedstat(entry.path() / "schedstat");
        if (!(schedstat >> activity.cpuNs))
            continue; // the thread ended meanwhile
        std::ifstream status(entry.path() / "status");
        const std::string name = "voluntary_ctxt_switches:";
        for (std::string line; std::getline(status, line);)
            if (line.rfind(name, 0) == 0)
                activity.wakes = std::atoll(line.c_str() + name.size());
        threads[static_cast<pid_t>(std::atol(entry.path().filename().c_str()))] = activity;
    }
    return threads;
}

// What each thread did from `before` to `after`; a thread that began meanwhile counts from zero.
inline std::map<pid_t, SThreadActivity> Since(const std::map<pid_t, SThreadActivity> &before,
                                              const std::map<pid_t, SThreadActivity> &after)
{
    std::map<pid_t, SThreadActivity> delta;
    for (const auto &[tid, now] : after) {
        const auto earlier = before.find(tid);
        const SThreadActivity start = earlier == before.end() ? SThreadActivity{} : earlier->second;
        delta[tid] = {now.cpuNs - start.cpuNs, now.wakes - start.wakes};
    }
    return delta;
}

inline SThreadActivity Total(const std::map<pid_t, SThreadActivity> &threads)
{
    SThreadActivity total;
    for (const auto &[tid, activity] : threads) {
        total.cpuNs += activity.cpuNs;
        total.wakes += activity.wakes;
    }
    return total;
}

} // namespace bench_idle
