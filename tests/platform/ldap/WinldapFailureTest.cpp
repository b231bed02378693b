// How the winldap layer fails: codes, refused hosts, untrusted certificates, silent servers,
// binds, and a session aborted from another thread.

#include "LdapTestSupport.h"

#include "platform/ldap/LdapSession.h"
#include "testing/tls/TlsTestServer.h"
#include "testing/support/Deadline.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>

namespace ldap_tests {
namespace {

// What the session says made its last call fail (LDAP_OPT_ERROR_STRING).
std::string ErrorString(winldap::LDAP *ld)
{
    // The text is an allocation handed to the caller, so it is copied into a string before being
    // freed.
    char *text = nullptr;
    if (winldap::ldap_get_option(ld, winldap::LDAP_OPT_ERROR_STRING, &text) != winldap::LDAP_SUCCESS)
        return "(no error string)";
    // Building a std::string from a null pointer is undefined, so a missing text becomes a visible
    // placeholder.
    const std::string copy = text ? text : "(null)";
    winldap::ldap_memfree(text);
    return copy;
}

using namespace std::chrono_literals;
using namespace winldap;
using testing_ldap::CSlapdServer;
using testing_ldap::SSlapdOptions;

// Results sent by a server, such as 49, keep their number. The negative codes are libldap's own
// client-side errors and need a translation: -1 must come out as LDAP_SERVER_DOWN, for example.
TEST(WinldapCodesTest, LibldapCodesBecomeWindowsCodes)
{
    const struct {
        int libldap;
        unsigned windows;
    } cases[] = {
        {0, LDAP_SUCCESS},           {4, LDAP_SIZELIMIT_EXCEEDED},   {12, LDAP_UNAVAILABLE_CRIT_EXTENSION},
        {49, 49},                    {-1, LDAP_SERVER_DOWN},         {-2, LDAP_LOCAL_ERROR},
        {-5, LDAP_TIMEOUT},          {-6, LDAP_AUTH_UNKNOWN},        {-8, LDAP_USER_CANCELLED},
        {-9, LDAP_PARAM_ERROR},      {-11, LDAP_CONNECT_ERROR},      {-12, LDAP_NOT_SUPPORTED},
        {-14, LDAP_NO_RESULTS_RETURNED},
    };
    for (const auto &row : cases)
        EXPECT_EQ(platform::ldap::WindowsCode(row.libldap), row.windows) << row.libldap;
}

TEST(WinldapCodesTest, OnlyAHostCanNameTheServer)
{
    // A name, an IPv4 address or an IPv6 address in brackets is accepted. A port, path, query,
    // scheme, blank or leading dash is refused, and so are the empty and the null host; no session
    // is created for them.
    const struct {
        const char *host;
        bool accepted;
    } cases[] = {
        {"127.0.0.1", true},         {"ldap.example.test", true}, {"localhost", true},
        {"[::1]", true},             {"::1", false},              {"host/evil", false},
        {"host:389", false},         {"a b", false},              {"ldap://host", false},
        {"host?base", false},        {"-host", false},            {"", false},
        {nullptr, false},
    };
    for (const auto &row : cases) {
        Session ld(ldap_init(row.host, 0));
        EXPECT_EQ(ld != nullptr, row.accepted) << (row.host ? row.host : "(null)");
        // The accepted rows also show that a successful call sets the last error back to
        // LDAP_SUCCESS, because refused rows come before the next init in the same thread.
        EXPECT_EQ(LdapGetLastError(), row.accepted ? LDAP_SUCCESS : LDAP_PARAM_ERROR);
        Session ssl(ldap_sslinit(row.host, 0, 1));
        EXPECT_EQ(ssl != nullptr, row.accepted);
    }
}

TEST(WinldapCodesTest, OptionsKeepWhatTheCallerSets)
{
    // Nothing connects in this test: options can be set and read on a session that has no server
    // yet.
    Session ld(ldap_init("127.0.0.1", 0));
    ASSERT_TRUE(ld);
    ULONG value = 0;
    EXPECT_EQ(ldap_get_option(ld.get(), LDAP_OPT_SSL, &value), LDAP_SUCCESS);
    EXPECT_EQ(value, 0u);
    // LDAP_OPT_ON is itself passed as the value argument, whereas numeric options such as the time
    // limit below are passed by address. Reading the switch back gives a plain 1.
    EXPECT_EQ(ldap_set_option(ld.get(), LDAP_OPT_SSL, LDAP_OPT_ON), LDAP_SUCCESS);
    EXPECT_EQ(ldap_get_option(ld.get(), LDAP_OPT_SSL, &value), LDAP_SUCCESS);
    EXPECT_EQ(value, 1u);
    const ULONG limit = 42;
    EXPECT_EQ(ldap_set_option(ld.get(), LDAP_OPT_TIMELIMIT, &limit), LDAP_SUCCESS);
    EXPECT_EQ(ldap_get_option(ld.get(), LDAP_OPT_TIMELIMIT, &value), LDAP_SUCCESS);
    EXPECT_EQ(value, limit);
    // A protocol version the layer does not accept is refused when it is set, not later at
    // connect.
    const ULONG version = 7;
    EXPECT_EQ(ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_set_option(ld.get(), 0x5001, &version), LDAP_PARAM_ERROR);
    EXPECT_EQ(ldap_get_option(ld.get(), 0x5001, &value), LDAP_PARAM_ERROR);
    EXPECT_EQ(LdapGetLastError(), LDAP_PARAM_ERROR);
    // The last argument asks for sorting, which the layer must refuse with LDAP_NOT_SUPPORTED. The
    // address of `value` merely serves as a non-null pointer; it does not point to real sort keys.
    EXPECT_FALSE(ldap_search_init_page(ld.get(), "", 0, "(cn=*)", nullptr, 0, nullptr, nullptr, 0, 0,
                                       reinterpret_cast<PLDAPSortKeyA *>(&value)));
    EXPECT_EQ(LdapGetLastError(), LDAP_NOT_SUPPORTED);
}

TEST(WinldapConnectTest, ClosedPortMeansServerDown)
{
    // A bound socket that never listens: its port refuses connections and stays taken.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so the kernel picks a free one at bind, and getsockname then reads back
    // which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length), 0);
    Session ld(ldap_init("127.0.0.1", ntohs(address.sin_port)));
    EXPECT_EQ(ldap_connect(ld.get(), nullptr), LDAP_SERVER_DOWN);
    EXPECT_EQ(LdapGetLastError(), LDAP_SERVER_DOWN);
    EXPECT_EQ(ErrorString(ld.get()), "127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + ": Connection refused");
    // Binding after the failed connect must report the same code, not some other error about the
    // state of the session.
    EXPECT_EQ(ldap_bind_s(ld.get(), nullptr, nullptr, LDAP_AUTH_SIMPLE), LDAP_SERVER_DOWN);
    ::close(fd);
}

TEST(WinldapConnectTest, AHostThatDoesNotResolveIsNamed)
{
    // The top-level domain "invalid" is reserved and never resolves, so the test does not depend
    // on which names exist.
    Session ld(ldap_init("nowhere.invalid", 389));
    EXPECT_EQ(ldap_connect(ld.get(), nullptr), LDAP_SERVER_DOWN);
    // rfind with position 0 compares the beginning only. What follows the colon is the resolver's
    // own wording, which may differ between systems.
    EXPECT_EQ(ErrorString(ld.get()).rfind("the host nowhere.invalid could not be resolved: ", 0), 0u)
        << ErrorString(ld.get());
}

double ThreadCpuSeconds()
{
    // This clock counts the calling thread alone, so work done by other threads, such as those of
    // a test server, does not enter the measurement.
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

TEST(WinldapConnectTest, SilentTlsPeerTimesOutWithoutSpinning)
{
    testing_support::ScopedStateRoot root;
    testing_tls::TlsTestServer silent(testing_tls::TlsServerMode::SilentHandshake);
    Session ld(ldap_sslinit("127.0.0.1", silent.Port(), 1));
    // Long enough that the one-time cost of building the TLS trust anchors (about a second under
    // AddressSanitizer), which falls inside the measured call, stays well below half the wait.
    l_timeval timeout{6, 0};
    // Processor time and wall time are taken around the same call. With the 6 second timeout, a
    // wait that really blocks may use up to about 3 seconds of processor time before the check
    // below fails.
    const double cpuBefore = ThreadCpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ldap_connect(ld.get(), &timeout), LDAP_TIMEOUT);
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Waiting blocks; a thread that polled the peer would have burnt most of the wait.
    EXPECT_LT(ThreadCpuSeconds() - cpuBefore, waited / 2);
    // A second connection would mean that the layer had tried again after the handshake got no
    // answer.
    EXPECT_EQ(silent.ConnectionCount(), 1u);
    EXPECT_EQ(ErrorString(ld.get()),
              "127.0.0.1:" + std::to_string(silent.Port()) + " did not complete the TLS handshake within 6000 ms");
}

// Each certificate the user has no reason to trust ends the connection. The child-process case
// repeats the table with libldap told by its environment to accept any certificate.
TEST(WinldapCertificateTest, UntrustedCertificatesFail)
{
    // The marker variable tells the child of the next test from an ordinary run that happens to
    // have LDAPTLS_REQCERT set. Without it the child would skip this test too, and since a skipped
    // test still exits with 0, the parent would pass without having checked one certificate.
    if (std::getenv("QX_LDAP_CERTIFICATE_CHILD") == nullptr && std::getenv("LDAPTLS_REQCERT") != nullptr)
        GTEST_SKIP() << "LDAPTLS_REQCERT is set for the whole run";
    testing_support::ScopedStateRoot root;
    for (const testing_ldap::SRefusedCertificate &row : testing_ldap::kRefusedCertificates) {
        SSlapdOptions options;
        options.certificate = row.certificate;
        CSlapdServer server(options);
        // The certificate is chosen when the server starts, so each row needs a server of its own.
        ASSERT_TRUE(server.Running()) << server.Log();
        Trust(server.Authority());
        Session ld(ldap_sslinit("127.0.0.1", server.SecurePort(), 1));
        const ULONG connected = ldap_connect(ld.get(), nullptr);
        EXPECT_NE(connected, LDAP_SUCCESS) << row.problem;
        // The exact text matters: it shows that the connection ended for the row's own reason and
        // not through some unrelated failure, which the code alone could not tell apart.
        EXPECT_EQ(ErrorString(ld.get()), "TLS with 127.0.0.1:" + std::to_string(server.SecurePort()) +
                                             ": the certificate was refused (" + row.problem + ")");
        // A bind must not quietly open a new connection after the refusal; it repeats the code of
        // the failed connect.
        EXPECT_EQ(ldap_bind_s(ld.get(), nullptr, nullptr, LDAP_AUTH_SIMPLE), connected);
    }
}

TEST(WinldapCertificateTest, UntrustedCertificatesFailWhateverLibldapsEnvironmentSays)
{
    // The path is resolved before the fork, so the child has nothing left to do but set its
    // environment and start the program again.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const pid_t child = ::fork();
    // A new program image is needed because libldap reads its environment once, when it
    // initializes; variables set later in this process could go unnoticed. If execl fails, the
    // exit code 127 makes the parent's check fail.
    if (child == 0) {
        ::setenv("QX_LDAP_CERTIFICATE_CHILD", "1", 1);
        ::setenv("LDAPTLS_REQCERT", "never", 1);
        ::setenv("LDAPTLS_CACERTDIR", "/etc/ssl/certs", 1);
        ::execl(self.c_str(), self.c_str(), "--gtest_filter=WinldapCertificateTest.UntrustedCertificatesFail",
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Both halves are needed: a child killed by a signal has no exit code, so the first test must
    // hold before the second means anything.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run with LDAPTLS_REQCERT=never failed";
}

// A class of its own gives these tests their own suite name, and with it a server started for this
// suite.
class WinldapBindTest : public SharedSlapdTest {};

TEST_F(WinldapBindTest, BindAnswersByMethodAndCredentials)
{
    // A null and an empty DN with no password both count as anonymous. A DN with an empty password
    // is refused, so it cannot pass for a successful login. Negotiate accepts neither a DN nor a
    // password here, and such calls fail as wrong parameters.
    const struct {
        const char *name;
        const char *dn;
        const char *password;
        ULONG method;
        ULONG expected;
    } cases[] = {
        {"reader", CSlapdServer::kBindDn, CSlapdServer::kBindPassword, LDAP_AUTH_SIMPLE, LDAP_SUCCESS},
        {"anonymous", nullptr, nullptr, LDAP_AUTH_SIMPLE, LDAP_SUCCESS},
        {"anonymous, empty texts", "", "", LDAP_AUTH_SIMPLE, LDAP_SUCCESS},
        {"wrong password", CSlapdServer::kBindDn, "wrong", LDAP_AUTH_SIMPLE, LDAP_INVALID_CREDENTIALS},
        {"DN without password", CSlapdServer::kBindDn, "", LDAP_AUTH_SIMPLE, LDAP_UNWILLING_TO_PERFORM},
        {"negotiate with a DN", CSlapdServer::kBindDn, nullptr, LDAP_AUTH_NEGOTIATE, LDAP_PARAM_ERROR},
        {"negotiate with a password", nullptr, "secret", LDAP_AUTH_NEGOTIATE, LDAP_PARAM_ERROR},
        {"unknown method", nullptr, nullptr, 0x86, LDAP_AUTH_METHOD_NOT_SUPPORTED},
    };
    for (const auto &row : cases) {
        Session ld(ldap_init("127.0.0.1", Server().Port()));
        const ULONG version = LDAP_VERSION3;
        ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
        // There is no ldap_connect before this: the bind opens the connection itself. Each row
        // uses a new session, so an earlier bind cannot influence the result.
        EXPECT_EQ(ldap_bind_s(ld.get(), row.dn, row.password, row.method), row.expected) << row.name;
        EXPECT_EQ(LdapGetLastError(), row.expected) << row.name;
    }
}

TEST_F(WinldapBindTest, NegotiateWithoutKerberosFailsAtOnce)
{
    Session ld(ldap_init("127.0.0.1", Server().Port()));
    const ULONG version = LDAP_VERSION3;
    ldap_set_option(ld.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
    const ULONG result = ldap_bind_s(ld.get(), nullptr, nullptr, LDAP_AUTH_NEGOTIATE);
    // The exact code depends on which SASL mechanisms are installed, so in general the test asks
    // for no more than a failure.
    EXPECT_NE(result, LDAP_SUCCESS);
    // Without a GSSAPI mechanism libsasl2 has nothing to offer; with one, there is no ticket.
    if (!std::filesystem::exists("/usr/lib/x86_64-linux-gnu/sasl2/libgssapiv2.so.2")) {
        EXPECT_EQ(result, LDAP_AUTH_UNKNOWN);
    }
    // The session still serves the simple bind that follows such a failure.
    EXPECT_EQ(ldap_bind_s(ld.get(), nullptr, nullptr, LDAP_AUTH_SIMPLE), LDAP_SUCCESS);
}

TEST(WinldapAbortTest, AbortEndsAPageBlockedOnASilentServer)
{
    testing_support::ScopedStateRoot root;
    CSlapdServer server;
    ASSERT_TRUE(server.Running()) << server.Log();
    Session ld = OpenReader(server.Port(), false);
    ASSERT_TRUE(ld);
    LDAPSearch *search = ldap_search_init_page(ld.get(), CSlapdServer::kPeople, LDAP_SCOPE_SUBTREE, "(cn=*)", nullptr,
                                               0, nullptr, nullptr, 0, 10000, nullptr);
    ASSERT_TRUE(search);
    // The server is paused after the session is bound and the search prepared, so the page request
    // is the first thing that gets no answer.
    server.Pause();
    std::promise<void> calling;
    auto page = std::async(std::launch::async, [&] {
        // The signal comes just before the call, so the abort may arrive before the page is
        // requested or while it waits. Both orders must end in LDAP_USER_CANCELLED.
        calling.set_value();
        LDAPMessage *raw = nullptr;
        const ULONG result = ldap_get_next_page_s(ld.get(), search, nullptr, 100, nullptr, &raw);
        Message owned(raw);
        return result;
    });
    calling.get_future().wait();
    LdapAbortSession(ld.get());
    // The default bound of a page is two minutes: anything near that means the abort did nothing.
    ASSERT_EQ(page.wait_for(testing_support::Scaled(10s)), std::future_status::ready);
    EXPECT_EQ(page.get(), LDAP_USER_CANCELLED);
    // An abort is final for the session: a later bind is cancelled as well instead of waiting for
    // the paused server.
    EXPECT_EQ(ldap_bind_s(ld.get(), nullptr, nullptr, LDAP_AUTH_SIMPLE), LDAP_USER_CANCELLED);
    EXPECT_EQ(ErrorString(ld.get()), "cancelled");
    // The server runs again before the session and then the server object are destroyed at the end
    // of the scope.
    server.Resume();
}

TEST(WinldapAbortTest, SlapdEndsWithItsFixture)
{
    // The process id is kept outside the inner scope because it is needed after the server object
    // is gone.
    pid_t pid = -1;
    {
        CSlapdServer server;
        ASSERT_TRUE(server.Running()) << server.Log();
        pid = server.ProcessId();
    }
    // Signal 0 delivers nothing and just asks whether the process exists. A child that had ended
    // without being waited for would still be found, so ESRCH shows that it was also reaped.
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

} // namespace
} // namespace ldap_tests
