/*
 * Carries the server connection over TLS with OpenSSL, on a socket that is non-blocking from the
 * handshake on. Open builds a context, fills its trust store, connects, shakes hands and then
 * judges the certificate, so that a refused certificate has a return value of its own. Afterwards
 * Read and Write share one SSL session under m_sessionLock: they hold it for a single OpenSSL call
 * and the reading of its error, and poll without it. CloseDescriptor takes the same lock to free
 * the session before the descriptor goes.
 */
#include "connection/SslSocket.h"

#include "connection/CertificateExceptionStore.h"
#include "core/Logger.h"
#include "platform/files/KnownFolders.h"
#include "platform/files/PrivateFile.h"
#include "platform/sync/Waitable.h"
#include "platform/tls/CertificateStore.h"
#include "platform/tls/ServerCertificate.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <poll.h>

namespace {

constexpr const char *kClass = "CSslSocket";
constexpr int kReceiveSize = 4095;
constexpr int kSendRetries = 5;
constexpr DWORD kRetryPauseMs = 5;
// A server that stops sending in the middle of the handshake fails it after this long.
constexpr int kHandshakeSilenceMs = 2000;
constexpr std::size_t kSubjectLength = 250;
// Empty: OpenSSL's default list, which holds no anonymous suite.
const std::string kCipherList;

using platform::tls::CCertificateStore;
using platform::tls::X509Ptr;

void Log(int level, const char *method, const std::string &text) { LogEntry(level, kClass, method, text); }

// Used for the handshake's log line. Classes without a case here, SSL_ERROR_SSL and
// SSL_ERROR_ZERO_RETURN among them, get the default text.
const char *ErrorClassName(int errorClass)
{
    switch (errorClass) {
    case SSL_ERROR_WANT_READ:
        return "SSL_ERROR_WANT_READ";
    case SSL_ERROR_WANT_WRITE:
        return "SSL_ERROR_WANT_WRITE";
    case SSL_ERROR_SYSCALL:
        return "SSL_ERROR_SYSCALL";
    case SSL_ERROR_WANT_CONNECT:
        return "SSL_ERROR_WANT_CONNECT";
    default:
        return "SSL ERROR UNKNOWN";
    }
}

// Waits until the descriptor is ready for `events`, at most `timeoutMs` (-1: no limit); false
// when the time ran out. A close of the socket (its shutdown) also ends the wait.
bool WaitFor(SOCKET handle, short events, int timeoutMs = -1)
{
    pollfd entry{handle, events, 0};
    int ready;
    while ((ready = ::poll(&entry, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    // Only a timeout gives false. A poll error or a hang-up counts as ready, so the caller's next
    // OpenSSL call meets the failure and yields its error class.
    return ready != 0;
}

// Empty when the subject has no common name. The buffer takes 250 characters and the terminating
// zero, so a longer name is cut to 250.
std::string CommonName(X509 *cert)
{
    std::array<char, kSubjectLength + 1> buffer{};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buffer.data(),
                                  static_cast<int>(buffer.size())) < 0)
        return {};
    return buffer.data();
}


} // namespace

// However the server paces its bytes, connecting and the handshake end by then.
const DWORD CSslSocket::kHandshakeDeadlineMs = 10000;

// Closes while the object is still a CSslSocket; FreeSession then releases whatever the close has
// left and does nothing if the session is already gone.
CSslSocket::~CSslSocket()
{
    LogEntry(LOG_INFO, "K31Socket", "~K31Socket", "About to close off socket connections");
    Close();
    FreeSession();
}

// May be called repeatedly: both OpenSSL functions accept null, and the pointers are cleared after
// the release.
void CSslSocket::FreeSession()
{
    SSL_free(m_ssl);
    m_ssl = nullptr;
    SSL_CTX_free(m_context);
    m_context = nullptr;
}

// Taking the lock waits out an SSL_read or SSL_write in progress, which would otherwise lose its
// session in mid-call. The inner block ends the lock before the base closes the descriptor.
bool CSslSocket::CloseDescriptor(SOCKET handle)
{
    {
        CSingleLock lock(&m_sessionLock);
        FreeSession();
    }
    return CSocketBase::CloseDescriptor(handle);
}

// Where CheckCertificate writes, as PEM text, the server certificate that failed verification.
std::string CSslSocket::PeerCertificatePath() { return CCertificateStore::StoreFolder() + "/.der"; }

// Adds the certificates of the named system store to the context's trust store. A store that
// cannot be opened is passed over, and Open goes on with the anchors it has.
void CSslSocket::DumpSystemStores(X509_STORE *trust, const std::string &storeName)
{
    if (!trust || storeName.empty())
        return;
    const auto store = CCertificateStore::Open(storeName);
    if (!store)
        return;
    for (const X509Ptr &cert : store->Certificates())
        X509_STORE_add_cert(trust, cert.get()); // a duplicate is refused and harmless
    // Errors left in the queue by refused duplicates could be taken by a later SSL_get_error for a
    // failure of its own call.
    ERR_clear_error();
}

// Returns 0 when connected with an accepted certificate, TRUST_E_CERT_SIGNATURE when the
// certificate is refused (m_lastCertificateError then holds OpenSSL's verify result), and -1 for
// every other failure.
int CSslSocket::Open(const addrinfo *address, const std::string &host, const std::string &port)
{
    constexpr const char *method = "Open";
    m_lastCertificateError = 0;
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1) {
        Log(LOG_DEBUG, method, "Error loading SSL library.");
        return -1;
    }
    // The object can be opened again, so a session left from an earlier connection is released
    // before the pointers are overwritten.
    FreeSession();
    m_context = SSL_CTX_new(TLS_client_method());
    if (!m_context || SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION) != 1) {
        Log(LOG_DEBUG, method, "Error loading SSL library.");
        return -1;
    }
    SSL_CTX_set_options(m_context, SSL_OP_NO_RENEGOTIATION);
    // Partial writes let SSL_write return after part of the text, so Write gives up the session
    // lock between the pieces of a long text and a reader gets its turn.
    SSL_CTX_set_mode(m_context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);

    Log(LOG_DEBUG, method, "Dumping certificates store");
    // The anchors must be in the context before the handshake, which verifies the server's chain
    // against them.
    DumpSystemStores(SSL_CTX_get_cert_store(m_context), "ROOT");
    DumpSystemStores(SSL_CTX_get_cert_store(m_context), "CA");
    if (!kCipherList.empty() && SSL_CTX_set_cipher_list(m_context, kCipherList.c_str()) != 1) {
        Log(LOG_DEBUG, method, "Ciphers loading failed.");
        return -1;
    }
    // Taken before Connect, so connecting and the handshake share one allowance: if connecting
    // takes 9 s, the handshake has 1 s left.
    const ULONGLONG deadline = GetTickCount64() + kHandshakeDeadlineMs;
    if (Connect(address, host, port, kHandshakeDeadlineMs) != 0)
        return -1;

    // Kept for CheckCertificate, which files and looks up certificate exceptions under this host.
    m_host = host;
    m_ssl = SSL_new(m_context);
    // The expected host has to be set before the handshake, as the verify result read afterwards
    // is formed during it.
    if (!m_ssl || SSL_set_fd(m_ssl, m_socket) != 1 || !platform::tls::ExpectServerHost(m_ssl, host)) {
        Close();
        Log(LOG_DEBUG, method, "SSL association with socket failed.");
        return -1;
    }
    if (Handshake(deadline) != 0)
        return -1;
    const long verifyResult = CheckCertificate();
    if (verifyResult != X509_V_OK) {
        m_lastCertificateError = static_cast<int>(verifyResult);
        Log(LOG_INFO, method, "Certificate is invalid.");
        return TRUST_E_CERT_SIGNATURE;
    }
    Log(LOG_INFO, method, "Certifciate is valid.");
    return 0;
}

