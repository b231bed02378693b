#pragma once
// The TLS socket of the server connection: OpenSSL's client over the connected TCP socket.
//
// The server's certificate is checked after the handshake against the user's "ROOT" and "CA"
// certificate stores (built into the context in memory, never into a file of the
// installation), including the host name the connection was opened for. An untrusted
// certificate does not fail the handshake: it is accepted when the user's exception file holds
// it for this host, or by the certificate action (1 for this connection, 2 recorded in the
// exception file, pinned to this host); otherwise Open returns TRUST_E_CERT_SIGNATURE and keeps
// the verify result for GetLastCertificateError. Only TLS 1.2 and later, with OpenSSL's
// default cipher list (never an anonymous suite), are offered; renegotiation is refused.
//
// One reader thread, one writer thread and a closing thread use the socket at once. The socket
// is non-blocking after the handshake: every TLS call runs under the session lock and the
// waiting for the peer happens outside it, so a reader waiting for data never holds up the
// writer. Close wakes both; the session is freed when the last receive or send has left it (or
// with the object), never under a thread that is still inside it.

#include "connection/SocketBase.h"

#include <openssl/ssl.h>

#include <string>

// Open's result when the server certificate was not accepted.
constexpr HRESULT TRUST_E_CERT_SIGNATURE = static_cast<HRESULT>(0x80096004);

class CSslSocket : public CSocketBase {
public:
    // The longest Open waits for the connection and the handshake together.
    static const DWORD kHandshakeDeadlineMs;

    CSslSocket() = default;
    ~CSslSocket() override;

    // 0 when connected and the certificate accepted, TRUST_E_CERT_SIGNATURE when the certificate
    // was not accepted, -1 on any other failure.
    int Open(const addrinfo *address, const std::string &host, const std::string &port) override;
    int Write(const std::string &text) override;
    int ReadUntil(std::string &out, const std::string &delimiter) override;
    bool Close() override;
    int GetLastCertificateError() override { return m_lastCertificateError; }
    // 0 refuse, 1 accept for this connection, 2 accept and remember, 3 no decision.
    void SetCertificateAction(int action) override { m_certificateAction = action; }

    // One receive over the TLS session, appended to the receive buffer: the byte count; 0 after
    // the peer closed or an unexpected error closed the socket; -1 when the socket was closed
    // already or was closed because of a connection error.
    int Read();

    // The verify result's name for the log ("No error", "X509_V_ERR_CERT_HAS_EXPIRED", ...).
    static std::string GetX509ErrorName(long result);
    // True when the exception file holds this host, subject and compact PEM together.
    bool IsCertificateAccepted(const std::string &host, const std::string &subject, const std::string &pem);
    // Adds every certificate of the user's store of that name to the trust store.
    static void DumpSystemStores(X509_STORE *trust, const std::string &storeName);
    // Where the certificate of a rejected server is written for the user (per user, 0600).
    static std::string PeerCertificatePath();

private:
    // The verify result after the check: 0 when the certificate is trusted or accepted.
    long CheckCertificate();
    // For a failed TLS call's result: puts the error class in `result` and returns the text of
    // the error queue (empty for none, want-read and zero-return); clears the queue.
    std::string GetSslErrorText(int &result);
    // Runs the handshake on the connected socket until `deadline` (GetTickCount64); 0 when done.
    int Handshake(ULONGLONG deadline);
    void FreeSession();
    // Frees the session and the context when no receive or send is inside them any more.
    bool CloseDescriptor(SOCKET handle) override;
    // The rest of the TLS record last read, decrypted already: read as Read reads.
    int ReadTakenIn() override;

    SSL *m_ssl = nullptr;
    SSL_CTX *m_context = nullptr;
    std::string m_host;
    CCriticalSection m_sessionLock; // serialises every call on m_ssl
};
