/*
 * Drives the server end of TLS over an already accepted socket. Handshake, Receive and Send each
 * hand one OpenSSL call to Retry, which repeats it until it completes, fails or finds the session
 * ended. The session talks to the socket through a BIO that borrows everything but its write from
 * OpenSSL's own socket BIO. Close only marks the TLS state and shuts the socket down; a thread
 * inside Retry finds that mark before its next try.
 */
#include "testing/tls/TlsServerSession.h"

#include <openssl/bio.h>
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

// Writes with MSG_NOSIGNAL: OpenSSL's socket BIO writes with write(2), which raises SIGPIPE when
// the client has reset the connection, and that signal ends a program that has not set it aside
// (the simulator run on its own). Everything else is the socket BIO's.
int SendWithoutSignal(BIO *bio, const char *data, int length)
{
    int socket = -1;
    BIO_get_fd(bio, &socket);
    // A retry flag left from an earlier write would make a hard failure look like a full socket
    // buffer.
    BIO_clear_retry_flags(bio);
    const ssize_t sent = ::send(socket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    // Given -1, OpenSSL decides by errno, so nothing that may change errno can stand between the
    // send and this test. EAGAIN sets the retry flag, which SSL_get_error later reports as
    // SSL_ERROR_WANT_WRITE.
    if (sent < 0 && BIO_sock_should_retry(-1))
        BIO_set_retry_write(bio);
    return static_cast<int>(sent);
}

const BIO_METHOD *SocketWithoutSignal()
{
    // Built once, on first use, and shared by every session; a static's initialisation is
    // thread-safe.
    static BIO_METHOD *const method = [] {
        const BIO_METHOD *socket = BIO_s_socket();
        BIO_METHOD *made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                        "socket without SIGPIPE");
        BIO_meth_set_write(made, SendWithoutSignal);
        BIO_meth_set_read(made, BIO_meth_get_read(socket));
        BIO_meth_set_puts(made, BIO_meth_get_puts(socket));
        BIO_meth_set_ctrl(made, BIO_meth_get_ctrl(socket));
        BIO_meth_set_create(made, BIO_meth_get_create(socket));
        BIO_meth_set_destroy(made, BIO_meth_get_destroy(socket));
        return made;
    }();
    return method;
}

} // namespace

SSL_CTX *NewServerContext(const TestIdentity &identity)
{
    SSL_CTX *context = SSL_CTX_new(TLS_server_method());
    if (!context || SSL_CTX_use_certificate(context, identity.certificate.get()) != 1 ||
        SSL_CTX_use_PrivateKey(context, identity.key.get()) != 1) {
        // SSL_CTX_free accepts null, so this also covers a context that could not be made.
        SSL_CTX_free(context);
        throw std::runtime_error("TLS test server: certificate not usable");
    }
    return context;
}

TlsServerSession::TlsServerSession(int socket, SSL_CTX *context) : m_socket(socket), m_ssl(SSL_new(context))
{
    BIO *bio = BIO_new(SocketWithoutSignal());
    BIO_set_fd(bio, m_socket, BIO_NOCLOSE);
    // The session takes over the one BIO for both directions, and SSL_free releases it.
    // BIO_NOCLOSE above keeps that from closing the caller's socket.
    SSL_set_bio(m_ssl, bio, bio);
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
            // SSL_get_error consults this thread's error queue too, so it must run before the
            // queue is cleared. An entry left behind could turn the next would-block into a
            // failure.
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
        // `bytes` changes only after a successful write, so each retry repeats the same pointer
        // and length, as OpenSSL requires.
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
    // Setting the flags sends nothing to the client. The socket shutdown that follows wakes a
    // thread polling in WaitBriefly, whose next try then returns -1.
    SSL_set_shutdown(m_ssl, SSL_SENT_SHUTDOWN | SSL_RECEIVED_SHUTDOWN);
    ::shutdown(m_socket, SHUT_RDWR);
}

} // namespace testing_tls
