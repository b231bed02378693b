#include "testing/tls/TlsServerSession.h"

#include <openssl/err.h>

#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>

namespace testing_tls {
namespace {

constexpr int kPollMs = 10;

// Waits up to kPollMs for the descriptor.
void WaitBriefly(int socket, short events)
{
    pollfd entry{socket, events, 0};
    ::poll(&entry, 1, kPollMs);
}

} // namespace

SSL_CTX *NewServerContext(const TestIdentity &identity)
{
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate(context, identity.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, identity.key.get()) != 1) {
        SSL_CTX_free(context);
        throw std::runtime_error("TLS test server: certificate not usable");
    }
    return context;
}

TlsServerSession::TlsServerSession(int socket, SSL_CTX *context) : m_socket(socket), m_ssl(SSL_new(context))
{
    SSL_set_fd(m_ssl, m_socket);
    ::fcntl(m_socket, F_SETFL, ::fcntl(m_socket, F_GETFL) | O_NONBLOCK);
}

TlsServerSession::~TlsServerSession() { SSL_free(m_ssl); }

template <class Call> int TlsServerSession::Retry(Call call)
{
    while (!m_stop) {
        int result;
        int error;
        {
            std::lock_guard session(m_sessionLock);
            if (SSL_get_shutdown(m_ssl) & SSL_SENT_SHUTDOWN)
                return -1;
            result = call(m_ssl);
            error = SSL_get_error(m_ssl, result);
            ERR_clear_error();
        }
        if (result > 0)
            return result;
        if (error == SSL_ERROR_WANT_READ)
            WaitBriefly(m_socket, POLLIN);
        else if (error == SSL_ERROR_WANT_WRITE)
            WaitBriefly(m_socket, POLLOUT);
        else
            return -1; // the client closed or reset the connection, or the handshake failed
    }
    return -1;
}

bool TlsServerSession::Handshake()
{
    return Retry([](SSL *ssl) { return SSL_accept(ssl); }) == 1;
}

int TlsServerSession::Receive(char *buffer, int size)
{
    const int result = Retry([&](SSL *ssl) { return SSL_read(ssl, buffer, size); });
    return result > 0 ? result : 0;
}

bool TlsServerSession::Send(std::string_view bytes)
{
    while (!bytes.empty()) {
        const int result =
            Retry([&](SSL *ssl) { return SSL_write(ssl, bytes.data(), static_cast<int>(bytes.size())); });
        if (result <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(result));
    }
    return true;
}

void TlsServerSession::Close()
{
    std::lock_guard session(m_sessionLock);
    SSL_set_shutdown(m_ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    ::shutdown(m_socket, SHUT_RDWR);
}

} // namespace testing_tls
