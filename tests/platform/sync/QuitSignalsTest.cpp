#include "platform/sync/QuitSignals.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <vector>

namespace {

// Each signal that asks a program to end reaches the watch's callback, on the watch's own
// thread, in place of ending the process; once the watch has gone it ends the process again.
TEST(QuitSignalWatchTest, EachQuitSignalReachesTheCallbackOnItsThreadUntilTheWatchGoes)
{
    std::mutex lock;
    std::vector<int> heard;
    std::vector<std::thread::id> threads;
    {
        CQuitSignalWatch watch([&](int signal) {
            std::lock_guard guard(lock);
            heard.push_back(signal);
            threads.push_back(std::this_thread::get_id());
        });
        for (const int signal : CQuitSignalWatch::kSignals)
            ASSERT_EQ(std::raise(signal), 0);
        ASSERT_TRUE(testing_support::Eventually([&] {
            std::lock_guard guard(lock);
            return heard.size() == std::size(CQuitSignalWatch::kSignals);
        }));
    }
    EXPECT_EQ(heard, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
    for (const std::thread::id thread : threads)
        EXPECT_NE(thread, std::this_thread::get_id());
    for (const int signal : CQuitSignalWatch::kSignals) {
        struct sigaction action = {};
        ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
        EXPECT_EQ(action.sa_handler, SIG_DFL) << signal;
    }
}

} // namespace
