#include "testing/tls/TlsTestServer.h"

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

constexpr int kPollMs = 10;

// Waits up to kPollMs for the descriptor; true when it is ready.
bool Ready(int socket, short events)
{
    pollfd entry{socket, events, 0};
    return ::poll(&entry, 1, kPollMs) > 0;
}

} // namespace

TlsTestConnection::TlsTestConnection(int socket, SSL_CTX *context, bool silent) : m_socket(socket)
{
    if (!silent) {
        m_ssl = SSL_new(context);
        SSL_set_fd(m_ssl, m_socket);
    }
    ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
    m_thread = std::thread([this, silent] { Serve(silent); });
}

TlsTestConnection::~TlsTestConnection()
{
    m_stop = true;
    m_thread.join();
    SSL_free(m_ssl);
    ::close(m_socket);
}

void TlsTestConnection::Serve(bool silent)
{
    if (silent) {
        // Takes the connection and never answers: the client's handshake waits in vain.
        while (!m_stop)
            Ready(m_socket, 0);
    } else if (Handshake()) {
        Record();
    }
    std::lock_guard guard(m_lock);
    m_ended = true;
    if (m_handshake == 0)
        m_handshake = -1;
    m_changed.notify_all();
}

bool TlsTestConnection::Handshake()
{
    while (!m_stop) {
        int result;
        int error;
        {
            std::lock_guard session(m_sessionLock);
            result = SSL_accept(m_ssl);
            error = SSL_get_error(m_ssl, result);
            ERR_clear_error();
        }
        if (result == 1) {
            std::lock_guard guard(m_lock);
            m_handshake = 1;
            m_changed.notify_all();
            return true;
        }
        if (error == SSL_ERROR_WANT_READ)
            Ready(m_socket, POLLIN);
        else if (error == SSL_ERROR_WANT_WRITE)
            Ready(m_socket, POLLOUT);
        else
            return false;
    }
    return false;
}

void TlsTestConnection::Record()
{
    char buffer[4096];
    while (!m_stop) {
        int result;
        int error;
        {
            std::lock_guard session(m_sessionLock);
            if (m_socket < 0 || SSL_get_shutdown(m_ssl) & SSL_SENT_SHUTDOWN)
                return;
            result = SSL_read(m_ssl, buffer, sizeof buffer);
            error = SSL_get_error(m_ssl, result);
            ERR_clear_error();
        }
        if (result > 0) {
            std::lock_guard guard(m_lock);
            m_received.append(buffer, std::size_t(result));
            m_changed.notify_all();
        } else if (error == SSL_ERROR_WANT_READ) {
            Ready(m_socket, POLLIN);
        } else if (error == SSL_ERROR_WANT_WRITE) {
            Ready(m_socket, POLLOUT);
        } else {
            return; // the client closed or reset the connection
        }
    }
}

bool TlsTestConnection::WaitForHandshake(std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(m_lock);
    m_changed.wait_for(guard, timeout, [this] { return m_handshake != 0; });
    return m_handshake == 1;
}

bool TlsTestConnection::Send(std::string_view bytes)
{
    if (!WaitForHandshake())
        return false;
    while (!bytes.empty()) {
        int result;
        int error;
        {
            std::lock_guard session(m_sessionLock);
            if (m_stop || SSL_get_shutdown(m_ssl) & SSL_SENT_SHUTDOWN)
                return false;
            result = SSL_write(m_ssl, bytes.data(), int(bytes.size()));
            error = SSL_get_error(m_ssl, result);
            ERR_clear_error();
        }
        if (result > 0)
            bytes.remove_prefix(std::size_t(result));
        else if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ)
            Ready(m_socket, POLLOUT);
        else
            return false;
    }
    return true;
}

void TlsTestConnection::Close()
{
    std::lock_guard session(m_sessionLock);
    if (m_ssl)
        SSL_set_shutdown(m_ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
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
    return m_changed.wait_for(guard, timeout,
                              [&] { return m_received.find(text) != std::string::npos; });
}

bool TlsTestConnection::WaitForPeerClose(std::chrono::milliseconds timeout) const
{
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, timeout, [this] { return m_ended; });
}

TlsTestServer::TlsTestServer(const TestIdentity &identity)
{
    m_context = SSL_CTX_new(TLS_server_method());
    if (!m_context || SSL_CTX_use_certificate(m_context, identity.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(m_context, identity.key.get()) != 1)
        throw std::runtime_error("TLS test server: certificate not usable");
    Listen(TlsServerMode::Normal);
}

TlsTestServer::TlsTestServer(TlsServerMode mode)
{
    m_context = SSL_CTX_new(TLS_server_method());
    if (mode == TlsServerMode::AnonymousOnly) {
        // Anonymous suites exist in TLS 1.2 only, and only below security level 1.
        SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(m_context, TLS1_2_VERSION);
        SSL_CTX_set_cipher_list(m_context, "aNULL:@SECLEVEL=0");
    } else {
        const TestIdentity identity = TestCertificates::SelfSigned("localhost");
        SSL_CTX_use_certificate(m_context, identity.certificate.get());
        SSL_CTX_use_PrivateKey(m_context, identity.key.get());
    }
    m_silent = mode == TlsServerMode::SilentHandshake;
    Listen(mode);
}

void TlsTestServer::Listen(TlsServerMode)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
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
    if (!m_changed.wait_for(guard, timeout, [this] { return m_connections.size() > m_handedOut; }))
        return nullptr;
    return m_connections[m_handedOut++];
}

std::size_t TlsTestServer::ConnectionCount() const
{
    std::lock_guard guard(m_lock);
    return m_connections.size();
}

} // namespace testing_tls
