/*
 * Drives CAsyncProxySocket through SOCKS4, SOCKS4a, SOCKS5 and HTTP CONNECT handshakes, first
 * against a loopback server that the test scripts byte by byte, then through real proxy programs.
 * CTestProxySocket plays the owner and turns the socket's notifications into flags and lists. The
 * socket works from notifications, so a test has to pump messages until those records or the
 * fake's received bytes change. A scripted exchange runs in a fixed order: SetProxy, Create,
 * Connect, Accept, then check a request and send its reply. It ends with ready set or with an
 * entry in failures.
 */
#include "connection/AsyncProxySocket.h"

#include "testing/loopback/LoopbackServer.h"
#include "testing/proxies/ProxyServer.h"
#include "testing/support/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using testing_loopback::LoopbackConnection;
using testing_loopback::LoopbackScript;
using testing_loopback::LoopbackServer;
using testing_loopback::RefusingPort;
using testing_proxies::ProxyServer;
using testing_support::PumpMessagesUntil;
using namespace std::chrono_literals;

namespace {

// A name that the resolver rejects without asking anyone (no DNS traffic leaves the machine).
const std::string kUnresolvableName = "no_such_host!";

// The owner in the style of the update check's file fetch: it reads what arrives once the tunnel
// stands and records what it was told.
class CTestProxySocket : public CAsyncProxySocket {
public:
    bool ready = false; // the tunnel (or direct connection) can carry the owner's data
    // One entry for each OnConnect call, with 0 for success, so a test can compare the whole
    // history at once.
    std::vector<int> connectErrors;
    // The operation codes in the order they were reported. Comparing the whole vector also proves
    // that a failure was reported once and not twice.
    std::vector<int> failures;
    std::string received;
    bool closed = false;

    // A base class operation is pending from the connect until the proxy has answered or the
    // attempt has failed.
    bool Handshaking() const { return m_operation != kOperationNone; }

protected:
    void OnConnect(int error) override
    {
        CAsyncProxySocket::OnConnect(error);
        connectErrors.push_back(error);
        // With a proxy, error 0 only says that the proxy was reached; the target is not connected
        // until the proxy's reply has been read. Without one, the same result already means the
        // target.
        if (error == 0 && m_proxyType == kNoProxy)
            ready = true;
    }
    void OnSend(int) override
    {
        // A write notification during the handshake must not count as ready, and neither must one
        // that arrives after a failure has closed the handle.
        if (!Handshaking() && m_hSocket != INVALID_SOCKET)
            ready = true;
    }
    void OnReceive(int error) override
    {
        // Taken before the base class runs, because that call may finish the handshake. Afterwards
        // the notification that completed it would look just like one that brings the owner's
        // data.
        const bool wasHandshaking = Handshaking();
        CAsyncProxySocket::OnReceive(error);
        if (wasHandshaking) {
            // A failed handshake also leaves no operation pending, so the handle is checked as
            // well: it is INVALID_SOCKET after a failure. The handler returns without reading, and
            // bytes that came in behind the proxy's reply are left for a later notification.
            ready = !Handshaking() && m_hSocket != INVALID_SOCKET;
            return;
        }
        char buffer[1024];
        // Takes at most 1024 bytes for each notification. A count of 0 or SOCKET_ERROR adds
        // nothing to received.
        const int count = Receive(buffer, sizeof buffer);
        if (count > 0)
            received.append(buffer, static_cast<std::size_t>(count));
    }
    void OnClose(int) override { closed = true; }
    void OnProxyOperationFailed(int operation) override { failures.push_back(operation); }
};

// Builds binary messages from numbers. Each value becomes one byte, so 0xFF is a single byte 255,
// and zeros are kept because the string carries its own length.
std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

// High byte first, as the SOCKS messages want it: 8080 is 0x1F90 and gives the bytes 31 and 144.
std::string PortBytes(unsigned short port) { return Bytes({port >> 8, port & 0xFF}); }

// Pumps the loop (the socket sends from its notifications) until `connection` has received `text`.
bool Receives(LoopbackConnection &connection, const std::string &text)
{
    // A substring search, so bytes before or after the text do not matter. FakeReceives is the
    // strict counterpart.
    return PumpMessagesUntil([&] { return connection.Received().find(text) != std::string::npos; });
}

// Sets the socket up to reach `host`:`port` through the fake proxy `fake` (with credentials
// when `user` is given), starts the connect and returns the fake's side of the connection.
std::shared_ptr<LoopbackConnection> ConnectThrough(LoopbackServer &fake, CTestProxySocket &socket, int type,
                                                   const std::string &host, unsigned short port,
                                                   const std::string &user = "",
                                                   const std::string &password = "")
{
    // An empty user selects the form without credentials and drops the password too, so a caller
    // may pass a password in either case.
    if (user.empty())
        socket.SetProxy(type, "127.0.0.1", fake.Port());
    else
        socket.SetProxy(type, "127.0.0.1", fake.Port(), user, password);
    EXPECT_TRUE(socket.Create());
    socket.Connect(host.c_str(), port);
    // The result can be null, and a function that returns a value cannot use ASSERT. That is why
    // callers assert on the pointer before they use it.
    auto connection = fake.Accept();
    EXPECT_TRUE(connection);
    return connection;
}

// A scripted fake proxy: a loopback server whose connection the test drives.
class FakeProxyTest : public ::testing::Test {
protected:
    // Connects the socket through the fake as `type` to `host`:`port`; returns the fake's side.
    std::shared_ptr<LoopbackConnection> ConnectThroughFake(int type, const std::string &host,
                                                           unsigned short port, bool authenticate = false)
    {
        return ConnectThrough(m_fake, m_socket, type, host, port, authenticate ? m_user : "",
                              authenticate ? m_password : "");
    }

