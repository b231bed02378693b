/*
 * Runs FindRedirectedAddress against loopback HTTP and TLS servers and checks both the address it
 * answers and the requests that reached each server. Most tests cover the two option sets, toolbar
 * and Firefox, which differ in what a refused redirect leaves as the answer. The plain servers get
 * their answers queued before the probe starts, whereas a TLS server is served by the test itself,
 * so there the probe runs on a second thread. The fixture removes the proxy variables first, and a
 * test that needs a trusted certificate adds the authority to the ROOT store before it probes.
 */
#include "clients/RedirectProbe.h"

#include "core/Folders.h"
#include "core/Logger.h"

#include "platform/tls/CertificateStore.h"
#include "testing/loopback/LoopbackHttpServer.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"
#include "testing/tls/TlsTestServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <map>
#include <optional>

namespace redirect_probe_test {

using testing_loopback::LoopbackHttpServer;
using testing_support::Prompt;
using namespace std::chrono_literals;

// Replaces every "{NAME}" of `text` by its value.
std::string Expand(std::string text, const std::map<std::string, std::string> &values)
{
    for (const auto &[name, value] : values) {
        const std::string key = "{" + name + "}";
        // The search goes on behind the inserted value, so a value that contains its own key
        // cannot loop. The braces belong to the key, so {A} leaves {portA} alone.
        for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

// The section line that a test puts before the value it seeds.
constexpr const char *kApplicationSettings = "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings]\n";

// The helper takes whole header lines, hence the line end after the location.
std::string Redirect(const std::string &location) { return LoopbackHttpServer::Redirect(302, "Location: " + location + "\r\n"); }

// Each test under its own state root (the user's "ROOT" store is its own), and with no proxy of
// the machine's environment in the way of the loopback servers.
class RedirectProbeTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        for (const char *name : kProxyVariables) {
            // Only variables that were set are saved, so TearDown can tell an unset one from an
            // empty one. The text is copied into the map before unsetenv removes it.
            if (const char *value = std::getenv(name))
                m_savedProxies[name] = value;
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        // Clears all of them before restoring, or a proxy that a test set itself would stay for
        // the next test when the machine had none.
        for (const char *name : kProxyVariables)
            ::unsetenv(name);
        for (const auto &[name, value] : m_savedProxies)
            ::setenv(name.c_str(), value.c_str(), 1);
    }

    // Options whose bounds a busy machine cannot reach while a server answers.
    static SRedirectProbeOptions Bounded(SRedirectProbeOptions options)
    {
        // The deadline of the whole chain is left as it came; a test that needs another sets it on
        // the result.
        options.connectTimeout = Prompt();
        options.requestTimeout = Prompt();
        return options;
    }

    // The probe on a thread of its own, while the test serves a TLS server.
    static std::future<std::string> ProbeAsync(const std::string &address, const SRedirectProbeOptions &options)
    {
        // The address and options are captured by copy because callers pass temporaries that are
        // gone before the thread ends. The async policy forces a real thread: a deferred probe
        // would not start until get(), and the test could not serve it meanwhile.
        return std::async(std::launch::async, [address, options] { return FindRedirectedAddress(address, options); });
    }
    static std::string Wait(std::future<std::string> &probe)
    {
        // A late probe is reported here, but get() still blocks until it ends.
        EXPECT_EQ(probe.wait_for(Prompt()), std::future_status::ready);
        return probe.get();
    }

    // Answers the next request the TLS server receives.
    static void ServeHttps(testing_tls::TlsTestServer &server, const std::string &answer)
    {
        const auto connection = server.WaitForConnection();
        ASSERT_TRUE(connection);
        // The blank line ends the request's head, and the probe sends no body, so the whole
        // request is in by then.
        ASSERT_TRUE(connection->WaitForReceived("\r\n\r\n"));
        connection->Send(answer);
        connection->Close();
    }

    // Makes certificates issued by `authority` acceptable to the probe. Call it before the probe
    // starts.
    static void TrustInRoot(X509 *authority)
    {
        const auto root = platform::tls::CCertificateStore::Open("ROOT");
        ASSERT_TRUE(root && root->Add(authority));
    }

    // One authority for the whole test, so trusting it covers each certificate issued here.
    testing_tls::TestCertificates m_certificates;

private:
    static constexpr const char *kProxyVariables[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy",
                                                      "ALL_PROXY",  "no_proxy",    "NO_PROXY"};
    // Name and value of the variables that were set before the test.
    std::map<std::string, std::string> m_savedProxies;
};

// The configured address is "{A}/portal" on server A; {B} is another port of the same host. Each
// row runs with the toolbar's options and with the Firefox library's (a refusal keeps the last
// accepted address there); "" is the empty answer, after which the caller posts to the address it
// configured.
TEST_F(RedirectProbeTest, RedirectChains)
{
    // The slash makes it one character longer than the limit.
    const std::string tooLong = "/" + std::string(kMaxLocationLength, 'x');
    // Three endings are told apart. A status that is no followed redirect, 307 included, answers
    // the current address. A refused target (other host, port or scheme, or too long a Location)
    // gives the toolbar "" and Firefox the last accepted address. A redirect without Location, or
    // a failed request, gives both "". Hosts are compared by name, so localhost is another host
    // than 127.0.0.1.
    const struct {
        const char *name;
        std::vector<std::string> answers; // server A's, in order
        const char *toolbar;
        const char *firefox;
        // An accepted address is requested in its turn, so two hops make three requests. The probe
        // stops at six: with seven redirects the sixth request, for /r5, yields /r6, which is
        // answered without being asked for.
        std::size_t requests; // made to A
    } cases[] = {
        {"no redirect", {LoopbackHttpServer::Ok()}, "{A}/portal", "{A}/portal", 1},
        {"same-host relative", {LoopbackHttpServer::Redirect(303, "Location: next?x=1\r\n")}, "{A}/next?x=1",
         "{A}/next?x=1", 2},
        {"absolute", {LoopbackHttpServer::Redirect(301, "Location: {A}/abs\r\n")}, "{A}/abs", "{A}/abs", 2},
        {"header name in any case", {LoopbackHttpServer::Redirect(302, "location:   /lc  \r\n")}, "{A}/lc", "{A}/lc", 2},
        {"two hops", {Redirect("/one"), Redirect("/two")}, "{A}/two", "{A}/two", 3},
        {"another host", {Redirect("http://localhost:{portA}/x")}, "", "{A}/portal", 1},
        {"another host after an accepted hop", {Redirect("/step"), Redirect("http://localhost:{portA}/x")}, "",
         "{A}/step", 2},
        {"another port", {Redirect("{B}/x")}, "", "{A}/portal", 1},
        {"seven redirects",
         {Redirect("/r1"), Redirect("/r2"), Redirect("/r3"), Redirect("/r4"), Redirect("/r5"), Redirect("/r6"),
          Redirect("/r7")},
         "{A}/r6", "{A}/r6", 6},
        {"302 without Location", {LoopbackHttpServer::Redirect(302, "")}, "", "", 1},
        {"Content-Location alone", {LoopbackHttpServer::Redirect(302, "Content-Location: /elsewhere\r\n")}, "", "", 1},
        {"another scheme", {Redirect("file:///x")}, "", "{A}/portal", 1},
        {"Location too long", {Redirect(tooLong)}, "", "{A}/portal", 1},
        {"first Location header counts",
         {LoopbackHttpServer::Redirect(302, "Location: /first\r\nLocation: http://localhost/\r\n")}, "{A}/first",
         "{A}/first", 2},
        {"a failed request after a hop", {Redirect("/step"), "NOT HTTP AT ALL\r\n\r\n"}, "", "", 2},
        {"status other than a redirect", {"HTTP/1.1 307 Temporary\r\nLocation: /x\r\nContent-Length: 0\r\n\r\n"},
         "{A}/portal", "{A}/portal", 1},
    };
    for (const bool firefox : {false, true}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (firefox ? " (Firefox)" : " (toolbar)"));
            // New servers for each row, so no queued answer or counted request carries over.
            LoopbackHttpServer a;
            LoopbackHttpServer b;
            // The ports are known only once the servers exist, so the rows hold placeholders that
            // are filled in here.
            const std::map<std::string, std::string> values = {
                {"A", a.Origin()}, {"B", b.Origin()}, {"portA", std::to_string(a.Port())}};
            for (const std::string &answer : c.answers)
                a.Answer(Expand(answer, values));
            const auto options = Bounded(firefox ? SRedirectProbeOptions::Firefox() : SRedirectProbeOptions::Toolbar(3));
            EXPECT_EQ(FindRedirectedAddress(a.Origin() + "/portal", options),
                      Expand(firefox ? c.firefox : c.toolbar, values));
            EXPECT_EQ(a.Requests().size(), c.requests);
            // A refused redirect to B must be refused before any connection is made to it.
            EXPECT_TRUE(b.Requests().empty());
        }
    }
}

