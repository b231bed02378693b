#pragma once
// Shared by the winldap suites: sessions and messages that release themselves, a slapd shared by
// a suite, and the entries of a result as plain data.

#include "platform/ldap/Winldap.h"
#include "testing/ldap/SlapdServer.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ldap_tests {

struct SessionDeleter {
    void operator()(winldap::LDAP *ld) const { winldap::ldap_unbind(ld); }
};
using Session = std::unique_ptr<winldap::LDAP, SessionDeleter>;

struct MessageDeleter {
    void operator()(winldap::LDAPMessage *message) const { winldap::ldap_msgfree(message); }
};
using Message = std::unique_ptr<winldap::LDAPMessage, MessageDeleter>;

// An entry's attributes (names in lower case) with their values in the server's order.
using Entry = std::map<std::string, std::vector<std::string>>;

// Puts the CA into the current user's "ROOT" store.
void Trust(X509 *authority);

// A session to 127.0.0.1:port speaking protocol 3, connected and bound as the fixture's reader;
// null (with a test failure) when any step fails.
Session OpenReader(unsigned short port, bool secure);

// Every entry of a result, read through the layer's walk.
std::vector<Entry> Entries(winldap::LDAP *ld, winldap::LDAPMessage *result);

// What a paged search gave page by page: the code and the number of entries of each call,
// up to and including the first non-zero code.
struct SPagedRun {
    std::vector<ULONG> codes;
    std::vector<std::size_t> sizes;
};
SPagedRun RunPages(winldap::LDAP *ld, const char *base, ULONG scope, const char *filter, ULONG totalLimit,
                   ULONG pageSize = 100);

// A plain search of every person below `base` with the session's size limit set to `sizeLimit`:
// its code and the number of entries it returned.
struct SPlainRun {
    ULONG code = 0;
    ULONG entries = 0;
};
SPlainRun PlainSearch(winldap::LDAP *ld, const char *base, ULONG sizeLimit);

// A fixture whose tests share one slapd (default options) and each run under a fresh state root
// that trusts the server's CA.
class SharedSlapdTest : public testing_support::StateRootTest {
public:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

protected:
    void SetUp() override;
    static testing_ldap::CSlapdServer &Server() { return *s_server; }

private:
    static testing_ldap::CSlapdServer *s_server;
};

} // namespace ldap_tests