    // Pumps until the fake has received exactly `bytes` since `from`.
    bool FakeReceives(LoopbackConnection &connection, const std::string &bytes, std::size_t from = 0)
    {
        // Waits for enough bytes and then compares everything from the offset on, so surplus bytes
        // that have already arrived make it fail. The offset lets a handshake of several messages
        // be checked one message at a time.
        return PumpMessagesUntil([&] { return connection.Received().size() >= from + bytes.size(); }) &&
               connection.Received().substr(from) == bytes;
    }

    // Either outcome ends the wait, so a handshake that wrongly succeeds shows up at once instead
    // of running into the time limit. The caller still has to check which of the two it was.
    bool Settled()
    {
        return PumpMessagesUntil([&] { return m_socket.ready || !m_socket.failures.empty(); });
    }

    // The expected bytes below depend on these two values: their lengths 2 and 9 appear in the
    // SOCKS5 message, and their text is written out in Base64 in the HTTP request.
    std::string m_user = "qx";
    std::string m_password = "proxypw12";
    LoopbackServer m_fake;
    CTestProxySocket m_socket;
};

} // namespace

TEST_F(FakeProxyTest, Socks4aSendsTheNameWithAnEmptyUserIdAndCollectsItsReplyAcrossReceives)
{
    auto proxy = ConnectThroughFake(CAsyncProxySocket::kSocks4a, kUnresolvableName, 8080);
    ASSERT_TRUE(proxy);
    const std::string request =
        Bytes({4, 1}) + PortBytes(8080) + Bytes({0, 0, 0, 1, 0}) + kUnresolvableName + '\0';
    ASSERT_TRUE(FakeReceives(*proxy, request)) << testing::PrintToString(proxy->Received());

    proxy->Send(Bytes({0, 90, 0, 0}));
    // The condition never holds, so this pumps for the full 50 ms and gives the socket time to
    // react wrongly to four of the eight reply bytes.
    PumpMessagesUntil([] { return false; }, 50);
    EXPECT_FALSE(m_socket.ready) << "half a reply";
    EXPECT_EQ(m_socket.Send("GET", 3), SOCKET_ERROR);
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEWOULDBLOCK) << "the owner waits for the handshake";

    // The last four reply bytes and the target's first data travel in one send. The socket has to
    // consume exactly four and leave the other eleven to the owner.
    proxy->Send(Bytes({0, 0, 0, 0}) + "target data");
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_socket.received == "target data"; }));
    EXPECT_TRUE(m_socket.ready);
    EXPECT_EQ(m_socket.Send("GET", 3), 3);
    // GET must follow the request directly, which proves that the Send refused during the
    // handshake was not queued and sent later.
    EXPECT_TRUE(Receives(*proxy, request + "GET"));
}

