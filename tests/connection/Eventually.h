#pragma once
// Waiting in tests for something another thread does.

#include <chrono>
#include <thread>

namespace connection_tests {

using namespace std::chrono_literals;

// Bound for anything expected to happen "at once": generous, so a loaded machine never fails
// a test, yet far below the minute-long intervals the tests use to show a wait was cut short.
inline constexpr std::chrono::milliseconds kPrompt = 10s;

// Polls `condition` until it holds; false when `timeout` passed first.
template <class Condition> bool Eventually(Condition condition, std::chrono::milliseconds timeout = kPrompt)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace connection_tests
