/*
 * Checks how CBasicThread starts, stops and restarts its loop, with a subclass that counts hook
 * calls, steps and the threads they ran on. The worker writes the counters while the test polls
 * them through Eventually, so they are atomic. The limit and the gate switch are plain fields and
 * have to be set while no worker runs. A closed gate holds a step open for as long as a test needs
 * to look at a stop in progress.
 */
#include "testing/support/Deadline.h"

#include "connection/BasicThread.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>

using namespace std::chrono_literals;
using testing_support::Eventually;

namespace {

// Counts its hooks and steps and the threads they ran on; its step optionally ends the loop
// after a number of steps, or blocks until the test lets it go on.
class CountingThread : public CBasicThread {
public:
    ~CountingThread() override
    {
        SetEvent(m_gate);
        CloseHandle(m_gate);
    }

    void OnThreadStart() override { ++starts; }
    void OnThreadEnd() override { ++ends; }
    // A negative limit means none. The run flag still counts, so TerminateThread can end the loop
    // before the limit is reached.
    bool IsRunning() override { return CBasicThread::IsRunning() && (stepLimit < 0 || steps < stepLimit); }
    void Command() override
    {
        {
            std::lock_guard lock(m_threadsLock);
            // A set keeps each thread ID once, so a second worker would raise its size to 2.
            m_threads.insert(GetCurrentThreadId());
        }
        // Counted before the wait at the gate, so a test that sees steps at 1 knows the worker is
        // inside the step.
        ++steps;
        if (gated)
            WaitForSingleObject(m_gate, INFINITE);
        Sleep(1);
    }

    std::size_t ThreadCount()
    {
        std::lock_guard lock(m_threadsLock);
        return m_threads.size();
    }
    void OpenGate() { SetEvent(m_gate); }

    std::atomic<int> starts{0};
    std::atomic<int> ends{0};
    std::atomic<int> steps{0};
    int stepLimit = -1;
    bool gated = false;

private:
    // A manual-reset event that starts unsignaled: once opened, it stays open for later steps too.
    HANDLE m_gate = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    std::mutex m_threadsLock;
    std::set<DWORD> m_threads;
};

} // namespace

TEST(BasicThreadTest, ASecondStartMakesNoSecondThread)
{
    CountingThread thread;
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return thread.steps >= 3; }));
    thread.Start();
    // The count at this moment is the base for three more steps, which show that the second Start
    // did not stop the running loop.
    const int stepsAtSecondStart = thread.steps;
    ASSERT_TRUE(Eventually([&] { return thread.steps >= stepsAtSecondStart + 3; }));
    thread.TerminateThread();
    EXPECT_EQ(thread.starts, 1);
    EXPECT_EQ(thread.ends, 1);
    EXPECT_EQ(thread.ThreadCount(), 1u);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(BasicThreadTest, ARestartRunsTheHooksAgainOnANewThread)
{
    CountingThread thread;
    for (int round = 1; round <= 2; ++round) {
        thread.Start();
        ASSERT_TRUE(Eventually([&] { return thread.starts == round && thread.steps > 0; }));
        thread.TerminateThread();
        EXPECT_EQ(thread.starts, round);
        EXPECT_EQ(thread.ends, round);
        // Without the reset, the steps of round one would satisfy the wait in round two. No worker
        // is running at this point.
        thread.steps = 0;
    }
}

TEST(BasicThreadTest, TerminateWaitsForTheStepInProgressAndKillsNothing)
{
    CountingThread thread;
    thread.gated = true;
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return thread.steps == 1; }));
    auto terminated = std::async(std::launch::async, [&] { thread.TerminateThread(); });
    // The cleared flag shows that TerminateThread has begun, so the short wait that follows tests
    // its waiting and not a late start of the async call.
    ASSERT_TRUE(Eventually([&] { return !thread.GetRunFlag(); }));
    EXPECT_EQ(terminated.wait_for(20ms), std::future_status::timeout) << "returned while a step was running";
    EXPECT_EQ(thread.ends, 0);
    thread.OpenGate();
    ASSERT_EQ(terminated.wait_for(testing_support::Prompt()), std::future_status::ready);
    EXPECT_EQ(thread.steps, 1) << "the cleared run flag ends the loop after the step";
    EXPECT_EQ(thread.ends, 1);
}

TEST(BasicThreadTest, ALoopThatEndsByItselfStillTerminatesAndRestarts)
{
    CountingThread thread;
    thread.stepLimit = 3;
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return thread.ends == 1; }));
    EXPECT_EQ(thread.steps, 3);
    EXPECT_TRUE(thread.GetRunFlag()) << "the subclass ended the loop, not the run flag";
    thread.TerminateThread();

    // The counter still stands at 3, so a limit of 4 lets the restarted loop take exactly one more
    // step.
    thread.stepLimit = 4;
    thread.Start();
    ASSERT_TRUE(Eventually([&] { return thread.ends == 2; }));
    EXPECT_EQ(thread.starts, 2);
    EXPECT_EQ(thread.steps, 4);
    thread.TerminateThread();
}

class BasicThreadLogTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        // The entries looked for are written at debug level, so a higher threshold would leave
        // them out.
        SetLogOptions(LOG_DEBUG, 1 << 20);
        OpenLogFile("Thread_Log.txt");
    }
    void TearDown() override { CloseLogFile(); }
};

TEST_F(BasicThreadLogTest, TerminateWithoutAThreadReturnsAtOnceAfterItsTwoEntries)
{
    CountingThread thread;
    thread.TerminateThread();
    EXPECT_EQ(thread.starts, 0);
    const std::string log = testing_support::ReadFileText(GetLogFilePath("Thread_Log.txt"));
    const auto waiting = log.find("CBasicThread.TerminateThread\nWaiting for thread to exit...\n");
    const auto done =
        log.find("CBasicThread.TerminateThread\nSingle object received; thread terminated. (AKA Got it)\n");
    ASSERT_NE(waiting, std::string::npos) << log;
    ASSERT_NE(done, std::string::npos) << log;
    EXPECT_LT(waiting, done);
    EXPECT_NE(log.find("| DEBUG   | CBasicThread.TerminateThread"), std::string::npos) << log;
}
