// The direct LDAP directory against a real slapd: filters, attribute mapping, paging, binds and
// the failure table, with the cause each failure is logged and shown with.

#include "DirectLDAPFixture.h"

#include "testing/ldap/LoweredLdapTimeouts.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/Deadline.h"
#include "testing/tls/TlsTestServer.h"

#include <functional>
#include <future>
#include <memory>

namespace direct_ldap_tests {
namespace {

using namespace std::chrono_literals;

std::string Narrow(const std::u16string &text) { return Utf16ToUtf8(text); }

// One server serves the whole suite, so a test that pauses it must restore it for the next. With
// sizeLimit at 2000 and only 1050 flat people, the limit met by the flat search of more than 1000
// entries does not come from this option.
class DirectLDAPTest : public DirectLDAPFixture {
public:
    static void SetUpTestSuite()
    {
        SSlapdOptions options;
        options.sizeLimit = 2000;
        options.flatSuffix = true;
        options.flatPeople = 1050;
        StartServer(options);
    }
    static void TearDownTestSuite() { StopServer(); }
};

// BuildFilter works in two ways. When the user filter holds __SEARCH_TEXT__, each occurrence is
// replaced by the escaped text and the searched attributes are ignored. Otherwise each attribute
// gives one (attr=*text*) term inside an OR, which is joined by AND to the user filter unless that
// is empty. Inserted text is not scanned again: x__SEARCH_TEXT__y keeps its placeholder.
TEST(DirectLDAPFilterTest, FiltersJoinTheUserFilterAndTheEscapedText)
{
    const struct {
        const char *userFilter;
        std::vector<std::string> searched;
        const char *text;
        const char *expected;
    } cases[] = {
        {"(objectClass=person)", {"cn", "sn"}, "ann", "(&(objectClass=person)(|(cn=*ann*)(sn=*ann*)))"},
        {"", {"cn"}, "ann", "(|(cn=*ann*))"},
        {"", {}, "ann", "(|)"},
        {"(&(cn=__SEARCH_TEXT__*)(mail=*__SEARCH_TEXT__*))", {"cn"}, "bo", "(&(cn=bo*)(mail=*bo*))"},
        {"(cn=__SEARCH_TEXT__)", {"sn"}, "x__SEARCH_TEXT__y", "(cn=x__SEARCH_TEXT__y)"},
        {"", {"cn"}, "*)(uid=*", "(|(cn=*\\2a\\29\\28uid=\\2a*))"},
        {"(cn=__SEARCH_TEXT__)", {}, "a\\b(c)*", "(cn=a\\5cb\\28c\\29\\2a)"},
    };
    for (const auto &row : cases)
        EXPECT_EQ(Directory::BuildFilter(row.userFilter, row.searched, row.text), row.expected) << row.text;
    EXPECT_EQ(Directory::BuildFilter("(cn=__SEARCH_TEXT__)", {}, std::string("a\0b", 3)), "(cn=a\\00b)");
}

TEST_F(DirectLDAPTest, FindsPeopleAndMapsTheirAttributes)
{
    const std::vector<CQXContact> people = SearchWith(SSetup{}, u"ann");
    // Three first names contain the text and each pairs with ten last names: 3 * 10 = 30.
    EXPECT_EQ(people.size(), 30u); // every Ann, Joanna and Hannah
    const auto ann = std::find_if(people.begin(), people.end(),
                                  [](const CQXContact &c) { return c.GetAttribute("Name") == "Ann Baker"; });
    ASSERT_NE(ann, people.end());
    EXPECT_EQ(Narrow(ann->GetFullName()), "Ann Baker");
    // FullName fills both the dedicated field and an attribute. The map spells its source
    // DISPLAYNAME while the search asks for displayName, so names are matched without regard to
    // case.
    EXPECT_EQ(ann->GetAttribute("FullName"), "Ann Baker");
    EXPECT_EQ(ann->GetAttribute("BusinessPhone"), "100,200");
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(DirectLDAPTest, UnmappedEntriesStillCountAndUtf8NamesRoundTrip)
{
    SSetup setup;
    // Only displayName is mapped here, so an entry without one yields a contact with no attributes
    // at all. It must still be one of the results.
    setup.map = {{"displayName", "FullName"}};
    const std::vector<CQXContact> bare = SearchWith(setup, u"Bare Entry");
    ASSERT_EQ(bare.size(), 1u);
    EXPECT_TRUE(bare.front().GetAttributeNames().empty());

    const std::vector<CQXContact> zoe = SearchWith(setup, u"Zo\u00EB M\u00FCller");
    ASSERT_EQ(zoe.size(), 1u);
    EXPECT_EQ(zoe.front().GetFullName(), u"Zo\u00EB M\u00FCller");
}

TEST_F(DirectLDAPTest, ScopeDecidesHowDeepTheSearchGoes)
{
    SSetup setup;
    setup.searched = {"mail"};
    const std::size_t withMail = CSlapdServer::kPeopleCount - 2; // the bare and the odd entry have none
    // Scope 2 takes in the whole subtree and 1 only the entries directly below the base, so the
    // second search misses the people kept deeper down.
    setup.scope = 2;
    EXPECT_EQ(SearchWith(setup, u"example.test").size(), withMail);
    setup.scope = 1;
    EXPECT_EQ(SearchWith(setup, u"example.test").size(), CSlapdServer::kPeopleCount - CSlapdServer::kStaffCount);
}

TEST_F(DirectLDAPTest, TextIsMatchedLiterallyAndLoggedEscaped)
{
    // Unescaped, this text would close the cn term and add a uid term that matches any entry with
    // a uid. Escaped, it is looked for as it stands, and no name contains it.
    EXPECT_TRUE(SearchWith(SSetup{}, u"*)(uid=*").empty());
    EXPECT_NE(LogText().find("m_strFilter (&(objectClass=person)(|(cn=*\\2a\\29\\28uid=\\2a*)(sn=*\\2a\\29\\28uid=\\2a*)))"),
              std::string::npos)
        << LogText();
    const std::vector<CQXContact> odd = SearchWith(SSetup{}, u"(Name) * \\");
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd.front().GetAttribute("Name"), CSlapdServer::kOddName);
}

TEST_F(DirectLDAPTest, BindsFallBackToSimpleButNeverSearchUnauthenticated)
{
    SSetup anonymous; // negotiate fails here, and the simple retry binds anonymously
    EXPECT_EQ(SearchWith(anonymous, u"ann").size(), 30u);
    EXPECT_TRUE(m_boxes.Shown().empty());

    SSetup reader;
    reader.authentication = true;
    reader.dn = CSlapdServer::kBindDn;
    reader.credentials = CSlapdServer::kBindPassword;
    EXPECT_EQ(SearchWith(reader, u"ann").size(), 30u);

    // Both methods must fail for good with a wrong password. An anonymous search would find 30
    // people, as above, so an empty result shows that no search ran after the refused bind.
    for (int method : {Directory::kBindNegotiate, Directory::kBindSimple}) {
        SSetup wrong = reader;
        wrong.credentials = "not-the-password";
        wrong.method = method;
        EXPECT_TRUE(SearchWith(wrong, u"ann").empty()) << method;
    }
    const std::vector<SMessageBoxRequest> boxes = m_boxes.Shown();
    ASSERT_EQ(boxes.size(), 2u);
    for (const SMessageBoxRequest &box : boxes)
        EXPECT_EQ(box.text, ResourceLoader::GetString(249));

    const std::string log = LogText();
    EXPECT_NE(log.find("strCred ********"), std::string::npos);
    EXPECT_EQ(log.find(CSlapdServer::kBindPassword), std::string::npos);
    EXPECT_EQ(log.find("not-the-password"), std::string::npos);
}

TEST_F(DirectLDAPTest, SearchesOverSslWithTheUsersTrust)
{
    // With port left at 0 and ssl set, Configure picks the server's secure port. SetUp has put the
    // server's authority into the ROOT store, which lets the handshake succeed.
    SSetup setup;
    setup.ssl = true;
    EXPECT_EQ(SearchWith(setup, u"ann").size(), 30u);
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(DirectLDAPTest, RefusedPagingFallsBackToAPlainSearch)
{
    SSetup flat;
    flat.base = CSlapdServer::kFlatBase;
    flat.searched = {"cn"};
    flat.returned = {"cn"};
    flat.map = {{"cn", "Name"}};
    Directory directory;
    Configure(directory, flat);
    // "Flat Person 1", 10-19, 100-199 and 1000-1049.
    EXPECT_EQ(SearchFor(directory, u"Flat Person 1").size(), 161u);
    EXPECT_FALSE(directory.IsSizeLimitExceeded());
    // The plain search has no earlier pages to keep, so going over the limit leaves nothing at
    // all.
    EXPECT_TRUE(SearchFor(directory, u"Flat").empty()); // more than 1000
    EXPECT_TRUE(directory.IsSizeLimitExceeded());
    // Code 12 is LDAP's answer to a critical control the server will not serve, here the paging
    // control; the results above come from the plain search that follows.
    EXPECT_NE(LogText().find("ldap_get_next_page_s failed. Last Error 12"), std::string::npos);
}

// Every way a search can fail: what is logged, which box is shown; none returns results, and
// each search still ends (its event is signalled).
TEST_F(DirectLDAPTest, FailuresAreLoggedShownAndEndTheSearch)
{
    testing_loopback::RefusingPort refusing;
    SSetup anonymousWithAuthentication;
    anonymousWithAuthentication.authentication = true;
    anonymousWithAuthentication.base = "ou=missing,dc=example,dc=test";
    const std::string refused = "127.0.0.1:" + std::to_string(refusing.Port());
    const std::string plain = "127.0.0.1:" + std::to_string(Server().Port());
    // Each row alters a fresh default setup, so no row builds on another. A missing base (code 32)
    // shows no box by itself; box 172 appears when authentication is also demanded with an empty
    // name and password. The flat suffix refuses paging, so there the same code comes from the
    // plain search.
    const struct {
        const char *name;
        std::function<void(SSetup &)> change;
        std::string log;
        int box; // 0: none
    } cases[] = {
        {"bad host", [](SSetup &s) { s.host = "bad/host"; }, "ldap_init failed. Last Error 89 (host \"bad/host\")", 166},
        {"bad host over SSL", [](SSetup &s) { s.host = "bad/host"; s.ssl = true; },
         "ldap_sslinit failed.Last Error 89 (host \"bad/host\")", 166},
        {"unknown host", [](SSetup &s) { s.host = "nowhere.invalid"; },
         "ldap_connect failed. Last Error 81 (the host nowhere.invalid could not be resolved: ", 243},
        {"refused", [&](SSetup &s) { s.port = refusing.Port(); },
         "ldap_connect failed. Last Error 81 (" + refused + ": Connection refused)", 243},
        {"TLS to the plain port", [](SSetup &s) { s.ssl = true; s.port = Server().Port(); },
         "ldap_connect failed. Last Error 91 (TLS with " + plain + ": no TLS handshake (", 243},
        {"wrong password", [](SSetup &s) { s.authentication = true; s.dn = CSlapdServer::kBindDn; s.credentials = "x"; },
         "ldap_bind_s failed. Last Error 49 (" + plain + ": Invalid credentials)", 249},
        {"bad scope", [](SSetup &s) { s.scope = 7; }, "ldap_search_init_page failed. Last Error 89", 253},
        {"missing base", [](SSetup &s) { s.base = "ou=missing,dc=example,dc=test"; },
         "ldap_get_next_page_s failed. Last Error 32", 0},
        {"missing base, credentials required but empty", [](SSetup &s) { s.authentication = true; s.base = "ou=missing,dc=example,dc=test"; },
         "ldap_get_next_page_s failed. Last Error 32", 172},
        {"missing base without paging", [](SSetup &s) { s.base = "ou=missing,dc=flat,dc=test"; },
         "ldap_search_s failed. Last Error 32", 0},
    };
    for (const auto &row : cases) {
        SSetup setup;
        row.change(setup);
        const std::size_t boxesBefore = m_boxes.Shown().size();
        EXPECT_TRUE(SearchWith(setup, u"ann").empty()) << row.name;
        EXPECT_NE(LogText().find(row.log), std::string::npos) << row.name << ": " << row.log;
        const std::vector<SMessageBoxRequest> boxes = m_boxes.Shown();
        // This must stop the test on a mismatch, as back() below would otherwise read an older box
        // or none.
        ASSERT_EQ(boxes.size(), boxesBefore + (row.box ? 1 : 0)) << row.name;
        if (row.box) {
            EXPECT_EQ(boxes.back().text, ResourceLoader::GetString(row.box)) << row.name;
            EXPECT_EQ(boxes.back().caption, ResourceLoader::GetString(10100));
            EXPECT_EQ(boxes.back().type, MB_SETFOREGROUND | MB_SYSTEMMODAL);
        }
    }
}

// The setup is the one that succeeds in the SSL test above; only the trust store differs. Missing
// trust is shown with the same box 243 as a refused connection.
TEST_F(DirectLDAPTest, UntrustedServerCertificateFailsToConnect)
{
    testing_support::ScopedStateRoot stranger; // a user whose "ROOT" lacks the test CA
    SSetup setup;
    setup.ssl = true;
    EXPECT_TRUE(SearchWith(setup, u"ann").empty());
    const std::vector<SMessageBoxRequest> boxes = m_boxes.Shown();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().text, ResourceLoader::GetString(243));
}

// A certificate refused for its host, its age or its issuer cannot be connected to, and the log
// says which it was, with the server.
TEST_F(DirectLDAPTest, ARefusedCertificateIsLoggedWithItsProblem)
{
    for (const testing_ldap::SRefusedCertificate &row : testing_ldap::kRefusedCertificates) {
        SCOPED_TRACE(row.problem);
        SSlapdOptions options;
        options.certificate = row.certificate;
        CSlapdServer server(options);
        ASSERT_TRUE(server.Running()) << server.Log();
        // With the server's authority trusted, a wrong host or a bad date is what refuses the
        // certificate, instead of plain missing trust.
        auto root = platform::tls::CCertificateStore::Open("ROOT");
        ASSERT_TRUE(root && root->Add(server.Authority()));
        SSetup setup;
        setup.ssl = true;
        // Port 0 would make Configure pick the suite's own server, whose certificate is accepted.
        setup.port = server.SecurePort();
        const std::size_t boxesBefore = m_boxes.Shown().size();
        EXPECT_TRUE(SearchWith(setup, u"ann").empty());
        const std::vector<SMessageBoxRequest> boxes = m_boxes.Shown();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back().text, ResourceLoader::GetString(243));
        EXPECT_NE(LogText().find("ldap_connect failed. Last Error 91 (TLS with 127.0.0.1:" +
                                 std::to_string(server.SecurePort()) + ": the certificate was refused (" +
                                 row.problem + "))"),
                  std::string::npos);
    }
}

// A server that completes TLS and then never answers: the bind runs out of its bound, and the
// user hears of a time-out, not of refused credentials.
TEST_F(DirectLDAPTest, ASilentServerAfterTlsIsATimeOutNotAnAuthenticationFailure)
{
    testing_tls::TestCertificates certificates;
    auto root = platform::tls::CCertificateStore::Open("ROOT");
    ASSERT_TRUE(root && root->Add(certificates.Authority()));
    // The certificate names the address that SSetup connects to and its authority is trusted, so
    // the handshake completes and only the bind can run out of time.
    testing_tls::TlsTestServer silent(certificates.Issue("127.0.0.1"));
    // Room for the connection and its handshake (the trust anchors take a second under the
    // sanitizers), far less than the half minute of the layer's own bound.
    const auto bound = testing_support::Scaled(std::chrono::milliseconds(5000));
    // The log text checked below repeats this bound: unscaled, it reads "within 5000 ms".
    testing_ldap::CLoweredLdapTimeouts lowered({bound, bound});
    // Anonymous and authenticated binds must end alike, in box 164 and not in 249, the one for
    // refused credentials.
    for (const bool authentication : {false, true}) {
        SCOPED_TRACE(authentication);
        SSetup setup;
        setup.ssl = true;
        setup.port = silent.Port();
        setup.authentication = authentication;
        setup.dn = authentication ? CSlapdServer::kBindDn : "";
        setup.credentials = authentication ? CSlapdServer::kBindPassword : "";
        const std::size_t boxesBefore = m_boxes.Shown().size();
        EXPECT_TRUE(SearchWith(setup, u"ann").empty());
        auto connection = silent.WaitForConnection();
        ASSERT_TRUE(connection);
        EXPECT_TRUE(connection->WaitForHandshake());
        const std::vector<SMessageBoxRequest> boxes = m_boxes.Shown();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back().text, ResourceLoader::GetString(164));
        EXPECT_NE(LogText().find("ldap_bind_s failed. Last Error 85 (127.0.0.1:" + std::to_string(silent.Port()) +
                                 " did not answer the bind within " + std::to_string(bound.count()) + " ms)"),
                  std::string::npos);
    }
    // The default method is negotiate, which falls back to a simple bind on failure. After a
    // time-out that retry must not happen, and code 81 in the log would betray it.
    EXPECT_EQ(LogText().find("Last Error 81"), std::string::npos) << "no second bind over the dead connection";
}