TEST_F(FakeProxyTest, Socks4CarriesNoNamesSoAnUnresolvableTargetFailsAtConnect)
{
    // A SOCKS4 request has room for an IPv4 address only, so the name has to be resolved on this
    // side, before a connection to the proxy is made.
    m_socket.SetProxy(CAsyncProxySocket::kSocks4, "127.0.0.1", m_fake.Port());
    ASSERT_TRUE(m_socket.Create());
    EXPECT_FALSE(m_socket.Connect(kUnresolvableName.c_str(), 80));
    EXPECT_EQ(CAsyncSocket::GetLastError(), WSAEINVAL);
    // This wait is expected to run out, so its bound is kept short.
    EXPECT_EQ(m_fake.Accept(200ms), nullptr) << "nothing went to the proxy";
}

TEST_F(FakeProxyTest, Socks4SendsTheAddressAndFailsOnAnyReplyButGranted)
{
    for (int code : {91, 92, 93}) {
        // Each code gets its own server and socket, because a failure closes the socket and its
        // entry stays in the list.
        LoopbackServer fake;
        CTestProxySocket socket;
        auto proxy = ConnectThrough(fake, socket, CAsyncProxySocket::kSocks4, "127.0.0.1", 8080);
        ASSERT_TRUE(proxy);
        // The four address bytes are followed by the zero that ends an empty user ID.
        ASSERT_TRUE(Receives(*proxy, Bytes({4, 1}) + PortBytes(8080) + Bytes({127, 0, 0, 1, 0})));
        proxy->Send(Bytes({0, code, 0, 0, 0, 0, 0, 0}));
        ASSERT_TRUE(PumpMessagesUntil([&] { return !socket.failures.empty(); })) << code;
        EXPECT_EQ(socket.failures, std::vector<int>{CAsyncProxySocket::kOperationConnect});
        EXPECT_EQ(socket.m_hSocket, INVALID_SOCKET) << "closed before the owner hears of it";
        EXPECT_TRUE(proxy->WaitForPeerClose());
    }
}

TEST_F(FakeProxyTest, Socks5WithoutAuthenticationFailsWhenTheProxyPicksAMethodItDidNotOffer)
{
    auto proxy = ConnectThroughFake(CAsyncProxySocket::kSocks5, "127.0.0.1", 8080);
    ASSERT_TRUE(proxy);
    // Version 5, one method offered, and that method is 0, no authentication.
    ASSERT_TRUE(FakeReceives(*proxy, Bytes({5, 1, 0})));
    // Method 2 is user name and password, which a socket without credentials has not offered and
    // could not carry out.
    proxy->Send(Bytes({5, 2}));
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_socket.failures, std::vector<int>{CAsyncProxySocket::kOperationConnect});
    EXPECT_TRUE(proxy->WaitForPeerClose());
}