// Repeats SSL_connect until it succeeds, fails for good or runs out of time; 0 on success, else
// -1. Being non-blocking also matters later: Read and Write hold the session lock during their
// OpenSSL calls and must not block there.
int CSslSocket::Handshake(ULONGLONG deadline)
{
    // The socket stays non-blocking from here on. Each wait for the server is cut after 2 s of
    // silence, and all of them together at the deadline, so a server that trickles its bytes
    // cannot hold the connecting thread either.
    u_long nonBlocking = 1;
    winsock::ioctlsocket(m_socket, static_cast<long>(FIONBIO), &nonBlocking);
    for (;;) {
        ERR_clear_error();
        int result = SSL_connect(m_ssl);
        if (result == 1)
            return 0;
        // From here on result holds the SSL_ERROR class, no longer SSL_connect's return value.
        const std::string text = GetSslErrorText(result);
        const bool waiting = result == SSL_ERROR_WANT_READ || result == SSL_ERROR_WANT_WRITE;
        const ULONGLONG now = GetTickCount64();
        // The shorter of the silence limit and the time left: with 5000 ms left it waits 2000,
        // with 700 left it waits 700. Past the deadline it is 0, which ends the handshake. The
        // test before the subtraction keeps the unsigned difference from wrapping.
        const int wait = now < deadline ? static_cast<int>(std::min<ULONGLONG>(kHandshakeSilenceMs, deadline - now)) : 0;
        if (!waiting || wait == 0 ||
            !WaitFor(m_socket, result == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, wait)) {
            Log(LOG_DEBUG, "Open",
                std::string(ErrorClassName(result)) + " " + (waiting ? "handshake timed out" : text));
            return -1;
        }
    }
}

