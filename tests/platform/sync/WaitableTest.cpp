#include "platform/sync/Waitable.h"
#include "testing/support/AllocationCount.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Starts `count` threads that each wait once on `event`; returns their handles.
std::vector<HANDLE> StartWaiters(HANDLE event, int count, std::atomic<int> &woken)
{
    std::vector<HANDLE> threads;
    for (int i = 0; i < count; ++i)
        threads.push_back(StartThread([event, &woken] {
            if (WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0)
                ++woken;
        }));
    return threads;
}

// Blocks until `count` threads wait on `object` (the waiters above have really started waiting).
void AwaitWaiters(HANDLE object, DWORD count)
{
    testing_support::Eventually([&] { return GetWaitingThreadCount(object) == count; });
    ASSERT_EQ(GetWaitingThreadCount(object), count);
}

// Blocks until `count` waiters have returned from their wait.
void AwaitWoken(const std::atomic<int> &woken, int count)
{
    testing_support::Eventually([&] { return woken.load() >= count; });
    ASSERT_EQ(woken.load(), count);
}

void JoinAll(const std::vector<HANDLE> &threads)
{
    for (HANDLE thread : threads) {
        EXPECT_EQ(WaitForSingleObject(thread, testing_support::ScaledMs(5000)), WAIT_OBJECT_0);
        CloseHandle(thread);
    }
}

} // namespace

TEST(EventTest, ManualResetStaysSignalledUntilReset)
{
    HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    SetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ResetEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 10), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(EventTest, AutoResetReleasesExactlyOneWaiterPerSet)
{
    HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken = 0;
    auto threads = StartWaiters(event, 3, woken);
    AwaitWaiters(event, 3);
    SetEvent(event);
    // Once the released waiter has counted itself, a second release by the same set would have
    // happened already, and the set is used up.
    AwaitWoken(woken, 1);
    EXPECT_EQ(GetWaitingThreadCount(event), 2u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    SetEvent(event);
    SetEvent(event);
    JoinAll(threads);
    EXPECT_EQ(woken.load(), 3);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "an auto-reset event resets on release";
    CloseHandle(event);
}

TEST(EventTest, PulseWakesOnlyCurrentWaitersAndLeavesEventReset)
{
    for (BOOL manual : {TRUE, FALSE}) {
        HANDLE event = CreateEvent(nullptr, manual, FALSE, nullptr);
        std::atomic<int> woken = 0;
        auto threads = StartWaiters(event, 3, woken);
        AwaitWaiters(event, 3);
        PulseEvent(event);
        const DWORD left = manual ? 0 : 2;
        AwaitWoken(woken, 3 - static_cast<int>(left));
        EXPECT_EQ(GetWaitingThreadCount(event), left) << "manual=" << manual;
        EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "a pulse leaves the event reset";
        for (DWORD i = 0; i < left; ++i)
            SetEvent(event);
        JoinAll(threads);
        EXPECT_EQ(woken.load(), 3);
        // Nobody waits now: a pulse must not leave the event signalled for a later waiter.
        PulseEvent(event);
        EXPECT_EQ(WaitForSingleObject(event, 20), WAIT_TIMEOUT);
        CloseHandle(event);
    }
}

TEST(EventTest, WaitAllNeedsEverySignalAtOnceAndTimesOut)
{
    HANDLE events[2] = {CreateEvent(nullptr, FALSE, FALSE, nullptr),
                        CreateEvent(nullptr, TRUE, FALSE, nullptr)};
    SetEvent(events[0]);
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 30), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0) << "a failed wait-all consumes nothing";

    SetEvent(events[0]);
    HANDLE setter = StartThread([&] {
        // The wait-all has started and found only the first event set.
        AwaitWaiters(events[1], 1);
        SetEvent(events[1]);
    });
    EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, testing_support::ScaledMs(2000)), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_TIMEOUT) << "auto-reset consumed by the wait-all";
    EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_OBJECT_0);
    JoinAll({setter});
    for (HANDLE event : events)
        CloseHandle(event);
}

TEST(EventTest, WaitAnyReportsTheFirstSignalledIndex)
{
    HANDLE events[3] = {CreateEvent(nullptr, TRUE, FALSE, nullptr),
                        CreateEvent(nullptr, TRUE, FALSE, nullptr),
                        CreateEvent(nullptr, TRUE, FALSE, nullptr)};
    SetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    SetEvent(events[1]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    for (HANDLE event : events)
        CloseHandle(event);
}

TEST(ThreadTest, HandleSignalsWhenTheRoutineReturnsAndKeepsItsExitCode)
{
    HANDLE release = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID event) -> DWORD { return WaitForSingleObject(event, INFINITE) == WAIT_OBJECT_0 ? 7 : 1; },
        release, 0, &id);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
    SetEvent(release);
    EXPECT_EQ(WaitForSingleObject(thread, testing_support::ScaledMs(5000)), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(thread);
    CloseHandle(release);
}

