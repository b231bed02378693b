#pragma once
// Counts the heap blocks each thread allocates, in a release build: this header defines malloc and
// its kin for the program that includes it (include it in one source of one program only), and
// they count before handing the call to the C library's own. A benchmark reads the count of the
// thread it measures, from that thread, before and after the work: AllocationsOfThisThread().

#include <cstddef>
#include <cstdint>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *block);
}

namespace bench_allocations {

// Initial-exec: no allocation may happen on the way to the counter.
inline thread_local std::uint64_t t_allocations __attribute__((tls_model("initial-exec"))) = 0;

} // namespace bench_allocations

inline std::uint64_t AllocationsOfThisThread() { return bench_allocations::t_allocations; }

extern "C" {

void *malloc(std::size_t size) noexcept
{
    ++bench_allocations::t_allocations;
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) noexcept
{
    ++bench_allocations::t_allocations;
    return __libc_calloc(count, size);
}

void *realloc(void *block, std::size_t size) noexcept
{
    ++bench_allocations::t_allocations;
    return __libc_realloc(block, size);
}

void *memalign(std::size_t alignment, std::size_t size) noexcept
{
    ++bench_allocations::t_allocations;
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(std::size_t alignment, std::size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void **block, std::size_t alignment, std::size_t size) noexcept
{
    void *made = memalign(alignment, size);
    if (!made)
        return 12; // ENOMEM
    *block = made;
    return 0;
}

void free(void *block) noexcept { __libc_free(block); }

} // extern "C"
