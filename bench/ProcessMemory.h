#pragma once
// The memory figures the benchmarks give: a process's resident size and peak from its
// /proc/<pid>/status, and the heap this process has in use.

#include <cstddef>
#include <fstream>
#include <string>

#include <malloc.h>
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

namespace process_memory {

// A figure of the status in KiB, by its name ("VmRSS": resident now, "VmHWM": the peak), of the
// process `pid` (0: this one); 0 when there is none.
inline long StatusKiB(const std::string &field, pid_t pid = 0)
{
    std::ifstream status("/proc/" + (pid ? std::to_string(pid) : std::string("self")) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.size() > field.size() && line.compare(0, field.size(), field) == 0 &&
            line[field.size()] == ':')
            return std::stol(line.substr(field.size() + 1));
    return 0;
}
inline long ResidentKiB(pid_t pid = 0) { return StatusKiB("VmRSS", pid); }
inline long PeakResidentKiB(pid_t pid = 0) { return StatusKiB("VmHWM", pid); }

// The heap this process has in use in bytes, small blocks and mapped ones (the sanitizers keep
// their own allocator, which mallinfo2 does not see).
inline std::size_t HeapInUse()
{
#if QX_SANITIZED_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 heap = mallinfo2();
    return heap.uordblks + heap.hblkhd;
#endif
}

} // namespace process_memory
