// Searches through the winldap layer against a real slapd, over ldap:// and ldaps://.

#include "LdapTestSupport.h"

#include <algorithm>
#include <thread>

namespace ldap_tests {
namespace {

using namespace winldap;
using testing_ldap::CSlapdServer;
using testing_ldap::SSlapdOptions;

// Each TEST_P of this class runs twice against the suite's one server, once per transport. Port()
// and Secure() must be passed to OpenReader together, since a TLS session on the plain port, or
// the reverse, cannot work.
class WinldapSearchTest : public SharedSlapdTest, public ::testing::WithParamInterface<bool> {
protected:
    bool Secure() const { return GetParam(); }
    unsigned short Port() const { return Secure() ? Server().SecurePort() : Server().Port(); }
};

INSTANTIATE_TEST_SUITE_P(PlainAndSsl, WinldapSearchTest, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Ssl" : "Plain"; });

TEST_P(WinldapSearchTest, SessionReportsItsProtocolAndTransport)
{
    Session ld = OpenReader(Port(), Secure());
    ASSERT_TRUE(ld);
    ULONG version = 0;
    // The start value 7 is neither of the two valid answers, so a call that reports success
    // without writing anything is noticed.
    ULONG ssl = 7;
    EXPECT_EQ(ldap_get_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version), LDAP_SUCCESS);
    EXPECT_EQ(ldap_get_option(ld.get(), LDAP_OPT_SSL, &ssl), LDAP_SUCCESS);
    EXPECT_EQ(version, LDAP_VERSION3);
    EXPECT_EQ(ssl, Secure() ? 1u : 0u);
}

TEST_P(WinldapSearchTest, PagesOfAHundredCoverTheDirectoryThenReportNoMoreResults)
{
    Session ld = OpenReader(Port(), Secure());
    ASSERT_TRUE(ld);
    const SPagedRun run = RunPages(ld.get(), CSlapdServer::kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=inetOrgPerson)",
                                   10000);
    // The helper's default page size is 100, so 250 people arrive as 100, 100 and 50. The short
    // third page still reports success; the end shows up in a fourth call, which has no entries.
    EXPECT_EQ(run.codes, (std::vector<ULONG>{0, 0, 0, LDAP_NO_RESULTS_RETURNED}));
    EXPECT_EQ(run.sizes, (std::vector<std::size_t>{100, 100, 50, 0}));
}

TEST_P(WinldapSearchTest, ValuesKeepTheServersOrderAndUtf8)
{
    Session ld = OpenReader(Port(), Secure());
    ASSERT_TRUE(ld);
    const char *attributes[] = {"cn", "telephoneNumber", nullptr};
    LDAPMessage *raw = nullptr;
    // The filter holds raw UTF-8 bytes. A hex escape in C++ takes in every hex digit that follows,
    // which works here because a blank or the letter l comes next; a letter from a to f would
    // change the byte.
    ASSERT_EQ(ldap_search_s(ld.get(), CSlapdServer::kPeople, LDAP_SCOPE_SUBTREE,
                            "(|(cn=Ann Baker)(cn=Zo\xC3\xAB M\xC3\xBCller))", const_cast<char **>(attributes), 0, &raw),
              LDAP_SUCCESS);
    Message result(raw);
    const std::vector<Entry> entries = Entries(ld.get(), result.get());
    ASSERT_EQ(entries.size(), 2u);
    std::map<std::string, Entry> byName;
    // The server may return the two entries in either order, so they are looked up by name and not
    // by position.
    for (const Entry &entry : entries)
        byName[entry.at("cn").front()] = entry;
    // The key is in lower case because Entries() lowers attribute names, although the request
    // spelled it telephoneNumber. Comparing whole vectors checks the order of the values too.
    EXPECT_EQ(byName["Ann Baker"]["telephonenumber"], (std::vector<std::string>{"100", "200"}));
    EXPECT_EQ(byName.count("Zo\xC3\xAB M\xC3\xBCller"), 1u);
}

TEST_P(WinldapSearchTest, ScopeDecidesHowDeepTheSearchGoes)
{
    Session ld = OpenReader(Port(), Secure());
    ASSERT_TRUE(ld);
    // The base entry is not itself a person, so the base scope succeeds with zero entries. One
    // level leaves out the staff, who sit deeper in the tree, and the subtree scope finds
    // everybody.
    const struct {
        ULONG scope;
        std::size_t expected;
    } cases[] = {
        {LDAP_SCOPE_BASE, 0},
        {LDAP_SCOPE_ONELEVEL, CSlapdServer::kPeopleCount - CSlapdServer::kStaffCount},
        {LDAP_SCOPE_SUBTREE, CSlapdServer::kPeopleCount},
    };
    for (const auto &row : cases) {
        LDAPMessage *raw = nullptr;
        EXPECT_EQ(ldap_search_s(ld.get(), CSlapdServer::kPeople, row.scope, "(objectClass=inetOrgPerson)", nullptr, 0,
                                &raw),
                  LDAP_SUCCESS);
        Message result(raw);
        EXPECT_EQ(ldap_count_entries(ld.get(), result.get()), row.expected) << "scope " << row.scope;
    }
}

// The size limits of a paged search: the caller's total, the server's own, and a database that
// refuses paging, where a plain search still finds everything.
TEST(WinldapLimitsTest, SizeLimitsEndPagedAndPlainSearches)
{
    testing_support::ScopedStateRoot root;
    // With a total of 150 the second call returns the 50 entries still allowed together with the
    // failing code. With a server limit of 200 two full pages succeed, and the third call fails
    // without entries.
    const struct {
        const char *name;
        unsigned serverLimit;
        ULONG totalLimit;
        std::vector<ULONG> codes;
        std::vector<std::size_t> sizes;
    } cases[] = {
        {"total limit 150", 1000, 150, {0, LDAP_SIZELIMIT_EXCEEDED}, {100, 50}},
        {"server limit 200", 200, 10000, {0, 0, LDAP_SIZELIMIT_EXCEEDED}, {100, 100, 0}},
    };
    for (const auto &row : cases) {
        // The server's limit is an option given at its start, so each row starts a server of its
        // own.
        SSlapdOptions options;
        options.sizeLimit = row.serverLimit;
        CSlapdServer server(options);
        ASSERT_TRUE(server.Running()) << server.Log();
        Session ld = OpenReader(server.Port(), false);
        ASSERT_TRUE(ld);
        const SPagedRun run = RunPages(ld.get(), CSlapdServer::kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=*)",
                                       row.totalLimit);
        EXPECT_EQ(run.codes, row.codes) << row.name;
        EXPECT_EQ(run.sizes, row.sizes) << row.name;
    }
}