TEST_F(FakeProxyTest, Socks5AuthenticatesAndADomainFormReplyCompletesAfterItsSixteenBytes)
{
    auto proxy = ConnectThroughFake(CAsyncProxySocket::kSocks5, kUnresolvableName, 443, true);
    ASSERT_TRUE(proxy);
    // With credentials two methods are offered, 2 before 0. The string collects all that the fake
    // should have received so far, and its size is the offset of the next message: 4 for the
    // authentication, then 4 + 14 = 18 for the connect request.
    std::string expected = Bytes({5, 2, 2, 0});
    ASSERT_TRUE(FakeReceives(*proxy, expected));
    proxy->Send(Bytes({5, 2}));
    // Each text is preceded by its length: 2 for the user and 9 for the password.
    const std::string authentication = Bytes({1, 2}) + "qx" + Bytes({9}) + "proxypw12";
    ASSERT_TRUE(FakeReceives(*proxy, authentication, expected.size()));
    expected += authentication;
    proxy->Send(Bytes({1, 0}));
    // Address type 3 is a name with a length byte in front, here 13, so the proxy resolves it.
    // Port 443 becomes the bytes 1 and 187.
    const std::string connect =
        Bytes({5, 1, 0, 3, static_cast<int>(kUnresolvableName.size())}) + kUnresolvableName + PortBytes(443);
    ASSERT_TRUE(FakeReceives(*proxy, connect, expected.size()));

    // Five bytes up to the name's length, nine of the name and two of the port make 16. A reply
    // with an IPv4 address has only 10, so the socket must work out the length from the reply
    // itself.
    const std::string reply = Bytes({5, 0, 0, 3, 9}) + "proxyhost" + PortBytes(1080);
    ASSERT_EQ(reply.size(), 16u);
    proxy->Send(reply.substr(0, 15));
    PumpMessagesUntil([] { return false; }, 50);
    EXPECT_FALSE(m_socket.ready) << "15 of 16 bytes";
    // The missing byte comes together with the target's data, which must reach the owner whole.
    proxy->Send(reply.substr(15) + "after");
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_socket.received == "after"; }));
    EXPECT_TRUE(m_socket.ready);
    EXPECT_TRUE(m_socket.failures.empty());
}

TEST_F(FakeProxyTest, Socks5FailsOnEveryRefusalAndOnRepliesItCannotRead)
{
    // One refused handshake. An empty reply means that the exchange should have failed before that
    // step, so the loop below skips it.
    struct SCase {
        const char *what;
        bool authenticate;
        std::string methodReply;
        std::string authenticationReply; // sent when the method is user and password
        std::string connectReply;
    };
    const std::string granted = Bytes({5, 0, 0, 1, 127, 0, 0, 1, 0, 80});
    std::vector<SCase> cases = {
        {"no acceptable method", true, Bytes({5, 0xFF}), "", ""},
        {"wrong version", false, Bytes({4, 0}), "", ""},
        {"a method never offered", true, Bytes({5, 1}), "", ""},
        {"authentication refused", true, Bytes({5, 2}), Bytes({1, 1}), ""},
        {"unknown address type", false, Bytes({5, 0}), "", Bytes({5, 0, 0, 7, 0, 0, 0, 0, 0, 0})},
        {"wrong reply version", false, Bytes({5, 0}), "", Bytes({4, 0, 0, 1, 0, 0, 0, 0, 0, 0})},
    };
    // SOCKS5 defines the reply codes 1 to 8 as failures, and each becomes a case of its own.
    for (int code = 1; code <= 8; ++code)
        cases.push_back(
            {"connect refused", false, Bytes({5, 0}), "", Bytes({5, code, 0, 1, 0, 0, 0, 0, 0, 0})});

    for (const auto &c : cases) {
        LoopbackServer fake;
        CTestProxySocket socket;
        auto proxy = ConnectThrough(fake, socket, CAsyncProxySocket::kSocks5, "127.0.0.1", 80,
                                    c.authenticate ? "qx" : "", "pw");
        ASSERT_TRUE(proxy);
        ASSERT_TRUE(Receives(*proxy, c.authenticate ? Bytes({5, 2, 2, 0}) : Bytes({5, 1, 0})));
        proxy->Send(c.methodReply);
        if (!c.authenticationReply.empty()) {
            // The password ends the authentication message, so once it is seen the whole message
            // has arrived.
            ASSERT_TRUE(Receives(*proxy, "pw"));
            proxy->Send(c.authenticationReply);
        }
        if (!c.connectReply.empty()) {
            // Three bytes of greeting and ten of a connect request with an IPv4 address. The sum
            // fits because the cases with a connect reply all run without authentication.
            ASSERT_TRUE(PumpMessagesUntil([&] { return proxy->Received().size() >= 3 + 10; })) << c.what;
            proxy->Send(c.connectReply);
        }
        ASSERT_TRUE(PumpMessagesUntil([&] { return socket.ready || !socket.failures.empty(); })) << c.what;
        EXPECT_EQ(socket.failures, std::vector<int>{CAsyncProxySocket::kOperationConnect}) << c.what;
        EXPECT_FALSE(socket.ready) << c.what;
    }
}

