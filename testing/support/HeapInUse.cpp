#include "testing/support/HeapInUse.h"

#include <malloc.h>

#include "testing/support/SanitizerAllocator.h"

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