// Returns X509_V_OK when OpenSSL verified the certificate, or when a stored exception or the
// configured action accepts it; otherwise the verify error.
long CSslSocket::CheckCertificate()
{
    long result = SSL_get_verify_result(m_ssl);
    const X509Ptr peer(SSL_get1_peer_certificate(m_ssl));
    // OpenSSL reports X509_V_OK when the peer sent no certificate, so that case has to be turned
    // into an error here.
    if (!peer) // no certificate to judge (never offered by our cipher choice): not trusted
        result = X509_V_ERR_APPLICATION_VERIFICATION;
    if (result == X509_V_OK) {
        Log(LOG_INFO, "CheckCertificate", "Certificicate validated");
        return X509_V_OK;
    }
    LogEntry(LOG_ERROR, kClass, "Certificate verification failed", GetX509ErrorName(result));
    if (!peer)
        return result;

    // Written before the decision below, so the file is there even when the certificate is then
    // accepted. Failing to write it does not affect the result.
    const std::string pem = platform::tls::CertificateToPem(peer.get());
    if (platform::CreateFolderTree(CCertificateStore::StoreFolder())) {
        if (std::FILE *file = platform::OpenPrivateFile(PeerCertificatePath(), "w")) {
            std::fwrite(pem.data(), 1, pem.size(), file);
            std::fclose(file);
            LogEntry(LOG_ERROR, kClass, "Writing peer certificate to file.", PeerCertificatePath());
        }
    }
    // The same entry serves the lookup and the save under action 2, so a certificate remembered
    // now is looked up by equal values on the next connection.
    const SAcceptedCertificate entry{m_host, CommonName(peer.get()), platform::tls::WithoutWhiteSpace(pem)};
    if (IsCertificateAccepted(entry.m_ipAddress, entry.m_subject, entry.m_pem))
        return X509_V_OK;
    // Reached only without a stored exception. Action 1 accepts for this connection and records
    // nothing, 2 accepts and records, and other values keep the verify error.
    switch (m_certificateAction) {
    case 1:
        return X509_V_OK;
    case 2: {
        // Remembered for this host only; the certificate never becomes a trust anchor.
        CCertificateExceptionStore store;
        store.Load(m_certificateExceptionsFile);
        store.Save(entry);
        return X509_V_OK;
    }
    default:
        return result;
    }
}

// Loads the exceptions file afresh on each call, so an entry saved during an earlier connection is
// taken into account.
bool CSslSocket::IsCertificateAccepted(const std::string &host, const std::string &subject,
                                       const std::string &pem)
{
    CCertificateExceptionStore store;
    store.Load(m_certificateExceptionsFile);
    return store.Find(SAcceptedCertificate{host, subject, pem});
}

// Takes the return value of a failed SSL call in result and replaces it with its SSL_ERROR class.
// The text is the newest queued error, or empty when the class carries none or nothing is queued.
// Call it right after the failed call and under the same lock, because SSL_get_error examines the
// session's state and this thread's error queue.
std::string CSslSocket::GetSslErrorText(int &result)
{
    result = SSL_get_error(m_ssl, result);
    std::string text;
    if (result != SSL_ERROR_NONE && result != SSL_ERROR_WANT_READ && result != SSL_ERROR_ZERO_RETURN) {
        if (const unsigned long code = ERR_peek_last_error()) {
            char buffer[256] = {};
            ERR_error_string_n(code, buffer, sizeof buffer);
            text = buffer;
        }
    }
    // Emptied so that this failure does not colour the class of a later call.
    ERR_clear_error();
    return text;
}

