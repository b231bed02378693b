#include "testing/support/HeapInUse.h"

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QX_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QX_SANITIZER_ALLOCATOR 1
#endif

#ifdef QX_SANITIZER_ALLOCATOR
#include <sanitizer/allocator_interface.h>
#endif

namespace testing_support {

std::size_t HeapInUse()
{
#ifdef QX_SANITIZER_ALLOCATOR
    // The sanitizers replace malloc: glibc's own counts stay empty.
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

} // namespace testing_support
