#pragma once
// A TLS server on 127.0.0.1 for tests, on OpenSSL's server over plain POSIX sockets. It accepts
// connections on a thread of its own; each accepted connection runs its handshake and then
// records what the client sends, while the test sends to it and closes it.
//
//   TestCertificates certs;
//   TlsTestServer server(certs.Issue("localhost"));
//   socket.Open(server.Address().Get(), "localhost", ...);
//   auto connection = server.WaitForConnection();
//   connection->Send("<QuorvelDocument/>");
//
// Modes: a normal server; one that offers only anonymous suites (TLS 1.2, no certificate);
// one that accepts TCP connections but never answers a handshake.

#include "testing/loopback/LoopbackServer.h"
#include "testing/tls/TestCertificates.h"
#include "testing/tls/TlsServerSession.h"

#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_tls {

using testing_loopback::kDefaultTimeout;
using namespace std::chrono_literals;

enum class TlsServerMode { Normal, AnonymousOnly, SilentHandshake };

// One accepted connection, seen from the server's side.
class TlsTestConnection {
public:
    TlsTestConnection(int socket, SSL_CTX *context, bool silent);
    ~TlsTestConnection();
    TlsTestConnection(const TlsTestConnection &) = delete;
    TlsTestConnection &operator=(const TlsTestConnection &) = delete;

    // Waits for the handshake's end; true when it succeeded.
    bool WaitForHandshake(std::chrono::milliseconds timeout = kDefaultTimeout) const;
    // Sends all of the bytes over TLS; false when the connection is closed or the send fails.
    bool Send(std::string_view bytes);
    // Closes the connection (no close_notify: the client sees the end of the stream).
    void Close();
    std::string Received() const;
    bool WaitForReceived(std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout) const;
    // Waits until the client has closed its side (or the connection is closed here).
    bool WaitForPeerClose(std::chrono::milliseconds timeout = kDefaultTimeout) const;

private:
    void Serve();
    void Record();

    int m_socket;
    std::unique_ptr<TlsServerSession> m_session; // none for a silent server
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::string m_received; // guarded by m_lock
    int m_handshake = 0;    // guarded by m_lock: 0 running, 1 done, -1 failed
    bool m_ended = false;   // guarded by m_lock
    std::thread m_thread;   // last, so that it starts when everything it uses exists
};

class TlsTestServer {
public:
    // A normal server presenting `identity`.
    explicit TlsTestServer(const TestIdentity &identity);
    // A server of the given mode; a normal one presents a self-signed "localhost" certificate.
    explicit TlsTestServer(TlsServerMode mode);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer &) = delete;
    TlsTestServer &operator=(const TlsTestServer &) = delete;

    unsigned short Port() const { return m_port; }
    testing_loopback::LoopbackAddress Address() const { return testing_loopback::LoopbackAddress(m_port); }

    // The next connection accepted since the last call; null on time-out.
    std::shared_ptr<TlsTestConnection> WaitForConnection(std::chrono::milliseconds timeout = kDefaultTimeout);
    // Connections accepted so far.
    std::size_t ConnectionCount() const;

private:
    void Listen(TlsServerMode mode);
    void Accept();

    SSL_CTX *m_context = nullptr;
    bool m_silent = false;
    int m_listener = -1;
    unsigned short m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<TlsTestConnection>> m_connections; // guarded by m_lock
    std::size_t m_handedOut = 0;                                   // guarded by m_lock
    std::thread m_acceptor;
};

} // namespace testing_tls