TEST_F(FakeProxyTest, HttpSendsStandardBasicCredentialsAndGetsReadyWithoutEatingLaterBytes)
{
    auto proxy = ConnectThroughFake(CAsyncProxySocket::kHttp11, "127.0.0.1", 8443, true);
    ASSERT_TRUE(proxy);
    // "qx:proxypw12" is 12 bytes: standard Base64 without the coder's own closing "=".
    const std::string request = "CONNECT 127.0.0.1:8443 HTTP/1.1\r\nHost: 127.0.0.1:8443\r\n"
                                "Authorization: Basic cXg6cHJveHlwdzEy\r\n"
                                "Proxy-Authorization: Basic cXg6cHJveHlwdzEy\r\n\r\n";
    // The strict comparison also fixes the order of the header lines and rules out extra ones.
    ASSERT_TRUE(FakeReceives(*proxy, request)) << proxy->Received();

    proxy->Send("HTTP/1.1 200 Connection established\r\n");
    PumpMessagesUntil([] { return false; }, 50);
    EXPECT_FALSE(m_socket.ready) << "the header section has not ended";
    // The empty line ends the header section, and the target's first bytes follow in the same
    // send. They must not be taken for part of the proxy's answer.
    proxy->Send("\r\n<html>target</html>");
    ASSERT_TRUE(PumpMessagesUntil([&] { return m_socket.received == "<html>target</html>"; }));
    EXPECT_TRUE(m_socket.ready);
}

TEST_F(FakeProxyTest, HttpFailsAsSoonAsTheStatusLineIsNotASuccess)
{
    auto proxy = ConnectThroughFake(CAsyncProxySocket::kHttp11, "127.0.0.1", 8443);
    ASSERT_TRUE(proxy);
    // The empty line ends the request, so the search for credentials that follows sees all header
    // lines. It matches the Proxy-Authorization line as well.
    ASSERT_TRUE(Receives(*proxy, "\r\n\r\n"));
    EXPECT_EQ(proxy->Received().find("Authorization"), std::string::npos) << "no credentials configured";
    // A socket that waited for the end of the headers before judging the status would hang here.
    proxy->Send("HTTP/1.1 407 Proxy Authentication Required\r\n"); // and the headers never come
    ASSERT_TRUE(Settled());
    EXPECT_EQ(m_socket.failures, std::vector<int>{CAsyncProxySocket::kOperationConnect});
}

TEST_F(FakeProxyTest, HttpFailsOnAReplyThatIsNotHttpOrNeverEnds)
{
    // In turn: a line from another protocol, a success whose header section goes on for 20000
    // bytes without ending, and a status line without a code. The second needs a limit in the
    // socket, since more data alone would never settle it.
    for (const std::string &reply :
         {std::string("SSH-2.0-OpenSSH\r\n"), "HTTP/1.1 200 OK\r\n" + std::string(20000, 'x'),
          std::string("HTTP/1.1\r\n")}) {
        LoopbackServer fake;
        CTestProxySocket socket;
        auto proxy = ConnectThrough(fake, socket, CAsyncProxySocket::kHttp11, "127.0.0.1", 80);
        ASSERT_TRUE(proxy && Receives(*proxy, "\r\n\r\n"));
        proxy->Send(reply);
        ASSERT_TRUE(PumpMessagesUntil([&] { return socket.ready || !socket.failures.empty(); }))
            << reply.substr(0, 20);
        EXPECT_EQ(socket.failures.size(), 1u) << reply.substr(0, 20);
    }
}

TEST(AsyncProxySocketTest, AFailedConnectToTheProxyReachesTheOwnersOnConnectAndEndsTheOperation)
{
    RefusingPort refusing;
    CTestProxySocket socket;
    socket.SetProxy(CAsyncProxySocket::kSocks5, "127.0.0.1", refusing.Port());
    ASSERT_TRUE(socket.Create());
    socket.Connect("127.0.0.1", 80);
    // The TCP connection to the proxy itself fails, so the error arrives through OnConnect.
    // OnProxyOperationFailed stays silent, and the owner does not hear of the same failure twice.
    ASSERT_TRUE(PumpMessagesUntil([&] { return !socket.connectErrors.empty(); }));
    EXPECT_EQ(socket.connectErrors, std::vector<int>{WSAECONNREFUSED});
    EXPECT_FALSE(socket.Handshaking());
    EXPECT_TRUE(socket.failures.empty()) << "the owner's OnConnect reports it";
}