bool CSslSocket::Close()
{
    const bool closed = CSocketBase::Close();
    Log(LOG_DEBUG, "Close", closed ? "Socket closed" : "Socket close failed");
    return closed;
}

// Waits without a time limit for data and appends up to 4095 bytes to m_receiveBuffer, returning
// their number. 0 means that no data came, -1 that the socket was not open or the connection
// broke. Apart from the SSL_ERROR_WANT_CONNECT case, a failure after the first check also closes
// the socket.
int CSslSocket::Read()
{
    constexpr const char *method = "Read";
    int result;
    int errorClass;
    std::string text;
    {
        CSocketUse use(*this);
        if (!use || !m_ssl)
            return -1;
        char buffer[kReceiveSize + 1] = {};
        for (;;) {
            {
                // Covers the read and the fetching of its error, but not the wait below; otherwise
                // an idle connection would keep Write out until the server sent something.
                CSingleLock lock(&m_sessionLock);
                ERR_clear_error();
                result = SSL_read(m_ssl, buffer, kReceiveSize);
                if (result > 0) {
                    m_receiveBuffer.append(buffer, static_cast<std::size_t>(result));
                    return result;
                }
                errorClass = result;
                text = GetSslErrorText(errorClass);
            }
            if (errorClass != SSL_ERROR_WANT_READ && errorClass != SSL_ERROR_WANT_WRITE)
                break;
            // TLS may need to write in order to read, so the wait follows the class and not the
            // direction of the call.
            WaitFor(use.Handle(), errorClass == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT);
        }
    }
    if (result == 0) {
        Log(LOG_INFO, method, "The socket at the other end has closed");
        Close();
        return 0;
    }
    if (errorClass == SSL_ERROR_WANT_CONNECT) {
        Sleep(kRetryPauseMs);
        return 0;
    }
    const bool connectionError = errorClass == SSL_ERROR_SYSCALL || errorClass == SSL_ERROR_ZERO_RETURN;
    Log(connectionError ? LOG_INFO : LOG_WARNING, method, text);
    Close();
    return connectionError ? -1 : 0;
}

// Reads only what OpenSSL has already decrypted, so it does not wait for the server. Returns the
// bytes added, and 0 both for nothing there and for a failed read.
int CSslSocket::ReadTakenIn()
{
    {
        CSocketUse use(*this);
        if (!use || !m_ssl)
            return 0;
        CSingleLock lock(&m_sessionLock);
        // After Read has taken 4095 bytes of a 10,000-byte record, 5905 are pending: the next
        // calls return 4095, then 1810, then 0 if no further record has been taken in.
        if (SSL_pending(m_ssl) <= 0)
            return 0;
    }
    // Only this thread reads: the bytes are still there, and the receive returns them at once.
    return std::max(Read(), 0);
}

// Hands this class's Read to CutUntil as its source, so the text searched for the delimiter comes
// through the TLS session.
int CSslSocket::ReadUntil(std::string &out, const std::string &delimiter)
{
    return CutUntil(out, delimiter, [this] { return Read(); });
}

