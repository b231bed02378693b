/*
 * Checks that the Winsock layer behaves like Winsock on top of POSIX sockets: return values,
 * last-error codes and the handling of SIGPIPE. Plain tests cover the code tables and single
 * calls, while the fixture supplies a client already connected to a loopback server, with the
 * server's end at hand. The last error is overwritten by later calls, so tests read it directly
 * after the call they examine.
 */
#include "platform/net/Winsock.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <poll.h>

#include <unistd.h>

using testing_loopback::LoopbackAddress;
using testing_loopback::LoopbackServer;
using testing_loopback::RefusingPort;

namespace {

// A connected client socket of the layer; closed at the end of the test.
class ClientSocket {
public:
    explicit ClientSocket(unsigned short port)
    {
        LoopbackAddress address(port);
        m_socket = winsock::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        m_result =
            winsock::connect(m_socket, address.Get()->ai_addr, static_cast<int>(address.Get()->ai_addrlen));
        // Saved at once, before another call can replace it. It has a meaning just when the result
        // is SOCKET_ERROR.
        m_error = winsock::WSAGetLastError();
    }
    ~ClientSocket() { winsock::closesocket(m_socket); }
    SOCKET Get() const { return m_socket; }
    int Result() const { return m_result; }
    int Error() const { return m_error; }

private:
    SOCKET m_socket = INVALID_SOCKET;
    int m_result = 0;
    int m_error = 0;
};

// A client socket of the layer connected to a loopback server, and the server's side of it.
class ConnectedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_client.Result(), 0);
        m_peer = m_server.Accept();
        ASSERT_TRUE(m_peer);
    }

    // The order of these members matters: the client connects while the fixture is being
    // constructed and needs the server's port, so the server must come first. SetUp then checks
    // the result and accepts the other end.
    LoopbackServer m_server;
    ClientSocket m_client{m_server.Port()};
    std::shared_ptr<testing_loopback::LoopbackConnection> m_peer;
};

} // namespace