TEST_F(RedirectProbeTest, EachRequestIsAGetWithTheFormTypeAndNoBody)
{
    for (const bool firefox : {false, true}) {
        LoopbackHttpServer portal;
        const auto options = Bounded(firefox ? SRedirectProbeOptions::Firefox() : SRedirectProbeOptions::Toolbar(3));
        // The answer does not matter here, only the head of the request the server received.
        FindRedirectedAddress(portal.Origin() + "/Tarvex/servlet/Login", options);
        ASSERT_EQ(portal.Requests().size(), 1u);
        const std::string head = portal.Requests()[0];
        // rfind from position 0 matches only at the start of the text.
        EXPECT_EQ(head.rfind("GET /Tarvex/servlet/Login HTTP/1.1\r\n", 0), 0u) << head;
        EXPECT_NE(head.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << head;
        EXPECT_EQ(head.find("Content-Length"), std::string::npos) << head;
        // Only the Firefox probe names a user agent; the toolbar's sends no such header at all.
        EXPECT_EQ(head.find("\r\nUser-Agent: ews\r\n") != std::string::npos, firefox) << head;
        if (!firefox)
            EXPECT_EQ(head.find("User-Agent"), std::string::npos) << head;
    }
}

TEST_F(RedirectProbeTest, TheFirefoxProbeLogsTheAddressItFoundBeforeItsEnd)
{
    CloseLogFile();
    SetLogOptions(LOG_DEBUG, 1 << 20);
    // Both probes below write to this one open log, so the toolbar's entries are looked for in the
    // same file.
    OpenLogFile(kFirefoxLogFileName);
    LoopbackHttpServer portal;
    portal.Answer(Redirect("/found"));
    ASSERT_EQ(FindRedirectedAddress(portal.Origin() + "/portal", Bounded(SRedirectProbeOptions::Firefox())),
              portal.Origin() + "/found");
    FindRedirectedAddress(portal.Origin() + "/portal", Bounded(SRedirectProbeOptions::Toolbar(7)));
    // Closed before it is read, so that the entries are in the file.
    CloseLogFile();

    const std::string text = testing_support::ReadFileText(GetLogFilePath(kFirefoxLogFileName));
    const std::string entry = "| DEBUG   | CQXTBProxyFireFox.FindRedirectedAddress\n0: ";
    const std::size_t found = text.find(entry + portal.Origin() + "/found\n");
    ASSERT_NE(found, std::string::npos) << text;
    // Searching from the found address onwards proves the order: End comes after it.
    EXPECT_NE(text.find(entry + "End\n", found), std::string::npos) << text;
    // The toolbar's probe numbers its entries with the toolbar's cookie and logs no answer.
    const std::string toolbar = "| DEBUG   | CkiRoIEServicesToolbar.FindRedirectedAddress\n7: ";
    EXPECT_NE(text.find(toolbar + "Begin\n"), std::string::npos) << text;
    EXPECT_EQ(text.find(toolbar + portal.Origin()), std::string::npos) << text;
}

TEST_F(RedirectProbeTest, AFailedRequestEndsTheProbeWithTheEmptyAnswer)
{
    testing_loopback::RefusingPort nobody;
    const std::string address = "http://127.0.0.1:" + std::to_string(nobody.Port()) + "/portal";
    EXPECT_EQ(FindRedirectedAddress(address, Bounded(SRedirectProbeOptions::Toolbar(1))), "");
    // Firefox gets "" too: keeping the last accepted address is for refused redirects, not for
    // failed requests.
    EXPECT_EQ(FindRedirectedAddress(address, Bounded(SRedirectProbeOptions::Firefox())), "");
}

TEST_F(RedirectProbeTest, ASilentServerEndsTheProbeWithinItsTimeOut)
{
    LoopbackHttpServer silent;
    silent.AnswerNothing();
    auto options = SRedirectProbeOptions::Toolbar(1);
    // Bounded is not used, since this short time-out is what must end the probe.
    options.requestTimeout = 200ms;
    EXPECT_EQ(FindRedirectedAddress(silent.Origin() + "/portal", options), "");
    // A request that timed out is not tried again.
    EXPECT_EQ(silent.Requests().size(), 1u);
}

// A portal that answers each hop of a long chain slowly, far inside each request's bound: six hops
// would take twice the probe's deadline. The probe ends at its deadline as a failed request ends it
// (the empty answer: the caller posts to the address it configured), before its sixth request,
// with either client's options.
TEST_F(RedirectProbeTest, ASlowRedirectChainEndsAtTheProbesDeadline)
{
    constexpr auto kDeadline = 1200ms;
    for (const bool firefox : {false, true}) {
        SCOPED_TRACE(firefox ? "Firefox" : "toolbar");
        LoopbackHttpServer portal;
        // Each answer takes 400 ms, so the 1200 ms are used up at about the third. Seven are
        // queued, more than the six requests a probe makes, so the chain cannot end for want of
        // redirects.
        for (int hop = 1; hop <= 7; ++hop)
            portal.AnswerAfter(kDeadline / 3, Redirect("/r" + std::to_string(hop)));
        auto options =
            Bounded(firefox ? SRedirectProbeOptions::Firefox() : SRedirectProbeOptions::Toolbar(3));
        // Set after Bounded, whose long time-outs leave the deadline as the only bound that can
        // end this chain.
        options.deadline = kDeadline;
        auto probe = ProbeAsync(portal.Origin() + "/portal", options);
        EXPECT_EQ(Wait(probe), "");
        EXPECT_LT(portal.Requests().size(), 6u);
    }
}

// Both clients' probes take the chain's deadline from the machine setting; a value that is no
// bound leaves the default.
TEST_F(RedirectProbeTest, EachClientsDeadlineComesFromTheMachineSetting)
{
    // The setting counts milliseconds: 0x4b0 is 1200. Zero and the largest dword both fall back to
    // 15 seconds.
    const struct {
        const char *value; // the registry line's value, null: unset
        std::chrono::milliseconds deadline;
    } rows[] = {
        {nullptr, 15s},
        {"dword:000004b0", 1200ms},
        {"dword:00000000", 15s},
        {"dword:ffffffff", 15s},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.value ? row.value : "unset");
        // In registry file syntax a "-" in place of the data deletes the value, which makes the
        // unset row. The options are built after each seeding and must show the new value.
        testing_support::SeedRegistry(kApplicationSettings + std::string("\"portalRedirectTimeout\"=") +
                                      (row.value ? row.value : "-") + "\n");
        EXPECT_EQ(SRedirectProbeOptions::Toolbar(1).deadline, row.deadline);
        EXPECT_EQ(SRedirectProbeOptions::Firefox().deadline, row.deadline);
    }
}

