#pragma once
// The bytes this process has allocated and not yet freed, as its allocator counts them: the
// sanitizers' allocator in a sanitizer build, glibc's otherwise. A test compares two counts taken
// around what should leave nothing behind.

#include <cstddef>

namespace testing_support {

std::size_t HeapInUse();

} // namespace testing_support