TEST(WinsockTest, StartupIsANoOpThatReportsVersionTwoTwo)
{
    WSADATA data;
    EXPECT_EQ(winsock::WSAStartup(MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    EXPECT_EQ(LOBYTE(data.wVersion), 2);
    EXPECT_EQ(HIBYTE(data.wVersion), 2);
    EXPECT_EQ(winsock::WSAStartup(MAKEWORD(2, 2), &data), 0) << "a second start-up succeeds too";
    // A missing data block is reported through the return value itself.
    EXPECT_EQ(winsock::WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
    EXPECT_EQ(winsock::WSACleanup(), 0);
}

struct ErrnoCase {
    int error;
    int expected;
};

TEST(WinsockTest, MapsErrnoToTheWinsockCodes)
{
    // Several errno values share one code: EBADF and ENOTSOCK both mean that the handle is no
    // socket, and EPIPE counts as a reset connection. ENOENT stands for errors without a
    // counterpart, which become WSASYSCALLFAILURE.
    const ErrnoCase cases[] = {
        {0, 0},
        {EINTR, WSAEINTR},
        {EAGAIN, WSAEWOULDBLOCK},
        {EINPROGRESS, WSAEWOULDBLOCK}, // a non-blocking connect under way
        {EALREADY, WSAEALREADY},
        {EMSGSIZE, WSAEMSGSIZE},
        {EFAULT, WSAEFAULT},
        {EBADF, WSAENOTSOCK},
        {ENOTSOCK, WSAENOTSOCK},
        {ENETDOWN, WSAENETDOWN},
        {ENETRESET, WSAENETRESET},
        {ECONNABORTED, WSAECONNABORTED},
        {ECONNRESET, WSAECONNRESET},
        {EPIPE, WSAECONNRESET},
        {ENOTCONN, WSAENOTCONN},
        {ESHUTDOWN, WSAESHUTDOWN},
        {ETIMEDOUT, WSAETIMEDOUT},
        {ECONNREFUSED, WSAECONNREFUSED},
        {EHOSTUNREACH, WSAEHOSTUNREACH},
        {EADDRINUSE, WSAEADDRINUSE},
        {ENOBUFS, WSAENOBUFS},
        {EISCONN, WSAEISCONN},
        {ENOENT, WSASYSCALLFAILURE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(winsock::WSAErrorFromErrno(c.error), c.expected) << std::strerror(c.error);
}

TEST(WinsockTest, MapsResolverResultsToTheWinsockCodes)
{
    EXPECT_EQ(winsock::WSAErrorFromAddrInfo(0), 0);
    EXPECT_EQ(winsock::WSAErrorFromAddrInfo(EAI_NONAME), WSAHOST_NOT_FOUND);
    EXPECT_EQ(winsock::WSAErrorFromAddrInfo(EAI_AGAIN), WSATRY_AGAIN);
    EXPECT_EQ(winsock::WSAErrorFromAddrInfo(EAI_FAIL), WSANO_RECOVERY);

    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    // With a numeric host required, no name lookup takes place, so the failure below does not
    // depend on a resolver or a network.
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo *result = nullptr;
    // The code comes back as the return value and is also left as the last error.
    EXPECT_EQ(winsock::getaddrinfo("not an address", "2208", &hints, &result), WSAHOST_NOT_FOUND);
    EXPECT_EQ(winsock::WSAGetLastError(), WSAHOST_NOT_FOUND);
    ASSERT_EQ(winsock::getaddrinfo("127.0.0.1", "2208", &hints, &result), 0);
    EXPECT_EQ(result->ai_family, AF_INET);
    winsock::freeaddrinfo(result);
}

TEST(WinsockTest, FailingCallsLeaveTheWinsockCode)
{
    RefusingPort refusing;
    ClientSocket client(refusing.Port());
    EXPECT_EQ(client.Result(), SOCKET_ERROR);
    EXPECT_EQ(client.Error(), WSAECONNREFUSED);

    char byte = 0;
    // The refused connect leaves the socket itself open, so reading from it fails for lack of a
    // connection and not for a bad handle.
    EXPECT_EQ(winsock::recv(client.Get(), &byte, 1, 0), SOCKET_ERROR);
    EXPECT_EQ(winsock::WSAGetLastError(), WSAENOTCONN);

    // Clearing the error first proves that the code checked below was set by this send.
    winsock::WSASetLastError(0);
    EXPECT_EQ(winsock::send(INVALID_SOCKET, "x", 1, 0), SOCKET_ERROR);
    EXPECT_EQ(winsock::WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(ConnectedTest, ExchangesDataWithALoopbackPeer)
{
    EXPECT_EQ(winsock::send(m_client.Get(), "hello", 5, 0), 5);
    EXPECT_TRUE(m_peer->WaitForReceived("hello"));
    ASSERT_TRUE(m_peer->Send("world"));
    char buffer[16] = {};
    int received = 0;
    // A stream may deliver the five bytes in pieces, so the loop asks for the remainder each time:
    // after 2 bytes it requests 3 more. The zeroed buffer of 16 supplies the terminator for the
    // text comparison.
    while (received < 5) {
        const int n = winsock::recv(m_client.Get(), buffer + received, 5 - received, 0);
        ASSERT_GT(n, 0);
        received += n;
    }
    EXPECT_STREQ(buffer, "world");

    sockaddr_in peerAddress{};
    // The layer takes the length as an int, as Winsock does, and not as a socklen_t.
    int length = sizeof peerAddress;
    ASSERT_EQ(winsock::getpeername(m_client.Get(), reinterpret_cast<sockaddr *>(&peerAddress), &length), 0);
    EXPECT_EQ(ntohs(peerAddress.sin_port), m_server.Port());
}

TEST_F(ConnectedTest, NonBlockingModeReportsWouldBlockAndPendingBytes)
{
    const SOCKET client = m_client.Get();
    u_long on = 1;
    ASSERT_EQ(winsock::ioctlsocket(client, FIONBIO, &on), 0);
    char buffer[8];
    EXPECT_EQ(winsock::recv(client, buffer, sizeof buffer, 0), SOCKET_ERROR);
    EXPECT_EQ(winsock::WSAGetLastError(), WSAEWOULDBLOCK);

    ASSERT_TRUE(m_peer->Send("abc"));
    u_long pending = 0;
    // Arrival takes a moment, so the count is polled until all 3 bytes are there. A failing
    // ioctlsocket ends the wait as well, and the check of `pending` then reports it.
    testing_support::Eventually([&] { return winsock::ioctlsocket(client, FIONREAD, &pending) != 0 || pending >= 3; });
    EXPECT_EQ(pending, 3u);
    // With 8 bytes of room the call returns the 3 that are pending instead of waiting for more.
    EXPECT_EQ(winsock::recv(client, buffer, sizeof buffer, 0), 3);
}

TEST(WinsockTest, NonBlockingConnectToARefusingPortReportsTheErrorThroughSoError)
{
    RefusingPort refusing;
    LoopbackAddress address(refusing.Port());
    const SOCKET s = winsock::socket(AF_INET, SOCK_STREAM, 0);
    u_long on = 1;
    ASSERT_EQ(winsock::ioctlsocket(s, FIONBIO, &on), 0);
    const int result =
        winsock::connect(s, address.Get()->ai_addr, static_cast<int>(address.Get()->ai_addrlen));
    const int error = winsock::WSAGetLastError();
    ASSERT_EQ(result, SOCKET_ERROR);
    // The refusal may come at once or after the call has returned, and both are accepted. If the
    // connect is still under way, the socket becomes writable when the attempt ends, and SO_ERROR
    // then holds its outcome.
    if (error == WSAEWOULDBLOCK) {
        pollfd done{s, POLLOUT, 0};
        ASSERT_EQ(::poll(&done, 1, static_cast<int>(testing_support::ScaledMs(5000))), 1);
        int soError = 0;
        int length = sizeof soError;
        ASSERT_EQ(winsock::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&soError), &length),
                  0);
        EXPECT_EQ(soError, WSAECONNREFUSED);
    } else {
        EXPECT_EQ(error, WSAECONNREFUSED);
    }
    winsock::closesocket(s);
}

TEST_F(ConnectedTest, WritingToAClosedPeerNeverRaisesSigpipe)
{
    m_peer->Close();

    int result = 0;
    // The first send can still succeed, because the peer's reset comes back in answer to data.
    // Sending is repeated until it fails; with SIGPIPE raised, the default action would end the
    // test process here.
    testing_support::Eventually([&] { return (result = winsock::send(m_client.Get(), "data", 4, 0)) == SOCKET_ERROR; });
    ASSERT_EQ(result, SOCKET_ERROR) << "the reset of the closed peer never came";
    // The system may report ECONNRESET or EPIPE at this point, and the layer maps both to this
    // code.
    EXPECT_EQ(winsock::WSAGetLastError(), WSAECONNRESET);
}

TEST(WinsockTest, AfterStartupAWriteOutsideTheLayerCannotEndTheProcess)
{
    WSADATA data;
    ASSERT_EQ(winsock::WSAStartup(MAKEWORD(2, 2), &data), 0);
    struct sigaction current {};
    // With a null new action, sigaction reads the current setting without changing it.
    ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_IGN);

    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[1]);
    // A plain write has no flag to suppress SIGPIPE, so it relies on the process-wide setting made
    // by the start-up. With the signal ignored, writing to the closed pair returns EPIPE as an
    // ordinary error.
    EXPECT_EQ(::write(pair[0], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
    ::close(pair[0]);
}