TEST_F(RedirectProbeTest, AnAddressThatIsNoHttpUrlMakesNoRequest)
{
    // With no valid start there is no accepted address to keep, so even the Firefox options answer
    // "".
    for (const char *address : {"http://bad host/x", "ftp://127.0.0.1/x", "", "http://"})
        EXPECT_EQ(FindRedirectedAddress(address, SRedirectProbeOptions::Firefox()), "") << address;
}

TEST_F(RedirectProbeTest, AnIpv6LiteralReachesTheServer)
{
    LoopbackHttpServer portal("::1");
    // The relative location must be resolved with the brackets of the IPv6 host kept, or the
    // second request would not arrive.
    portal.Answer(Redirect("/next"));
    const std::string address = portal.Origin() + "/portal"; // "http://[::1]:PORT/portal"
    EXPECT_EQ(FindRedirectedAddress(address, Bounded(SRedirectProbeOptions::Toolbar(1))), portal.Origin() + "/next");
    EXPECT_EQ(portal.Requests().size(), 2u);
}

TEST_F(RedirectProbeTest, TheEnvironmentsProxyCarriesTheRequests)
{
    LoopbackHttpServer proxy;
    ::setenv("http_proxy", proxy.Origin().c_str(), 1);
    // Names under .invalid are reserved never to resolve, so getting the address back, rather than
    // "", shows that the request went through the proxy.
    EXPECT_EQ(FindRedirectedAddress("http://portal.invalid/portal", Bounded(SRedirectProbeOptions::Toolbar(1))),
              "http://portal.invalid/portal");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    // A proxy is sent the full URL in the request line, not just the path.
    EXPECT_EQ(proxy.Requests()[0].rfind("GET http://portal.invalid/portal HTTP/1.1\r\n", 0), 0u) << proxy.Requests()[0];
}

