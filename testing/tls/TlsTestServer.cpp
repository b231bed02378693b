/*
 * Accepts loopback connections on one thread and serves each on a thread of its own, while the
 * test waits for results from outside. Accept wraps each socket in a connection and appends it to
 * the list from which WaitForConnection hands them out in order. A connection's Serve runs the
 * handshake and then Record, publishing progress under m_lock and notifying m_changed, on which
 * the Wait methods sleep. Both destructors set a stop flag, join the thread and only then release
 * what it used.
 */
#include "testing/tls/TlsTestServer.h"
#include "testing/support/Deadline.h"

#include <openssl/err.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_tls {
namespace {

// Also bounds how long a loop takes to notice its stop flag, since setting the flag does not wake
// the poll.
constexpr int kPollMs = 10;

// Waits up to kPollMs for the descriptor; true when it is ready.
bool Ready(int socket, short events)
{
    pollfd entry{socket, events, 0};
    // A failed poll (-1) counts as not ready; the callers loop and try again.
    return ::poll(&entry, 1, kPollMs) > 0;
}

} // namespace

TlsTestConnection::TlsTestConnection(int socket, SSL_CTX *context, bool silent) : m_socket(socket)
{
    // The missing session is what later sends Serve and Close down their silent branches.
    if (!silent)
        m_session = std::make_unique<TlsServerSession>(m_socket, context);
    m_thread = std::thread([this] { Serve(); });
}

TlsTestConnection::~TlsTestConnection()
{
    // m_stop ends the silent wait and Stop ends the session's. The thread uses both the session
    // and the descriptor, so it is joined before either goes.
    m_stop = true;
    if (m_session)
        m_session->Stop();
    m_thread.join();
    m_session.reset();
    ::close(m_socket);
}

void TlsTestConnection::Serve()
{
    if (!m_session) {
        // Takes the connection and never answers: the client's handshake waits in vain. Polling
        // for no event still reports a hang-up or an error, which ends the wait.
        while (!m_stop && !Ready(m_socket, 0)) {
        }
    } else if (m_session->Handshake()) {
        {
            std::lock_guard guard(m_lock);
            m_handshake = 1;
            m_changed.notify_all();
        }
        Record();
    }
    // Reached on every path. A handshake still at 0 here has failed or was never answered, and -1
    // releases WaitForHandshake before its time-out.
    std::lock_guard guard(m_lock);
    m_ended = true;
    if (m_handshake == 0)
        m_handshake = -1;
    m_changed.notify_all();
}

void TlsTestConnection::Record()
{
    char buffer[4096];
    // Receive runs without m_lock, so the test can read what has arrived while this thread waits
    // for more.
    while (const int count = m_session->Receive(buffer, sizeof buffer)) {
        std::lock_guard guard(m_lock);
        m_received.append(buffer, std::size_t(count));
        m_changed.notify_all();
    }
}

bool TlsTestConnection::WaitForHandshake(std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(m_lock);
    m_changed.wait_for(guard, testing_support::Scaled(timeout), [this] { return m_handshake != 0; });
    return m_handshake == 1;
}

// Waiting first keeps application data out of a running handshake. It also guards the null
// session: a silent connection never reaches state 1.
bool TlsTestConnection::Send(std::string_view bytes) { return WaitForHandshake() && m_session->Send(bytes); }

void TlsTestConnection::Close()
{
    if (m_session)
        m_session->Close();
    else
        ::shutdown(m_socket, SHUT_RDWR);
}

std::string TlsTestConnection::Received() const
{
    std::lock_guard guard(m_lock);
    return m_received;
}

bool TlsTestConnection::WaitForReceived(std::string_view text, std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(m_lock);
    // Searches everything received so far, so a text split over two reads is still found: "ab" and
    // then "c" satisfies "abc".
    return m_changed.wait_for(guard, testing_support::Scaled(timeout), [&] { return m_received.find(text) != std::string::npos; });
}

bool TlsTestConnection::WaitForPeerClose(std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, testing_support::Scaled(timeout), [this] { return m_ended; });
}

TlsTestServer::TlsTestServer(const TestIdentity &identity) : m_context(NewServerContext(identity))
{
    Listen(TlsServerMode::Normal);
}

TlsTestServer::TlsTestServer(TlsServerMode mode)
{
    if (mode == TlsServerMode::AnonymousOnly) {
        // Anonymous suites exist in TLS 1.2 only, and only below security level 1.
        m_context = SSL_CTX_new(TLS_server_method());
        SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(m_context, TLS1_2_VERSION);
        SSL_CTX_set_cipher_list(m_context, "aNULL:@SECLEVEL=0");
    } else {
        // The temporary identity may go at once, because the context holds its own references to
        // certificate and key.
        m_context = NewServerContext(TestCertificates::SelfSigned("localhost"));
    }
    // Set before Listen, which starts the thread that reads it.
    m_silent = mode == TlsServerMode::SilentHandshake;
    Listen(mode);
}

void TlsTestServer::Listen(TlsServerMode)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The port stays 0, so the system picks a free one; getsockname below reads it back for
    // m_port.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("TLS test server: cannot listen");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

TlsTestServer::~TlsTestServer()
{
    // With the acceptor joined, no connection can be added while the list is cleared. A connection
    // the test still holds lives on, and its SSL object keeps its own reference to the context.
    m_stop = true;
    m_acceptor.join();
    {
        std::lock_guard guard(m_lock);
        m_connections.clear();
    }
    ::close(m_listener);
    SSL_CTX_free(m_context);
}

void TlsTestServer::Accept()
{
    while (!m_stop) {
        if (!Ready(m_listener, POLLIN))
            continue;
        // The client may have gone between the poll and this call; the listener is non-blocking,
        // so that gives an error here and not a hang.
        const int socket = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            continue;
        auto connection = std::make_shared<TlsTestConnection>(socket, m_context, m_silent);
        std::lock_guard guard(m_lock);
        m_connections.push_back(std::move(connection));
        m_changed.notify_all();
    }
}

std::shared_ptr<TlsTestConnection> TlsTestServer::WaitForConnection(std::chrono::milliseconds timeout)
{
    std::unique_lock guard(m_lock);
    if (!m_changed.wait_for(guard, testing_support::Scaled(timeout), [this] { return m_connections.size() > m_handedOut; }))
        return nullptr;
    // Connections stay in the list and only the index moves: with two accepted and one handed out,
    // this returns element 1 and leaves m_handedOut at 2.
    return m_connections[m_handedOut++];
}

std::size_t TlsTestServer::ConnectionCount() const
{
    std::lock_guard guard(m_lock);
    return m_connections.size();
}

} // namespace testing_tls
