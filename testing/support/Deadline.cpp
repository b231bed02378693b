/*
 * Works out how much slower this run may be, from the sanitizer in the build and the environment,
 * and stretches wait bounds by that factor.
 */
#include "testing/support/Deadline.h"

#include <algorithm>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QX_TEST_UNDER_TSAN 1
#elif __has_feature(address_sanitizer)
#define QX_TEST_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define QX_TEST_UNDER_TSAN 1
#elif defined(__SANITIZE_ADDRESS__)
#define QX_TEST_UNDER_ASAN 1
#endif

namespace testing_support {

namespace {

constexpr double BuildFactor()
{
#if defined(QX_TEST_UNDER_TSAN)
    return 3;
#elif defined(QX_TEST_UNDER_ASAN)
    return 2;
#else
    return 1;
#endif
}

double EnvironmentFactor()
{
    const char *text = std::getenv("QX_TEST_TIME_SCALE");
    if (!text || !*text)
        return 1;
    char *end = nullptr;
    const double value = std::strtod(text, &end);
    // The whole text must be a number from 1 to 1000: "2.5" counts, while "2x" and "0.5" give 1.
    return *end == '\0' && value >= 1 && value <= 1000 ? value : 1;
}

} // namespace

double TimeScale()
{
    static const double scale = BuildFactor() * EnvironmentFactor();
    return scale;
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds bound)
{
    return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(bound.count()) * TimeScale()));
}

DWORD ScaledMs(DWORD milliseconds)
{
    if (milliseconds == INFINITE)
        return INFINITE;
    const double scaled = static_cast<double>(milliseconds) * TimeScale();
    // Capped one below INFINITE, so a long bound never turns into an endless wait: 3000000000 at
    // scale 2 becomes 4294967294.
    return static_cast<DWORD>(std::min(scaled, static_cast<double>(INFINITE - 1)));
}

} // namespace testing_support
