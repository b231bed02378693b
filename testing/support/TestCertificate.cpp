/*
 * Builds throwaway self-signed certificates through OpenSSL and reads their DER bytes and common
 * name back. A failed step gives a null pointer or an empty string.
 */
#include "testing/support/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>

namespace testing_support {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};

} // namespace

platform::tls::X509Ptr MakeSelfSignedCertificate(const std::string &commonName)
{
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    platform::tls::X509Ptr cert(X509_new());
    if (!key || !cert)
        return nullptr;
    // Serials count up through the process, so two certificates for the same name still differ in
    // issuer and serial.
    static std::atomic<long> serial{1};
    X509_set_version(cert.get(), X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_NAME *name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(commonName.c_str()), -1, -1, 0);
    // An issuer equal to the subject, with the signature by its own key, makes it self-signed.
    X509_set_issuer_name(cert.get(), name);
    X509_set_pubkey(cert.get(), key.get());
    // Signing comes last because the signature covers the fields set above.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        return nullptr;
    return cert;
}

std::string CertificateToDer(X509 *cert)
{
    // Given a null pointer, i2d_X509 allocates the buffer itself, so it must be released with
    // OPENSSL_free.
    unsigned char *der = nullptr;
    const int length = i2d_X509(cert, &der);
    if (length <= 0)
        return {};
    std::string bytes(reinterpret_cast<char *>(der), std::size_t(length));
    OPENSSL_free(der);
    return bytes;
}

std::string CommonNameOf(X509 *cert)
{
    char buffer[256] = {};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buffer, sizeof buffer) < 0)
        return {};
    return buffer;
}

} // namespace testing_support