TEST(WaitTest, RejectsBadArguments)
{
    EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
    HANDLE none = nullptr;
    EXPECT_EQ(WaitForSingleObject(none, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(nullptr));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
}

namespace {

std::atomic<int> g_pumps = 0;
thread_local bool t_inPump = false;

// A pump that, like a handler of a sent message, waits a little itself.
void PumpWithNestedWait()
{
    if (t_inPump)
        return;
    t_inPump = true;
    ++g_pumps;
    HANDLE inner = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(inner, 5);
    CloseHandle(inner);
    t_inPump = false;
}

// Wakes `threadId` until its pump has run `count` times in all; false when the test's bound
// passed first.
bool PumpUntil(DWORD threadId, int count)
{
    return testing_support::Eventually([&] {
        if (g_pumps.load() >= count)
            return true;
        WakeWaitingThread(threadId);
        return false;
    });
}

} // namespace

TEST(WaitTest, WakeStillReachesAWaitWhosePumpWaitedItself)
{
    g_pumps = 0;
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = StartThread(
        [done] {
            SetThreadWaitPumpHook(PumpWithNestedWait);
            WaitForSingleObject(done, testing_support::ScaledMs(10000));
        },
        &id);
    EXPECT_TRUE(PumpUntil(id, 2)) << "the first wake pumps";
    EXPECT_TRUE(PumpUntil(id, 3)) << "a wake after a nested wait still reaches the outer wait";
    SetEvent(done);
    JoinAll({thread});
    CloseHandle(done);
}

namespace {

std::atomic<int> g_requested = 0;
std::atomic<int> g_served = 0;
std::atomic<bool> g_nestNext = false;
HANDLE g_servedEvent = nullptr;
HANDLE g_innerEvent = nullptr;

// A pump that serves every request made so far (as a queue of sent messages would) and then,
// when asked, waits in a handler until the test lets it go.
void PumpServingRequests()
{
    while (g_served.load() < g_requested.load()) {
        ++g_served;
        SetEvent(g_servedEvent);
    }
    if (g_nestNext.exchange(false))
        WaitForSingleObject(g_innerEvent, INFINITE);
}

} // namespace

TEST(WaitTest, AWakeArrivingAsANestedWaitEndsIsServedByTheOuterWait)
{
    g_requested = 0;
    g_served = 0;
    g_servedEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    g_innerEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    DWORD id = 0;
    HANDLE thread = StartThread(
        [done] {
            SetThreadWaitPumpHook(PumpServingRequests);
            WaitForSingleObject(done, INFINITE);
        },
        &id);
    AwaitWaiters(done, 1);
    // Each round: the handler waits; it is let go and, at once, one request comes with one wake.
    // Whichever wait the wake reaches, the request is served.
    for (int round = 0; round < 300; ++round) {
        g_nestNext = true;
        WakeWaitingThread(id);
        AwaitWaiters(g_innerEvent, 1);
        ++g_requested;
        SetEvent(g_innerEvent);
        WakeWaitingThread(id);
        ASSERT_EQ(WaitForSingleObject(g_servedEvent, testing_support::ScaledMs(10000)), WAIT_OBJECT_0)
            << "round " << round;
        ResetEvent(g_innerEvent);
    }
    SetEvent(done);
    JoinAll({thread});
    for (HANDLE handle : {done, g_servedEvent, g_innerEvent})
        CloseHandle(handle);
}

namespace {

// The calls of a scan's or a bus call's loop: zero waits on one and on several events, a timed
// wait that another thread ends, and the sets and resets between them.
void WaitAsALoopDoes(HANDLE manual, HANDLE automatic)
{
    const HANDLE both[] = {manual, automatic};
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
    SetEvent(automatic);
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
}

} // namespace

TEST(WaitTest, AWaitAllocatesNothingOnceItsThreadHasWaitedBefore)
{
    if (!testing_support::AllocationsOfThisThread())
        GTEST_SKIP() << "this build cannot count allocations";
    HANDLE manual = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE automatic = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE ready = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    HANDLE wake = CreateEvent(nullptr, FALSE, FALSE, nullptr);
    constexpr int kRounds = 20;
    // A thread that ends this thread's timed waits from outside.
    HANDLE waker = StartThread([&] {
        for (int round = 0; round <= kRounds; ++round) {
            WaitForSingleObject(ready, INFINITE);
            SetEvent(wake);
        }
    });
    const auto timedWaitEndedByTheOtherThread = [&] {
        // Always with the other thread waiting, so that each round sets an event someone waits on.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(testing_support::ScaledMs(10000));
        while (GetWaitingThreadCount(ready) != 1 && std::chrono::steady_clock::now() < bound)
            std::this_thread::yield();
        SetEvent(ready);
        EXPECT_EQ(WaitForSingleObject(wake, testing_support::ScaledMs(10000)), WAIT_OBJECT_0);
    };
    WaitAsALoopDoes(manual, automatic);
    timedWaitEndedByTheOtherThread();

    const std::uint64_t before = *testing_support::AllocationsOfThisThread();
    for (int round = 0; round < kRounds; ++round) {
        WaitAsALoopDoes(manual, automatic);
        timedWaitEndedByTheOtherThread();
    }
    EXPECT_EQ(*testing_support::AllocationsOfThisThread() - before, 0u);

    JoinAll({waker});
    for (HANDLE handle : {manual, automatic, ready, wake})
        CloseHandle(handle);
}