TEST_F(SharedSlapdTest, PlainSearchStopsAtTheSessionsSizeLimit)
{
    Session ld = OpenReader(Server().Port(), false);
    ASSERT_TRUE(ld);
    // The code reports a failure, yet the 100 entries received before the limit are still
    // delivered.
    const SPlainRun run = PlainSearch(ld.get(), CSlapdServer::kPeople, 100);
    EXPECT_EQ(run.code, LDAP_SIZELIMIT_EXCEEDED);
    EXPECT_EQ(run.entries, 100u);
}

TEST(WinldapLimitsTest, DatabaseWithoutPagingRefusesThePageButAnswersAPlainSearch)
{
    testing_support::ScopedStateRoot root;
    SSlapdOptions options;
    options.flatSuffix = true;
    CSlapdServer server(options);
    ASSERT_TRUE(server.Running()) << server.Log();
    Session ld = OpenReader(server.Port(), false);
    ASSERT_TRUE(ld);
    const SPagedRun run = RunPages(ld.get(), CSlapdServer::kFlatBase, LDAP_SCOPE_SUBTREE, "(objectClass=inetOrgPerson)",
                                   10000);
    // A single code means that the very first page failed: the server may not ignore a paging
    // request marked critical, so it refuses the search.
    EXPECT_EQ(run.codes, (std::vector<ULONG>{LDAP_UNAVAILABLE_CRIT_EXTENSION}));

    // The limit of 1000 has to stay at or above options.flatPeople, otherwise this search would
    // end with LDAP_SIZELIMIT_EXCEEDED.
    const SPlainRun plain = PlainSearch(ld.get(), CSlapdServer::kFlatBase, 1000);
    EXPECT_EQ(plain.code, LDAP_SUCCESS);
    EXPECT_EQ(plain.entries, options.flatPeople);
}

TEST_F(SharedSlapdTest, UnbindReleasesPagedSearchesLeftOpen)
{
    Session ld = OpenReader(Server().Port(), false);
    ASSERT_TRUE(ld);
    // Two states are left open on purpose: this search has delivered one page of 10 and has more
    // to come, while the second never fetched a page. Neither is abandoned before the session
    // ends.
    LDAPSearch *first = ldap_search_init_page(ld.get(), CSlapdServer::kPeople, LDAP_SCOPE_SUBTREE, "(cn=*)", nullptr,
                                              0, nullptr, nullptr, 0, 10000, nullptr);
    ASSERT_TRUE(ldap_search_init_page(ld.get(), CSlapdServer::kPeople, LDAP_SCOPE_SUBTREE, "(sn=*)", nullptr, 0,
                                      nullptr, nullptr, 0, 10000, nullptr));
    LDAPMessage *raw = nullptr;
    EXPECT_EQ(ldap_get_next_page_s(ld.get(), first, nullptr, 10, nullptr, &raw), LDAP_SUCCESS);
    // Declared after the session, the page is freed before the unbind, as locals are destroyed in
    // reverse order.
    Message page(raw);
    // The leak checker of the sanitizer build reports what the unbind would leave behind.
}

TEST_F(SharedSlapdTest, FourThreadsSearchAtOnce)
{
    // The vector has its final size before the threads start, so each thread writes to its own
    // element and the references stay valid.
    std::vector<SPagedRun> runs(4);
    std::vector<std::thread> threads;
    for (SPagedRun &run : runs)
        threads.emplace_back([&run] {
            // Each thread opens its own session. If that fails, its run stays empty and the
            // comparison of sizes fails below.
            Session ld = OpenReader(Server().SecurePort(), true);
            if (ld)
                run = RunPages(ld.get(), CSlapdServer::kPeople, LDAP_SCOPE_SUBTREE, "(objectClass=inetOrgPerson)", 10000);
        });
    // All threads must have finished before their results are read.
    for (std::thread &thread : threads)
        thread.join();
    for (const SPagedRun &run : runs)
        EXPECT_EQ(run.sizes, (std::vector<std::size_t>{100, 100, 50, 0}));
}

} // namespace
} // namespace ldap_tests
