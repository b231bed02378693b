#pragma once
// The one bound for every wait in the tests. A test waits for the thing itself (an event, a
// document, a process's end); the bound only ends a test whose thing never comes, so it is
// generous and grows with how slow this run may be: a factor for sanitizer builds, times the
// environment's QX_TEST_TIME_SCALE (a number, default 1) that CI or a loaded machine can raise.
// A check that something did not happen waits for a later event that would have come after it,
// never for a pause; the shared waits of testing/ scale the bounds they are given.
//
//   ASSERT_TRUE(testing_support::Eventually([&] { return done.load(); }));
//   WaitForSingleObject(event, testing_support::PromptMs());

#include "platform/win/Types.h"

#include <chrono>
#include <thread>

namespace testing_support {

using namespace std::chrono_literals;

// Base bound for anything expected to happen "at once", before scaling: far below the
// minute-long intervals tests use to show that a wait was cut short.
inline constexpr std::chrono::milliseconds kPrompt = 10s;

// The factor of this run: 1 plain, 2 under AddressSanitizer, 3 under ThreadSanitizer, times
// QX_TEST_TIME_SCALE (read once; a value that is not a number >= 1 counts as 1).
double TimeScale();

// A bound scaled for this run.
std::chrono::milliseconds Scaled(std::chrono::milliseconds bound);
// The same for the platform's waits, in milliseconds; INFINITE stays INFINITE.
DWORD ScaledMs(DWORD milliseconds);
// The scaled prompt bound, for waits of the standard library (futures, condition variables).
inline std::chrono::milliseconds Prompt() { return Scaled(kPrompt); }
// The scaled prompt bound, in milliseconds, for the platform's waits.
inline DWORD PromptMs() { return ScaledMs(static_cast<DWORD>(kPrompt.count())); }

// Polls `condition` until it holds; false when the scaled `bound` passed first.
template <class Condition> bool Eventually(Condition condition, std::chrono::milliseconds bound = kPrompt)
{
    const auto deadline = std::chrono::steady_clock::now() + Scaled(bound);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace testing_support
