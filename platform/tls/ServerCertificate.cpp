/*
 * Runs one TLS handshake as a client over a socket the caller has connected, and puts the outcome
 * into words. A fresh context takes the "ROOT" store's certificates as its trust anchors and the
 * connection is told which host to expect. The handshake itself refuses no certificate, so the
 * verdict on chain and host can be read once it is over.
 */
#include "platform/tls/ServerCertificate.h"

#include "platform/tls/CertificateStore.h"

#include <openssl/err.h>
#include <openssl/x509_vfy.h>

#include <arpa/inet.h>

#include <memory>

namespace platform::tls {
namespace {

bool IsAddressText(const std::string &host)
{
    // Large enough for both families; the parsed address is dropped, as just the result of parsing
    // matters.
    in6_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

struct ContextDeleter {
    void operator()(SSL_CTX *context) const { SSL_CTX_free(context); }
};
struct SslDeleter {
    void operator()(SSL *ssl) const { SSL_free(ssl); }
};

// The reason of OpenSSL's first queued error, which is taken off the thread's queue.
std::string TakeErrorReason()
{
    // Takes the oldest error and clears the rest, so that a later failure on this thread does not
    // report a stale reason.
    const unsigned long error = ERR_get_error();
    ERR_clear_error();
    const char *reason = error ? ERR_reason_error_string(error) : nullptr;
    return reason ? reason : "the connection ended";
}

} // namespace

bool ExpectServerHost(SSL *ssl, const std::string &host)
{
    if (host.empty())
        return true;
    // An address is matched against the certificate's IP entries, and no SNI is sent, since SNI
    // carries DNS names only.
    if (IsAddressText(host))
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    return SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
}

std::string ServerCertificateProblem(int fd, const std::string &host)
{
    std::unique_ptr<SSL_CTX, ContextDeleter> context(SSL_CTX_new(TLS_client_method()));
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1)
        return "no TLS handshake (" + TakeErrorReason() + ")";
    X509_STORE *trust = SSL_CTX_get_cert_store(context.get());
    if (auto root = CCertificateStore::Open(CCertificateStore::kRootStore)) {
        // The trust store takes its own reference to each certificate, so the list may be freed
        // after the loop.
        for (const X509Ptr &certificate : root->Certificates())
            X509_STORE_add_cert(trust, certificate.get());
    }
    // The handshake goes on whatever the certificate; its verdict is kept for below.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_NONE, nullptr);
    std::unique_ptr<SSL, SslDeleter> ssl(SSL_new(context.get()));
    if (!ssl || !ExpectServerHost(ssl.get(), host) || SSL_set_fd(ssl.get(), fd) != 1)
        return "no TLS handshake (" + TakeErrorReason() + ")";
    if (SSL_connect(ssl.get()) != 1)
        return "no TLS handshake (" + TakeErrorReason() + ")";
    const long verdict = SSL_get_verify_result(ssl.get());
    if (verdict == X509_V_OK)
        return "";
    return std::string("the certificate was refused (") + X509_verify_cert_error_string(verdict) + ")";
}

} // namespace platform::tls
