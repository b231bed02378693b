#include "platform/com/WorkerPool.h"

#include "platform/com/Apartment.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A chain of pieces of work, each blocked until the one started after it has run: they all end
// only when every piece has a thread of its own at once.
struct SChain {
    explicit SChain(int length) : released(length + 1, false) { released[length] = true; }

    void Link(int index)
    {
        std::unique_lock lock(mutex);
        threads.push_back(std::this_thread::get_id());
        changed.wait(lock, [&] { return released[index + 1]; });
        released[index] = true;
        changed.notify_all();
    }
    bool AllReleased()
    {
        std::lock_guard lock(mutex);
        return released[0];
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> released;
    std::vector<std::thread::id> threads;
};

struct SChainCase {
    int keptIdle;
    int length;
};

class WorkerPoolTest : public testing::TestWithParam<SChainCase> {};

TEST_P(WorkerPoolTest, WorkThatWaitsForLaterWorkEndsWhetherItsThreadsAreNewOrIdle)
{
    const SChainCase chain = GetParam();
    // Never destroyed, as the process's pool: idle threads wait in it.
    auto *pool = new CWorkerPool(chain.keptIdle);
    for (int round = 0; round < 2; ++round) {
        auto state = std::make_shared<SChain>(chain.length);
        for (int i = 0; i < chain.length; ++i)
            ASSERT_TRUE(pool->Run([state, i] { state->Link(i); }));
        ASSERT_TRUE(testing_support::Eventually([&] { return state->AllReleased(); })) << "round " << round;
        // The second round meets the threads the first one left idle.
        ASSERT_TRUE(testing_support::Eventually(
            [&] { return pool->IdleThreads() == std::min(chain.keptIdle, chain.length); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Chains, WorkerPoolTest,
                         testing::Values(SChainCase{1, 4}, SChainCase{4, 4}, SChainCase{8, 3}, SChainCase{2, 12}),
                         [](const testing::TestParamInfo<SChainCase> &info) {
                             return "Keep" + std::to_string(info.param.keptIdle) + "Run" +
                                    std::to_string(info.param.length);
                         });

// The thread that runs a piece of work posted to the multithreaded apartment now.
std::thread::id ThreadOfNextWork()
{
    struct SRan {
        std::atomic<bool> done{false};
        std::thread::id thread;
    };
    const auto ran = std::make_shared<SRan>(); // outlives a test that gives up waiting
    EXPECT_TRUE(CApartment::Multithreaded()->Post({[ran] {
                                                       ran->thread = std::this_thread::get_id();
                                                       ran->done = true;
                                                   },
                                                   {}}));
    EXPECT_TRUE(testing_support::Eventually([&] { return ran->done.load(); }));
    return ran->thread;
}

TEST(WorkerPoolReuseTest, TheMultithreadedApartmentRunsLaterWorkOnAThreadThatFinishedItsWork)
{
    const std::thread::id first = ThreadOfNextWork();
    ASSERT_TRUE(testing_support::Eventually([] { return CWorkerPool::Instance().IdleThreads() > 0; }));
    // With one idle thread and no other work, the next piece goes to a thread that ran before.
    EXPECT_EQ(ThreadOfNextWork(), first);
}

} // namespace