TEST_F(RedirectProbeTest, HttpUpToHttpsOnTheSameHostIsFollowed)
{
    TrustInRoot(m_certificates.Authority());
    testing_tls::TlsTestServer secure(m_certificates.Issue("127.0.0.1"));
    LoopbackHttpServer portal;
    // The port differs from the portal's as well, yet the step up to https is accepted, while a
    // redirect to another port within http is refused.
    const std::string target = "https://127.0.0.1:" + std::to_string(secure.Port()) + "/secure";
    portal.Answer(Redirect(target));
    auto probe = ProbeAsync(portal.Origin() + "/portal", Bounded(SRedirectProbeOptions::Toolbar(1)));
    // The portal answers its queued redirect by itself; this serves the probe's second request,
    // the one over TLS.
    ServeHttps(secure, LoopbackHttpServer::Ok());
    EXPECT_EQ(Wait(probe), target);
}

TEST_F(RedirectProbeTest, HttpsDownToHttpIsRefused)
{
    TrustInRoot(m_certificates.Authority());
    testing_tls::TlsTestServer secure(m_certificates.Issue("127.0.0.1"));
    LoopbackHttpServer plain;
    const std::string address = "https://127.0.0.1:" + std::to_string(secure.Port()) + "/portal";
    for (const bool firefox : {false, true}) {
        auto probe = ProbeAsync(address, Bounded(firefox ? SRedirectProbeOptions::Firefox() : SRedirectProbeOptions::Toolbar(1)));
        ServeHttps(secure, Redirect(plain.Origin() + "/x"));
        // The host is the same, so it is the step down to http that is refused: Firefox keeps the
        // https address and the toolbar gets "".
        EXPECT_EQ(Wait(probe), firefox ? address : "");
    }
    // Neither pass may have sent anything in the clear.
    EXPECT_TRUE(plain.Requests().empty());
}

