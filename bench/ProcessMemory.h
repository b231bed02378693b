#pragma once
// Memory as the benchmarks report it: this process's heap in use, and the figures of the
// /proc/<pid>/status of this process or another.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>

#include <sys/types.h>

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

} // namespace bench_memory
