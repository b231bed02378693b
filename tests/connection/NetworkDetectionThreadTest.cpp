/*
 * Checks the thread that polls for a network and calls its owner when it finds one. The fixture
 * puts a switch in place of the real check, so each test decides what the thread sees and counts
 * how often it looks. Tests set the owner and interval with `Initialize`, then call `Start`, and
 * follow the thread through atomic counters, waiting on conditions instead of fixed times. `Stop`
 * runs on a second thread, so that the test can observe whether it returns promptly or is still
 * waiting.
 */
#include "testing/support/Deadline.h"

#include "connection/NetworkDetectionThread.h"
#include "platform/net/NetworkAlive.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace std::chrono_literals;
using testing_support::Eventually;

namespace {

// An hour: a wait this long that ends promptly was ended by Stop.
constexpr DWORD kLongInterval = 3600 * 1000;

// Counts the owner's calls; a gated owner blocks in its call until the test opens the gate.
class FakeOwner : public INetworkEventCallback {
public:
    // The gate must outlive a call blocked on it, so tests declare the owner before the thread,
    // which is then destroyed first.
    ~FakeOwner() override { CloseHandle(m_gate); }
    void OnNetworkChanged() override
    {
        // Counted before the wait, so a test can see that the call has begun while it is still
        // blocked.
        ++calls;
        if (gated)
            WaitForSingleObject(m_gate, INFINITE);
    }
    void OpenGate() { SetEvent(m_gate); }

    std::atomic<int> calls{0};
    bool gated = false;

private:
    // A manual-reset event, closed at first: once opened it stays open, and later calls pass too.
    HANDLE m_gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
};

// Replaces the network check with a switch the test sets, counting the checks.
class NetworkDetectionThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetNetworkAliveProbe([this] {
            ++m_checks;
            return m_networkUp.load();
        });
    }
    // The probe captures the fixture, so it is removed before the fixture goes.
    void TearDown() override { platform::SetNetworkAliveProbe({}); }

    // Stops the thread on another thread; true when Stop returned promptly.
    static bool StopsPromptly(CNetworkDetectionThread &thread)
    {
        auto stopped = std::async(std::launch::async, [&] { thread.Stop(); });
        return stopped.wait_for(testing_support::Prompt()) == std::future_status::ready;
    }

    std::atomic<bool> m_networkUp{false};
    std::atomic<int> m_checks{0};
};

} // namespace

TEST_F(NetworkDetectionThreadTest, IsNetworkAvailableFollowsTheCheck)
{
    EXPECT_FALSE(IsNetworkAvailable());
    m_networkUp = true;
    EXPECT_TRUE(IsNetworkAvailable());
    // One check per query: the answer is not cached.
    EXPECT_EQ(m_checks, 2);
}

TEST_F(NetworkDetectionThreadTest, ANetworkUpAtTheFirstCheckCallsTheOwnerBeforeAnyWait)
{
    m_networkUp = true;
    FakeOwner owner;
    CNetworkDetectionThread thread;
    thread.Initialize(&owner, kLongInterval);
    thread.Start();
    // With an hour between checks, a prompt call can only come from the check made before the
    // first wait.
    ASSERT_TRUE(Eventually([&] { return owner.calls == 1; }));
    EXPECT_TRUE(StopsPromptly(thread));
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(m_checks, 1);
}

TEST_F(NetworkDetectionThreadTest, WhileTheNetworkIsDownItChecksEveryIntervalAndCallsNobody)
{
    FakeOwner owner;
    CNetworkDetectionThread thread;
    thread.Initialize(&owner, 5);
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return m_checks >= 5; }));
    EXPECT_EQ(owner.calls, 0);

    m_networkUp = true;
    ASSERT_TRUE(Eventually([&] { return owner.calls >= 2; }))
        << "each check that finds the network calls again";
    EXPECT_TRUE(StopsPromptly(thread));
}

TEST_F(NetworkDetectionThreadTest, StopEndsTheWaitAtOnce)
{
    FakeOwner owner;
    CNetworkDetectionThread thread;
    thread.Initialize(&owner, kLongInterval);
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return m_checks == 1; }));
    EXPECT_TRUE(StopsPromptly(thread));
    EXPECT_EQ(m_checks, 1) << "a stopped thread checks no more";
    EXPECT_EQ(owner.calls, 0);
}

TEST_F(NetworkDetectionThreadTest, StopDuringTheOwnersCallEndsWithNoFurtherCall)
{
    m_networkUp = true;
    FakeOwner owner;
    owner.gated = true;
    CNetworkDetectionThread thread;
    thread.Initialize(&owner, kLongInterval);
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return owner.calls == 1; }));

    auto stopped = std::async(std::launch::async, [&] { thread.Stop(); });
    // A cleared run flag shows that `Stop` is under way; without this, the timeout below could
    // merely mean that it had not started yet.
    ASSERT_TRUE(Eventually([&] { return !thread.GetRunFlag(); }));
    EXPECT_EQ(stopped.wait_for(20ms), std::future_status::timeout) << "Stop returned during the owner's call";
    owner.OpenGate();
    ASSERT_EQ(stopped.wait_for(testing_support::Prompt()), std::future_status::ready)
        << "the wait after the call was not ended";
    EXPECT_EQ(owner.calls, 1);
    EXPECT_EQ(m_checks, 1);
}

// The network is up, so each check reaches the point where an owner would be called; further
// checks prove that the thread survives having none.
TEST_F(NetworkDetectionThreadTest, WithoutAnOwnerItOnlyChecks)
{
    m_networkUp = true;
    CNetworkDetectionThread thread;
    thread.Initialize(nullptr, 5);
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return m_checks >= 3; }));
    EXPECT_TRUE(StopsPromptly(thread));
}
