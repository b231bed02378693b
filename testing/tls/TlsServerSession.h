#pragma once
// OpenSSL's server side of one accepted loopback connection, for the test servers (the TLS test
// server and the telephony server simulator). One thread may receive while another sends: every
// TLS call runs under the session lock and the waiting for the peer happens outside it, in short
// slices, so that Stop ends every wait. Sends never raise SIGPIPE, so a client that resets its
// connection never ends the test's process.

#include "testing/tls/TestCertificates.h"

#include <openssl/ssl.h>

#include <atomic>
#include <mutex>
#include <string_view>

namespace testing_tls {

// A server context presenting `identity`; throws when OpenSSL does not take it.
SSL_CTX *NewServerContext(const TestIdentity &identity);

class TlsServerSession {
public:
    // Makes the socket non-blocking; the socket stays the caller's.
    TlsServerSession(int socket, SSL_CTX *context);
    ~TlsServerSession();
    TlsServerSession(const TlsServerSession &) = delete;
    TlsServerSession &operator=(const TlsServerSession &) = delete;

    // Runs the server handshake; false when it failed or the session was stopped first.
    bool Handshake();
    // Receives at most `size` bytes: the count, or 0 once the client closed or reset the
    // connection, the session was closed or stopped.
    int Receive(char *buffer, int size);
    // Sends all of the bytes; false when the session is closed or stopped or the send failed.
    bool Send(std::string_view bytes);
    // Ends the session without close_notify and shuts the socket down: the client sees the end of
    // the stream.
    void Close();
    // Ends every wait; later calls fail at once.
    void Stop() { m_stop = true; }

private:
    // Runs one TLS call under the session lock until it completes, waiting for the socket between
    // tries: its result, or -1 when it failed or the session was closed or stopped.
    template <class Call> int Retry(Call call);

    int m_socket;
    SSL *m_ssl;
    std::atomic<bool> m_stop{false};
    std::mutex m_sessionLock; // serialises every call on m_ssl
};

} // namespace testing_tls
