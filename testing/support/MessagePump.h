#pragma once
// Runs the calling thread's message loop (platform/ui) until a condition holds, for tests whose
// windows, timers or asynchronous sockets live on the test's own thread.

#include "platform/win/Types.h"

#include <functional>

namespace testing_support {

// Dispatches messages until `done` holds; false when it still does not after `milliseconds`,
// scaled for this run (testing/support/Deadline.h).
// Works on the running clock only (a manual timer clock would never wake it).
bool PumpMessagesUntil(const std::function<bool()> &done, DWORD milliseconds = 10000);

} // namespace testing_support
