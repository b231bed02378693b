#pragma once
// Memory as the benchmarks report it: this process's heap in use, and the figures of the
// /proc/<pid>/status of this process or another; and the other processes a benchmark measures:
// found by their program and state root, awaited until they end.

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <string>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QX_SANITIZED_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QX_SANITIZED_HEAP 1
#endif
#endif
#if QX_SANITIZED_HEAP
#include <sanitizer/allocator_interface.h>
#endif

namespace bench_memory {

// The heap in use, small blocks and mapped ones: the sanitizers keep their own allocator, which
// mallinfo2 does not see.
inline std::size_t HeapInUse()
{
#if QX_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
#endif
}

// A number from a "Name:   value kB" line of the status (`name` with its colon) of the process
// `pid` (0: this one).
inline long StatusKiB(const char *name, pid_t pid = 0)
{
    std::ifstream status("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0)
            return std::atol(line.c_str() + std::strlen(name));
    return 0;
}

inline long ResidentKiB(pid_t pid = 0) { return StatusKiB("VmRSS:", pid); }
inline long PeakResidentKiB(pid_t pid = 0) { return StatusKiB("VmHWM:", pid); }

// The peak of the process `pid` (0: this one) starts again from its present size.
inline void ResetPeakResident(pid_t pid = 0)
{
    std::ofstream("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/clear_refs") << "5";
}

// A process other than this one that runs `program` with the state root `root`; 0 when none does.
inline pid_t ProcessInStateRoot(const std::string &program, const std::string &root)
{
    std::error_code error;
    const std::filesystem::path wanted = std::filesystem::canonical(program, error);
    const std::string variable = "QX_STATE_ROOT=" + root + '\0';
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || std::stol(name) == getpid() ||
            std::filesystem::read_symlink(entry.path() / "exe", error) != wanted)
            continue;
        std::ifstream environment(entry.path() / "environ", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(environment)),
                               std::istreambuf_iterator<char>());
        if (text.rfind(variable, 0) == 0 || text.find('\0' + variable) != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    return 0;
}

// Waits until the process `pid` has ended (at once when it has already).
inline void WaitForProcessExit(pid_t pid)
{
    const int descriptor = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0)
        return;
    pollfd ended{descriptor, POLLIN, 0};
    while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    ::close(descriptor);
}

} // namespace bench_memory
