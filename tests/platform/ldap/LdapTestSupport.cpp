/*
 * Gives the LDAP suites their common steps: trusting a CA, opening a bound session, and turning
 * search results into plain containers that a test can compare. One server is started per suite
 * and checked before each test, which then trusts its CA. The search helpers borrow the session
 * from the caller and own the messages they receive.
 */
#include "LdapTestSupport.h"

#include "platform/tls/CertificateStore.h"

#include <algorithm>
#include <cctype>

namespace ldap_tests {

using namespace winldap;

void Trust(X509 *authority)
{
    auto root = platform::tls::CCertificateStore::Open("ROOT", platform::tls::StoreOpenMode::OpenOrCreate);
    ASSERT_TRUE(root && root->Add(authority));
}

Session OpenReader(unsigned short port, bool secure)
{
    Session ld(secure ? ldap_sslinit("127.0.0.1", port, 1) : ldap_init("127.0.0.1", port));
    const ULONG version = LDAP_VERSION3;
    // The chain stops at the first failing step, so the last error reported below belongs to that
    // step. On the early return the deleter still unbinds a handle that was created.
    if (!ld || ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_SUCCESS ||
        ldap_connect(ld.get(), nullptr) != LDAP_SUCCESS ||
        ldap_bind_s(ld.get(), testing_ldap::CSlapdServer::kBindDn, testing_ldap::CSlapdServer::kBindPassword,
                    LDAP_AUTH_SIMPLE) != LDAP_SUCCESS) {
        ADD_FAILURE() << "no session to port " << port << ": last error " << LdapGetLastError();
        return nullptr;
    }
    return ld;
}

std::vector<Entry> Entries(LDAP *ld, LDAPMessage *result)
{
    std::vector<Entry> entries;
    // The entries are part of `result` and are not freed here. Names and value arrays are
    // allocations of their own, released in each round once their texts are copied.
    for (LDAPMessage *entry = ldap_first_entry(ld, result); entry; entry = ldap_next_entry(ld, entry)) {
        Entry attributes;
        BerElement *iteration = nullptr;
        for (char *name = ldap_first_attribute(ld, entry, &iteration); name;
             name = ldap_next_attribute(ld, entry, iteration)) {
            char **values = ldap_get_values(ld, entry, name);
            std::string key(name);
            // The unsigned char parameter keeps std::tolower defined for bytes above 127.
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
            for (ULONG i = 0; i < ldap_count_values(values); ++i)
                attributes[key].push_back(values[i]);
            ldap_value_free(values);
            ldap_memfree(name);
        }
        // The 0 frees the walk's state but not the buffer, which belongs to the message.
        ber_free(iteration, 0);
        entries.push_back(std::move(attributes));
    }
    return entries;
}

SPagedRun RunPages(LDAP *ld, const char *base, ULONG scope, const char *filter, ULONG totalLimit, ULONG pageSize)
{
    SPagedRun run;
    const char *attributes[] = {"cn", nullptr};
    LDAPSearch *search = ldap_search_init_page(ld, base, scope, filter, const_cast<char **>(attributes), 0, nullptr,
                                               nullptr, 0, totalLimit, nullptr);
    if (!search) {
        ADD_FAILURE() << "no paged search: last error " << LdapGetLastError();
        return run;
    }
    // The failing code is recorded too: 250 matches in pages of 100 give three successes and then
    // the code that ends the loop.
    for (ULONG code = LDAP_SUCCESS; code == LDAP_SUCCESS;) {
        ULONG total = 0;
        LDAPMessage *raw = nullptr;
        code = ldap_get_next_page_s(ld, search, nullptr, pageSize, &total, &raw);
        // Owning the page at once frees it in each round, including one that arrives together with
        // a failing code.
        Message page(raw);
        run.codes.push_back(code);
        run.sizes.push_back(page ? ldap_count_entries(ld, page.get()) : 0);
    }
    ldap_search_abandon_page(ld, search);
    return run;
}

SPlainRun PlainSearch(LDAP *ld, const char *base, ULONG sizeLimit)
{
    SPlainRun run;
    // The limit stays set on the session for later searches.
    EXPECT_EQ(ldap_set_option(ld, LDAP_OPT_SIZELIMIT, &sizeLimit), LDAP_SUCCESS);
    LDAPMessage *raw = nullptr;
    run.code = ldap_search_s(ld, base, LDAP_SCOPE_SUBTREE, "(objectClass=inetOrgPerson)", nullptr, 0, &raw);
    Message result(raw);
    run.entries = result ? ldap_count_entries(ld, result.get()) : 0;
    return run;
}

testing_ldap::CSlapdServer *SharedSlapdTest::s_server = nullptr;

void SharedSlapdTest::SetUpTestSuite() { s_server = new testing_ldap::CSlapdServer(); }

void SharedSlapdTest::TearDownTestSuite()
{
    delete s_server;
    // Derived suites share this one pointer, each filling it for its own run.
    s_server = nullptr;
}

void SharedSlapdTest::SetUp()
{
    ASSERT_TRUE(Server().Running()) << Server().Log();
    Trust(Server().Authority());
}

} // namespace ldap_tests
