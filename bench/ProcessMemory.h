#pragma once
// This process's memory as the benchmarks report it: the heap in use, and the figures of
// /proc/self/status.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <string>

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

// The heap in use: the sanitizers keep their own allocator, which mallinfo2 does not see.
inline std::size_t HeapInUse()
{
#if QX_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// A number from a "Name:   value kB" line of /proc/self/status (`name` with its colon).
inline long StatusKiB(const char *name)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(name, 0) == 0)
            return std::atol(line.c_str() + std::strlen(name));
    return 0;
}

inline long ResidentKiB() { return StatusKiB("VmRSS:"); }
inline long PeakResidentKiB() { return StatusKiB("VmHWM:"); }

} // namespace bench_memory