TEST(AsyncProxySocketTest, WithoutAProxyItIsAPlainAsynchronousSocket)
{
    LoopbackServer target;
    // Hold keeps the connection open after the answer until Release, so a close cannot interfere
    // with the checks.
    target.Run(LoopbackScript().WaitForReceived("ping").Send("pong").Hold());
    CTestProxySocket socket;
    ASSERT_TRUE(socket.Create());
    socket.Connect("127.0.0.1", target.Port());
    ASSERT_TRUE(PumpMessagesUntil([&] { return socket.ready; }));
    EXPECT_EQ(socket.Send("ping", 4), 4);
    ASSERT_TRUE(PumpMessagesUntil([&] { return socket.received == "pong"; }));
    target.Release();
}

// Through each real proxy the socket reaches a loopback target and exchanges data with it.
struct SRealProxy {
    const char *name;
    int type;
    bool authenticate;
    // Starts the proxy and hands its ownership to the test. The target's port is passed for a
    // proxy that has to be told which port it may connect to; the other starters ignore it.
    std::function<std::unique_ptr<ProxyServer>(unsigned short targetPort)> start;
};

// GoogleTest finds this by argument lookup and prints the name in its messages instead of the
// object's raw bytes.
void PrintTo(const SRealProxy &real, std::ostream *out) { *out << real.name; }

class RealProxyTest : public ::testing::TestWithParam<SRealProxy> {};

TEST_P(RealProxyTest, TheTunnelCarriesDataBothWays)
{
    const SRealProxy &real = GetParam();
    LoopbackServer target;
    target.Run(LoopbackScript().WaitForReceived("hello through the proxy").Send("hello back").Hold());
    // The target has to exist first, because its port goes into the start call.
    std::unique_ptr<ProxyServer> proxy = real.start(target.Port());

    CTestProxySocket socket;
    if (real.authenticate)
        socket.SetProxy(real.type, "127.0.0.1", proxy->Port(), "qx", "proxypw12");
    else
        socket.SetProxy(real.type, "127.0.0.1", proxy->Port());
    ASSERT_TRUE(socket.Create());
    socket.Connect("127.0.0.1", target.Port());
    // Failures are watched too, so a refusal ends the wait early and the proxy's own output is
    // shown with it.
    ASSERT_TRUE(PumpMessagesUntil([&] { return socket.ready || !socket.failures.empty(); }))
        << proxy->Output();
    ASSERT_TRUE(socket.ready) << proxy->Output();

    const std::string request = "hello through the proxy";
    EXPECT_EQ(socket.Send(request.data(), static_cast<int>(request.size())),
              static_cast<int>(request.size()));
    ASSERT_TRUE(PumpMessagesUntil([&] { return socket.received == "hello back"; })) << proxy->Output();
    // Compared for equality, so a single handshake byte passed on to the target would fail the
    // test.
    EXPECT_EQ(target.WaitForConnection()->Received(), request)
        << "nothing of the handshake reached the target";
    target.Release();
}

// The last argument turns the name field into the test's name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Proxies, RealProxyTest,
    ::testing::Values(
        SRealProxy{"dante_socks4", CAsyncProxySocket::kSocks4, false,
                   [](unsigned short) { return ProxyServer::StartDante(); }},
        SRealProxy{"dante_socks5", CAsyncProxySocket::kSocks5, false,
                   [](unsigned short) { return ProxyServer::StartDante(); }},
        SRealProxy{"microsocks_socks5_authenticated", CAsyncProxySocket::kSocks5, true,
                   [](unsigned short) { return ProxyServer::StartMicrosocks("qx", "proxypw12"); }},
        SRealProxy{"tinyproxy_http_basic", CAsyncProxySocket::kHttp11, true,
                   [](unsigned short port) { return ProxyServer::StartTinyproxy("qx", "proxypw12", port); }}),
    [](const ::testing::TestParamInfo<SRealProxy> &info) { return std::string(info.param.name); });
