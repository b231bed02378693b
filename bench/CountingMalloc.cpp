// The counting malloc of AllocationCount.h. It hands every request on to the C library's own
// allocator, so free, malloc_usable_size and mallinfo2 stay the library's; only the functions that
// make a new block are replaced. Linked into a program, its definitions come before the C
// library's; preloaded (LD_PRELOAD), they come before those of every module of the program.

#include "bench/AllocationCount.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// The sanitizers replace the allocator themselves: nothing is counted.
std::uint64_t bench_allocations::OfThisProcess() { return 0; }
std::uint64_t bench_allocations::OfThisThread() { return 0; }
#else

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
}

namespace {

using Counter = std::atomic<std::uint64_t>;
static_assert(Counter::is_always_lock_free && sizeof(Counter) == sizeof(std::uint64_t));

// Counts here until the file of kCountsFolder is mapped, and there afterwards.
Counter g_beforeShown{0};
Counter *g_count = &g_beforeShown;

// Each thread's own count too (initial-exec: no allocation on the way to it).
thread_local std::uint64_t t_count __attribute__((tls_model("initial-exec"))) = 0;

void Count()
{
    g_count->fetch_add(1, std::memory_order_relaxed);
    ++t_count;
}

// Maps the process's file of kCountsFolder, when the environment names one, before main and
// before the threads of the program start.
__attribute__((constructor)) void ShowCount()
{
    const char *folder = std::getenv(bench_allocations::kCountsFolder);
    if (!folder || !*folder)
        return;
    const std::string path = std::string(folder) + "/" + std::to_string(getpid());
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    void *shown = MAP_FAILED;
    if (ftruncate(file, sizeof(Counter)) == 0)
        shown = mmap(nullptr, sizeof(Counter), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    close(file);
    if (shown == MAP_FAILED)
        return;
    auto *counter = new (shown) Counter(g_beforeShown.load());
    g_count = counter;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) void *malloc(std::size_t size)
{
    Count();
    return __libc_malloc(size);
}

__attribute__((visibility("default"))) void *calloc(std::size_t count, std::size_t size)
{
    Count();
    return __libc_calloc(count, size);
}

__attribute__((visibility("default"))) void *realloc(void *block, std::size_t size)
{
    Count();
    return __libc_realloc(block, size);
}

__attribute__((visibility("default"))) void *aligned_alloc(std::size_t alignment, std::size_t size)
{
    Count();
    return __libc_memalign(alignment, size);
}

__attribute__((visibility("default"))) int posix_memalign(void **block, std::size_t alignment,
                                                          std::size_t size)
{
    if (alignment % sizeof(void *) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    Count();
    *block = __libc_memalign(alignment, size);
    return *block ? 0 : ENOMEM;
}

} // extern "C"

std::uint64_t bench_allocations::OfThisProcess() { return g_count->load(std::memory_order_relaxed); }
std::uint64_t bench_allocations::OfThisThread() { return t_count; }
#endif
