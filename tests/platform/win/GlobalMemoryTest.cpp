/*
 * Checks global memory blocks in both forms: movable ones, whose handle leads to the bytes only
 * through a lock, and fixed ones, whose handle is the address itself.
 */
#include "platform/win/GlobalMemory.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(GlobalMemoryTest, MovableBlocksAreReachedThroughLocksAndKeepTheirHandle)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(GlobalSize(memory), 4u);
    auto *first = static_cast<char *>(GlobalLock(memory));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(static_cast<void *>(first), memory);
    EXPECT_EQ(std::memcmp(first, "\0\0\0\0", 4), 0) << "zeroed";
    std::memcpy(first, "abcd", 4);
    // A second lock gives the same address and raises the lock count to two.
    EXPECT_EQ(GlobalLock(memory), first);
    EXPECT_EQ(GlobalReAlloc(memory, 8, GMEM_MOVEABLE), nullptr) << "a locked block cannot move";
    EXPECT_TRUE(GlobalUnlock(memory));
    // False means that the count has reached zero, not that the call failed; the last error of
    // ERROR_SUCCESS tells the two apart.
    EXPECT_FALSE(GlobalUnlock(memory));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // The handle survives the resize, but the old address need not, so the block is locked again
    // before reading.
    ASSERT_EQ(GlobalReAlloc(memory, 8, GMEM_MOVEABLE), memory);
    EXPECT_EQ(GlobalSize(memory), 8u);
    const auto *grown = static_cast<const char *>(GlobalLock(memory));
    EXPECT_EQ(std::memcmp(grown, "abcd\0\0\0\0", 8), 0);
    GlobalUnlock(memory);

    // Null means success; a refused handle is returned as it came.
    EXPECT_EQ(GlobalFree(memory), nullptr);
    EXPECT_EQ(GlobalFree(memory), memory) << "a freed handle is refused";
    EXPECT_EQ(GlobalLock(memory), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(GlobalSize(memory), 0u);
}

TEST(GlobalMemoryTest, AFixedBlocksHandleIsItsAddress)
{
    HGLOBAL memory = GlobalAlloc(GMEM_FIXED, 3);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(GlobalLock(memory), memory);
    EXPECT_FALSE(GlobalUnlock(memory));
    EXPECT_EQ(GlobalFree(memory), nullptr);
    int local = 0;
    EXPECT_EQ(GlobalSize(&local), 0u) << "an address that no allocation gave";
}

} // namespace