// A search cancelled while the server has stopped answering is replaced by the next search, which
// asks the server itself: once the server answers again, the next search's own entries are the
// results; the cancelled one adds nothing and shows nothing.
TEST_F(DirectLDAPTest, ASearchAfterACancelledOneBlockedOnASilentServerGetsItsOwnEntries)
{
    Directory directory;
    Configure(directory, SSetup{});
    Server().Pause(); // connections are taken, nothing is answered
    // Later tests share this server, so it must answer again even if an assertion leaves early.
    // Declared after the directory, this guard runs before the directory's destructor, which would
    // otherwise face a blocked worker. On the normal path Resume runs twice.
    struct SResumed {
        ~SResumed() { Server().Resume(); }
    } resumed;
    const HANDLE cancelled = directory.Search(u"carol");
    directory.CancelSearch();
    // A wait of zero only reads the event: still unset, it shows that the cancelled worker is
    // blocked on the server.
    EXPECT_EQ(WaitForSingleObject(cancelled, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The request is made while the cancelled worker is still blocked; resuming first could let
    // that worker finish, and the case would go untested.
    const HANDLE done = directory.Search(u"bob");
    Server().Resume();
    ASSERT_EQ(WaitForSingleObject(done, testing_support::ScaledMs(kSearchWait)), WAIT_OBJECT_0);
    const std::vector<CQXContact> found = directory.GetResults();
    EXPECT_EQ(found.size(), 10u); // Bob of each of the ten last names
    // rfind from position 0 can match only at the start, which makes it a prefix test; a Carol
    // left over from the cancelled search would fail it.
    for (const CQXContact &contact : found)
        EXPECT_EQ(contact.GetAttribute("Name").rfind("Bob ", 0), 0u) << contact.GetAttribute("Name");
    EXPECT_TRUE(m_boxes.Shown().empty());
}

TEST_F(DirectLDAPTest, DestroyingTheDirectoryEndsAWorkerBlockedOnASilentServer)
{
    testing_loopback::LoopbackServer silent;
    silent.Run(testing_loopback::LoopbackScript().Hold());
    auto directory = std::make_unique<Directory>();
    SSetup setup;
    setup.port = silent.Port();
    Configure(*directory, setup);
    const HANDLE done = directory->Search(u"ann");
    auto connection = silent.WaitForConnection();
    ASSERT_TRUE(connection);
    // 0x30 is the tag that opens an LDAP message, so its arrival means the bind is on its way and
    // the worker depends on an answer.
    ASSERT_TRUE(connection->WaitForReceived(std::string(1, '\x30'))); // the bind request: the worker waits
    EXPECT_EQ(WaitForSingleObject(done, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The destructor runs on another thread so that a hang shows as a failed wait. The lambda
    // holds directory by reference, hence the wait below before the test goes on.
    auto destroyed = std::async(std::launch::async, [&] { directory.reset(); });
    // The layer's own bound for a bind is half a minute: far beyond this wait.
    EXPECT_EQ(destroyed.wait_for(testing_support::Scaled(10s)), std::future_status::ready);
    destroyed.wait();
    EXPECT_TRUE(m_boxes.Shown().empty()); // nobody is told about a search of a directory that is gone
}

} // namespace
} // namespace direct_ldap_tests
