#pragma once
// Certificates made at test time for the TLS tests: a test CA and server certificates, each
// with a fresh EC P-256 key (Debian's default security level refuses small RSA keys).
//
//   TestCertificates certs;                        // the CA
//   TestIdentity server = certs.Issue("localhost");  // CA-signed, for "localhost"
//   TestIdentity self = TestCertificates::SelfSigned("localhost");

#include "platform/tls/CertificateStore.h"

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

namespace testing_tls {

struct KeyDeleter {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;

// A certificate with its private key.
struct TestIdentity {
    platform::tls::X509Ptr certificate;
    KeyPtr key;
};

class TestCertificates {
public:
    TestCertificates();

    X509 *Authority() const { return m_authority.certificate.get(); }
    // A server certificate signed by the CA for `name` (subject common name, and DNS name or,
    // for an IPv4 address, IP address).
    // `expired`: valid for a day that ended yesterday.
    TestIdentity Issue(const std::string &name, bool expired = false) const;
    // The same for a server reached by several names: the first is the common name, and each is
    // an alternative name.
    TestIdentity Issue(const std::vector<std::string> &names) const;
    // A self-signed server certificate for `name`.
    static TestIdentity SelfSigned(const std::string &name);

private:
    TestIdentity m_authority;
};

} // namespace testing_tls