// Returns 0 when the whole text went out, but also when the socket is not open or was closed here
// on an error; -1 only when the retries ran out. CSocketWriter stops itself on -1 alone.
int CSslSocket::Write(const std::string &text)
{
    constexpr const char *method = "Write";
    CSocketUse use(*this);
    if (!use || !m_ssl)
        return 0;
    const char *next = text.data();
    std::size_t remaining = text.size();
    int retries = 0;
    // The retries count over the whole text and are not reset by progress: the fifth failure of
    // the retried kind ends the loop. Waiting for room does not count. An empty text skips the
    // loop and returns 0.
    while (remaining > 0 && retries < kSendRetries) {
        int result;
        int errorClass = 0;
        std::string error;
        {
            CSingleLock lock(&m_sessionLock);
            ERR_clear_error();
            // SSL_write takes an int length, so a larger remainder is offered in pieces of at most
            // INT_MAX.
            result = SSL_write(m_ssl, next, static_cast<int>(std::min<std::size_t>(remaining, INT_MAX)));
            if (result <= 0) {
                errorClass = result;
                error = GetSslErrorText(errorClass);
            }
        }
        if (result > 0) {
            // Fewer bytes than offered may have been taken, so the next round goes on from the
            // first unsent one.
            next += result;
            remaining -= static_cast<std::size_t>(result);
            continue;
        }
        if (errorClass == SSL_ERROR_WANT_WRITE || errorClass == SSL_ERROR_WANT_READ) {
            // The peer is slow to take the data: wait for room, as a blocking send would.
            WaitFor(use.Handle(), errorClass == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN);
            continue;
        }
        if (result == 0) {
            Log(LOG_INFO, method, "Connection is closed by host");
            Close();
            return 0;
        }
        Log(LOG_DEBUG, method, error);
        if (errorClass == SSL_ERROR_SYSCALL || errorClass == SSL_ERROR_WANT_CONNECT) {
            Sleep(kRetryPauseMs);
            ++retries;
            continue;
        }
        Log(LOG_INFO, method, error);
        Close();
        return 0;
    }
    return remaining == 0 ? 0 : -1;
}

// Turns a verify result into text for the log; it plays no part in the decision.
std::string CSslSocket::GetX509ErrorName(long result)
{
    // The names of OpenSSL's verify results 2 to 44 as first numbered, and 50.
    static const char *const kNames[] = {
        "UNABLE_TO_GET_ISSUER_CERT",        "UNABLE_TO_GET_CRL",
        "UNABLE_TO_DECRYPT_CERT_SIGNATURE", "UNABLE_TO_DECRYPT_CRL_SIGNATURE",
        "UNABLE_TO_DECODE_ISSUER_PUBLIC_KEY", "CERT_SIGNATURE_FAILURE",
        "CRL_SIGNATURE_FAILURE",            "CERT_NOT_YET_VALID",
        "CERT_HAS_EXPIRED",                 "CRL_NOT_YET_VALID",
        "CRL_HAS_EXPIRED",                  "ERROR_IN_CERT_NOT_BEFORE_FIELD",
        "ERROR_IN_CERT_NOT_AFTER_FIELD",    "ERROR_IN_CRL_LAST_UPDATE_FIELD",
        "ERROR_IN_CRL_NEXT_UPDATE_FIELD",   "OUT_OF_MEM",
        "DEPTH_ZERO_SELF_SIGNED_CERT",      "SELF_SIGNED_CERT_IN_CHAIN",
        "UNABLE_TO_GET_ISSUER_CERT_LOCALLY", "UNABLE_TO_VERIFY_LEAF_SIGNATURE",
        "CERT_CHAIN_TOO_LONG",              "CERT_REVOKED",
        "INVALID_CA",                       "PATH_LENGTH_EXCEEDED",
        "INVALID_PURPOSE",                  "CERT_UNTRUSTED",
        "CERT_REJECTED",                    "SUBJECT_ISSUER_MISMATCH",
        "AKID_SKID_MISMATCH",               "AKID_ISSUER_SERIAL_MISMATCH",
        "KEYUSAGE_NO_CERTSIGN",             "UNABLE_TO_GET_CRL_ISSUER",
        "UNHANDLED_CRITICAL_EXTENSION",     "KEYUSAGE_NO_CRL_SIGN",
        "UNHANDLED_CRITICAL_CRL_EXTENSION", "INVALID_NON_CA",
        "PROXY_PATH_LENGTH_EXCEEDED",       "KEYUSAGE_NO_DIGITAL_SIGNATURE",
        "PROXY_CERTIFICATES_NOT_ALLOWED",   "INVALID_EXTENSION",
        "INVALID_POLICY_EXTENSION",         "NO_EXPLICIT_POLICY",
        "UNNESTED_RESOURCE"};
    if (result == 0)
        return "No error";
    // The table starts at result 2, hence the offset: 10 gives index 8, CERT_HAS_EXPIRED. New
    // names must keep this alignment and the upper limit in step.
    if (result >= 2 && result <= 44)
        return std::string("X509_V_ERR_") + kNames[result - 2];
    if (result == 50)
        return "X509_V_ERR_APPLICATION_VERIFICATION";
    // Covers 1, 45 to 49 and everything above 50, for example OpenSSL's host name mismatch, 62.
    return "Unknown error on certificate verification";
}
