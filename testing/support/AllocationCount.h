#pragma once
// How many blocks the calling thread has allocated so far, as the sanitizers' allocator reports
// them (every malloc, new and BSTR, from any module). A test compares two counts taken around what
// should allocate nothing. Only the sanitizer builds, which every test run uses, can count: in
// another build the count is empty.

#include <cstdint>
#include <optional>

namespace testing_support {

std::optional<std::uint64_t> AllocationsOfThisThread();

} // namespace testing_support
