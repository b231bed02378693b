// What every directory does with the contacts it holds: a search keeps those that match, in order.

#include "directories/QXContactContainer.h"

#include "testing/support/AllocationCount.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CHeldContacts : public CQXContactContainer {
public:
    void Add(const std::u16string &fullName)
    {
        CQXContact contact;
        contact.SetFullName(fullName);
        contact.SetAttributeBstr("FullName", fullName);
        contact.SetAttribute("DefaultPhone", "+1 555 0100");
        m_contacts.push_back(contact);
    }
    const std::vector<CQXContact> &Results() const { return m_results; }
};

// A search visits every contact of a directory that may hold a hundred thousand: the text
// searched for is made ready once, not once for each contact it is compared with.
TEST(ContactContainerTest, ASearchKeepsTheMatchesInOrderAndAllocatesNothingForEachContactItVisits)
{
    CHeldContacts held;
    for (int i = 0; i < 100; ++i)
        held.Add(u"Person " + std::u16string(1, static_cast<char16_t>(u'0' + i / 10)) +
                 std::u16string(1, static_cast<char16_t>(u'0' + i % 10)));
    held.Filter(u"PERSON 4");
    ASSERT_EQ(held.Results().size(), 10u);
    EXPECT_EQ(held.Results().front().GetFullName(), u"Person 40");
    EXPECT_EQ(held.Results().back().GetFullName(), u"Person 49");

    using testing_support::AllocationsOfThisThread;
    if (!AllocationsOfThisThread())
        GTEST_SKIP() << "this build cannot count allocations";
    const std::uint64_t before = *AllocationsOfThisThread();
    held.Filter(u"nobody of that name");
    EXPECT_TRUE(held.Results().empty());
    EXPECT_LE(*AllocationsOfThisThread() - before, 2u) << "the text made ready, and nothing per contact";
}

} // namespace