// https trusts the user's "ROOT" store only, and checks the host name.
TEST_F(RedirectProbeTest, AnUntrustedServerEndsTheProbe)
{
    // The authority is not in the store yet, so the right host name alone must not be enough.
    testing_tls::TlsTestServer untrusted(m_certificates.Issue("127.0.0.1"));
    const std::string untrustedAddress = "https://127.0.0.1:" + std::to_string(untrusted.Port()) + "/portal";
    auto probe = ProbeAsync(untrustedAddress, Bounded(SRedirectProbeOptions::Firefox()));
    EXPECT_EQ(Wait(probe), "");
    const auto refused = untrusted.WaitForConnection();
    ASSERT_TRUE(refused);
    // The connection is made, but the handshake fails, so no request can follow.
    EXPECT_FALSE(refused->WaitForHandshake());

    // From here on the authority is trusted, which leaves the wrong host name as the only reason
    // to refuse.
    TrustInRoot(m_certificates.Authority());
    testing_tls::TlsTestServer otherName(m_certificates.Issue("portal.example.com"));
    probe = ProbeAsync("https://127.0.0.1:" + std::to_string(otherName.Port()) + "/portal",
                       Bounded(SRedirectProbeOptions::Firefox()));
    EXPECT_EQ(Wait(probe), "");
    const auto misnamed = otherName.WaitForConnection();
    ASSERT_TRUE(misnamed);
    // The name is checked before the request is sent: the server got no request data.
    EXPECT_TRUE(misnamed->Received().empty());
}

} // namespace redirect_probe_test
