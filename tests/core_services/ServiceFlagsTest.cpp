/*
 * Checks that SServiceFlags starts clear, counts set flags, copies its error text along with them
 * and loses both on Clear.
 */
#include "core/ServiceFlags.h"

#include <gtest/gtest.h>

TEST(ServiceFlagsTest, StartsClearAndCountsSetFlags)
{
    SServiceFlags flags;
    EXPECT_EQ(flags.Count(), 0u);
    EXPECT_TRUE(flags.errorSummary.empty());
    for (std::size_t position = 0; position < SServiceFlags::SERVICE_COUNT; ++position)
        EXPECT_FALSE(flags[position]) << position;

    flags[SERVICE_INDEX_CFA] = true;
    flags[SERVICE_INDEX_VM_GREETING] = true;
    flags.errorSummary = "failed";
    EXPECT_EQ(flags.Count(), 2u);

    const SServiceFlags copy = flags;
    EXPECT_TRUE(copy[SERVICE_INDEX_VM_GREETING]);
    EXPECT_EQ(copy.errorSummary, "failed");
    EXPECT_EQ(copy.Count(), 2u);

    flags.Clear();
    EXPECT_EQ(flags.Count(), 0u);
    EXPECT_TRUE(flags.errorSummary.empty());
    // SERVICE_COUNT is one past the last valid position, so indexing is checked and throws instead
    // of reading beyond the flags.
    EXPECT_THROW(flags[SServiceFlags::SERVICE_COUNT], std::out_of_range);
}
