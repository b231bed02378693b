#include "testing/tls/TestCertificates.h"

#include <openssl/x509v3.h>

#include <arpa/inet.h>

#include <atomic>

namespace testing_tls {
namespace {

constexpr long kDay = 24 * 3600;

void AddExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// The subject alternative names for `names`: an IPv4 address as an address, else a DNS name.
std::string AlternativeNames(const std::vector<std::string> &names)
{
    std::string list;
    for (const std::string &name : names) {
        in_addr address{};
        list += (list.empty() ? "" : ",") +
                std::string(::inet_pton(AF_INET, name.c_str(), &address) == 1 ? "IP:" : "DNS:") + name;
    }
    return list;
}

// A certificate for `names` (the first as its common name) over a fresh key, signed by `issuer`
// (itself when null).
TestIdentity Make(const std::vector<std::string> &names, const TestIdentity *issuer, bool authority,
                  long notBefore, long notAfter)
{
    const std::string &name = names.front();
    static std::atomic<long> serial{1000};
    TestIdentity identity{platform::tls::X509Ptr(X509_new()), KeyPtr(EVP_EC_gen("P-256"))};
    X509 *cert = identity.certificate.get();
    X509_set_version(cert, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    X509_gmtime_adj(X509_getm_notBefore(cert), notBefore);
    X509_gmtime_adj(X509_getm_notAfter(cert), notAfter);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(cert), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char *>(name.c_str()), -1, -1, 0);
    X509 *issuerCert = issuer ? issuer->certificate.get() : cert;
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
    X509_set_pubkey(cert, identity.key.get());
    if (authority) {
        AddExtension(cert, issuerCert, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, issuerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert, issuerCert, NID_subject_alt_name, AlternativeNames(names).c_str());
        AddExtension(cert, issuerCert, NID_ext_key_usage, "serverAuth");
    }
    AddExtension(cert, issuerCert, NID_subject_key_identifier, "hash");
    // Names the issuer's key, as issued certificates do: a verifier that trusts several test CAs
    // (all named alike) then finds the one that signed, not merely the first of that name.
    if (issuer)
        AddExtension(cert, issuerCert, NID_authority_key_identifier, "keyid:always");
    X509_sign(cert, issuer ? issuer->key.get() : identity.key.get(), EVP_sha256());
    return identity;
}

} // namespace

TestCertificates::TestCertificates() : m_authority(Make({"QX Test CA"}, nullptr, true, -kDay, 30 * kDay)) {}

TestIdentity TestCertificates::Issue(const std::string &name, bool expired) const
{
    return expired ? Make({name}, &m_authority, false, -2 * kDay, -kDay)
                   : Make({name}, &m_authority, false, -3600, kDay);
}

TestIdentity TestCertificates::Issue(const std::vector<std::string> &names) const
{
    return Make(names, &m_authority, false, -3600, kDay);
}

TestIdentity TestCertificates::SelfSigned(const std::string &name)
{
    return Make({name}, nullptr, false, -3600, kDay);
}

} // namespace testing_tls
