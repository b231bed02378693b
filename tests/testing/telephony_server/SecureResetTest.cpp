// The simulator over TLS against clients that reset their connection while it is sending to
// them, as a client that crashes or loses its network does. Run on its own, the simulator
// keeps the default action of SIGPIPE (ending the program); the test does the same.

#include "testing/telephony_server/TelephonyServer.h"
#include "testing/tls/TestCertificates.h"

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <csignal>
#include <future>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using testing_telephony::TelephonyServer;

namespace {

// A TLS client on a loopback connection; it trusts whatever the server presents.
class TlsClient {
public:
    explicit TlsClient(unsigned short port)
        : m_context(SSL_CTX_new(TLS_client_method())),
          m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        m_ssl = SSL_new(m_context);
        m_open = ::connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                 SSL_set_fd(m_ssl, m_socket) == 1 && SSL_connect(m_ssl) == 1;
    }
    ~TlsClient()
    {
        SSL_free(m_ssl);
        SSL_CTX_free(m_context);
        if (m_socket >= 0)
            ::close(m_socket);
    }
    TlsClient(const TlsClient &) = delete;
    TlsClient &operator=(const TlsClient &) = delete;

    bool IsOpen() const { return m_open; }
    bool Send(const std::string &text)
    {
        return SSL_write(m_ssl, text.data(), int(text.size())) == int(text.size());
    }
    // Reads until what arrived holds `text`; false when the connection ended first.
    bool ReadUntil(const std::string &text)
    {
        std::string arrived;
        char buffer[4096];
        int got;
        while (arrived.find(text) == std::string::npos) {
            if ((got = SSL_read(m_ssl, buffer, sizeof buffer)) <= 0)
                return false;
            arrived.append(buffer, std::size_t(got));
        }
        return true;
    }
    // Drops the connection with a reset, unread data and all.
    void Reset()
    {
        const linger noLinger{1, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
        ::close(m_socket);
        m_socket = -1;
    }

private:
    SSL_CTX *m_context;
    SSL *m_ssl = nullptr;
    int m_socket;
    bool m_open = false;
};

// A request the simulator answers (an unknown user's registration).
const std::string kRequest =
    "<QuorvelDocument protocol=\"KTP\"><command commandType=\"registerAuthentication\">"
    "<user><id>nobody</id></user></command></QuorvelDocument>";

} // namespace

// Each client sends a burst of requests and resets at once: the simulator is still writing the
// answers when the reset arrives.
TEST(TelephonyServerTlsTest, ClientsResettingMidAnswerNeverEndTheSimulator)
{
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    testing_tls::TestCertificates certs;
    TelephonyServer server({}, certs.Issue("localhost"));
    std::string burst;
    for (int i = 0; i < 20; ++i)
        burst += kRequest;
    for (int round = 0; round < 50; ++round) {
        TlsClient client(server.SecurePort());
        ASSERT_TRUE(client.IsOpen()) << round;
        ASSERT_TRUE(client.Send(burst));
        client.Reset();
    }
    TlsClient last(server.SecurePort());
    ASSERT_TRUE(last.IsOpen());
    ASSERT_TRUE(last.Send(kRequest));
    EXPECT_TRUE(last.ReadUntil("UnknownID")) << "still serving";
    std::signal(SIGPIPE, previous);
}
