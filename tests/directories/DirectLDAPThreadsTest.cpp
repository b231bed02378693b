// The direct LDAP directory's worker against a directory of more than 10,000 people: the size
// limit, cancelling, reading results and configuring while the worker appends.

#include "DirectLDAPFixture.h"

#include "testing/support/Deadline.h"

#include <atomic>
#include <thread>

namespace direct_ldap_tests {
namespace {

using testing_support::Eventually;

constexpr unsigned kBulk = 10050;

class DirectLDAPBulkTest : public DirectLDAPFixture {
public:
    static void SetUpTestSuite()
    {
        SSlapdOptions options;
        options.sizeLimit = 20000;
        options.bulkPeople = kBulk;
        StartServer(options);
    }
    static void TearDownTestSuite() { StopServer(); }

protected:
    static SSetup Bulk()
    {
        SSetup setup;
        setup.base = CSlapdServer::kBulk;
        setup.searched = {"sn"};
        setup.returned = {"cn"};
        setup.map = {{"cn", "Name"}};
        return setup;
    }
};

TEST_F(DirectLDAPBulkTest, SizeLimitKeepsThePagesBeforeIt)
{
    Directory directory;
    Configure(directory, Bulk());
    // The hundredth page reaches 10,000; the next answers with the size limit, its entries dropped.
    EXPECT_EQ(SearchFor(directory, u"Bulk").size(), 10000u);
    EXPECT_TRUE(directory.IsSizeLimitExceeded());

    // The flag lasts until the next search starts, which clears it even when that search fails.
    directory.SetInitParameters("bad/host", 389, false);
    EXPECT_TRUE(SearchFor(directory, u"Bulk").empty());
    EXPECT_FALSE(directory.IsSizeLimitExceeded());
    ASSERT_EQ(m_boxes.Shown().size(), 1u);
    EXPECT_EQ(m_boxes.Shown().front().text, ResourceLoader::GetString(166));
}

TEST_F(DirectLDAPBulkTest, CancelEndsTheSearchWithWhatItGathered)
{
    Directory directory;
    Configure(directory, Bulk());
    const HANDLE done = directory.Search(u"Bulk");
    // A search started while the worker runs joins it.
    EXPECT_EQ(directory.Search(u"something else"), done);
    std::atomic<std::size_t> seen{0};
    ASSERT_TRUE(Eventually([&] {
        seen = directory.GetResults().size(); // reads while the worker appends
        return seen > 0;
    }));
    directory.CancelSearch();
    ASSERT_EQ(WaitForSingleObject(done, testing_support::ScaledMs(kSearchWait)), WAIT_OBJECT_0);
    const std::size_t gathered = directory.GetResults().size();
    EXPECT_GE(gathered, seen.load());
    EXPECT_LT(gathered, 10000u);
    EXPECT_FALSE(directory.IsSizeLimitExceeded());
    for (const CQXContact &contact : directory.GetResults())
        EXPECT_EQ(contact.GetAttribute("Name").rfind("Bulk Person ", 0), 0u);
}

TEST_F(DirectLDAPBulkTest, ConfigurationAppliedDuringASearchWaitsForTheNextOne)
{
    Directory directory;
    Configure(directory, Bulk());
    const HANDLE done = directory.Search(u"Bulk");
    SSetup people;
    people.base = CSlapdServer::kPeople;
    people.port = 1; // would refuse every connection
    for (int round = 0; round < 200 && WaitForSingleObject(done, 0) == WAIT_TIMEOUT; ++round) {
        Configure(directory, people); // the running search keeps its own copy
        directory.GetResults();
    }
    ASSERT_EQ(WaitForSingleObject(done, testing_support::ScaledMs(kSearchWait)), WAIT_OBJECT_0);
    EXPECT_EQ(directory.GetResults().size(), 10000u);
    EXPECT_TRUE(m_boxes.Shown().empty());

    people.port = 0;
    Configure(directory, people);
    EXPECT_EQ(SearchFor(directory, u"ann").size(), 30u);
}

} // namespace
} // namespace direct_ldap_tests
