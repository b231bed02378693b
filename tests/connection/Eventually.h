#pragma once
// Kept for merging only: the suite-wide bound and Eventually are in testing/support/Deadline.h.

#include "testing/support/Deadline.h"

namespace connection_tests {

using namespace std::chrono_literals;
using testing_support::Eventually;
using testing_support::kPrompt;

} // namespace connection_tests
