#include "testing/support/AllocationCount.h"

#include "testing/support/SanitizerAllocator.h"

#include <cstddef>

namespace testing_support {

#ifdef QX_SANITIZER_ALLOCATOR
namespace {

thread_local std::uint64_t t_allocations = 0;

void CountAllocation(const volatile void *, std::size_t) { ++t_allocations; }
void CountNothing(const volatile void *) {}

} // namespace

std::optional<std::uint64_t> AllocationsOfThisThread()
{
    // The hook stays for the process's life (the allocator offers no way to take one out).
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, CountNothing) != 0;
    if (!installed)
        return std::nullopt;
    return t_allocations;
}
#else
std::optional<std::uint64_t> AllocationsOfThisThread() { return std::nullopt; }
#endif

} // namespace testing_support
