#pragma once
// Allocations counted in a release build, in this process and in the processes it starts. A
// benchmark program is linked with a counting malloc (CountingMalloc.cpp), and the same counter,
// built as a library to preload, counts in a program the benchmark starts. Each process counts
// every block it allocates (malloc, calloc, realloc: new and BSTRs too) on any thread. With
// kCountsFolder naming a folder in its environment, a process also shows its count in the file
// "<folder>/<pid>" (8 bytes), which another process reads while it runs.

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include <sys/types.h>

namespace bench_allocations {

constexpr const char *kCountsFolder = "QX_ALLOCATION_COUNTS";

// What this process allocated since it started.
std::uint64_t OfThisProcess();
// What the calling thread allocated since it started.
std::uint64_t OfThisThread();

// What the process `pid` allocated since it started, from its file in `folder`; none when it shows
// no count (it was started without the counter).
inline std::optional<std::uint64_t> OfProcess(const std::string &folder, pid_t pid)
{
    std::ifstream file(folder + "/" + std::to_string(pid), std::ios::binary);
    std::uint64_t count = 0;
    if (!file.read(reinterpret_cast<char *>(&count), sizeof count))
        return std::nullopt;
    return count;
}

} // namespace bench_allocations
