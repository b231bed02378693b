/*
 * Checks that RegisterWindowMessage hands out ids within a fixed range, the same one for a name
 * whatever its case, and 0 when there is no name or no id left. The ids belong to the process, so
 * the tests share them, and the one that uses up the range comes after the others.
 */
#include "platform/ui/RegisteredMessages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

TEST(RegisteredMessagesTest, SameNameGivesTheSameIdWhateverTheCase)
{
    const UINT id = RegisterWindowMessage("qx_test_SameName");
    EXPECT_GE(id, kFirstRegisteredMessage);
    EXPECT_LE(id, kLastRegisteredMessage);
    EXPECT_EQ(RegisterWindowMessage("qx_test_SameName"), id);
    EXPECT_EQ(RegisterWindowMessage("QX_TEST_SAMENAME"), id);
    EXPECT_NE(RegisterWindowMessage("qx_test_OtherName"), id);
}

TEST(RegisteredMessagesTest, NullOrEmptyNameIsRefused)
{
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(RegisteredMessagesTest, ConcurrentRegistrationsAgree)
{
    // The outer vector has its full size before a thread starts, so the references the threads
    // hold stay valid, and each thread fills its own list.
    std::vector<std::vector<UINT>> seen(4);
    std::vector<std::thread> threads;
    for (auto &ids : seen)
        threads.emplace_back([&ids] {
            for (int i = 0; i < 50; ++i)
                ids.push_back(RegisterWindowMessage(("qx_test_concurrent_" + std::to_string(i)).c_str()));
        });
    for (auto &thread : threads)
        thread.join();
    for (const auto &ids : seen)
        EXPECT_EQ(ids, seen.front());
    EXPECT_EQ(std::set<UINT>(seen.front().begin(), seen.front().end()).size(), 50u)
        << "distinct names, distinct ids";
}

// Declared last: it uses up every id of its process.
TEST(RegisteredMessagesTest, IdsRunOutAtTheEndOfTheRange)
{
    UINT last = 0;
    // One round more than the range has ids: a range of 3 gives rounds 0 to 3. So a 0 is due by
    // the last round even if no other test took an id.
    for (int i = 0; i <= int(kLastRegisteredMessage - kFirstRegisteredMessage) + 1; ++i) {
        const UINT id = RegisterWindowMessage(("qx_test_fill_" + std::to_string(i)).c_str());
        if (id == 0)
            break;
        last = id;
    }
    EXPECT_EQ(last, kLastRegisteredMessage);
    EXPECT_EQ(RegisterWindowMessage("qx_test_one_too_many"), 0u);
    EXPECT_EQ(RegisterWindowMessage("QX_TEST_FILL_0"), RegisterWindowMessage("qx_test_fill_0"));
    EXPECT_NE(RegisterWindowMessage("qx_test_fill_0"), 0u) << "known names keep their ids";
}
