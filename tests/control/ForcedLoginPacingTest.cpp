// How soon a login follows the server's requests for a new login: at once for the first of a
// run, doubling waits for the later ones, none for the eighth; a run ends a minute after its
// last login.

#include "control/ForcedLoginPacing.h"

#include <gtest/gtest.h>

namespace {

struct SRequest {
    ULONGLONG at; // on the login clock
    bool stop;
    DWORD delay;
    int request;
};

void ExpectSteps(const std::vector<SRequest> &requests)
{
    CForcedLoginPacing pacing;
    for (const SRequest &row : requests) {
        SCOPED_TRACE(row.at);
        const CForcedLoginPacing::SStep step = pacing.OnRequest(row.at);
        EXPECT_EQ(step.stop, row.stop);
        EXPECT_EQ(step.delay, row.delay);
        EXPECT_EQ(step.request, row.request);
    }
}

TEST(ForcedLoginPacingTest, RequestsRightAfterEachLoginWaitLongerAndLongerUntilTheEighthStops)
{
    // Each request comes as soon as the login it caused has started.
    ExpectSteps({
        {0, false, 0, 1},
        {0, false, 5000, 2},
        {5000, false, 10000, 3},
        {15000, false, 20000, 4},
        {35000, false, 40000, 5},
        {75000, false, 80000, 6},
        {155000, false, 160000, 7},
        {315000, true, 0, 8},
        // The run is over: the next request, even at once, starts a new one.
        {315000, false, 0, 1},
        {315000, false, 5000, 2},
    });
}

TEST(ForcedLoginPacingTest, ARequestAMinuteAfterTheLastLoginStartsANewRun)
{
    ExpectSteps({
        {0, false, 0, 1},
        {59999, false, 5000, 2},   // within the minute after the first login
        {64999, false, 10000, 3},  // the second login started at 64999
        {74999 + 60000, false, 0, 1},
        {134999 + 59999, false, 5000, 2},
        // A request while the last login still waits belongs to the run as well.
        {194998, false, 10000, 3},
    });
}

} // namespace
