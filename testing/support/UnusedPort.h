#pragma once
// A loopback port that nothing listens on, for connections that must be refused.

#include <string>

namespace testing_support {

std::string UnusedLoopbackPort();

} // namespace testing_support
