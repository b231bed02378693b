#pragma once
// Certificates made at test time: a fresh EC P-256 key and a self-signed certificate for it,
// valid from an hour ago for a day.

#include "platform/tls/CertificateStore.h"

#include <string>

namespace testing_support {

platform::tls::X509Ptr MakeSelfSignedCertificate(const std::string &commonName);
// The certificate's DER bytes.
std::string CertificateToDer(X509 *cert);
// The subject's common name ("" when it has none).
std::string CommonNameOf(X509 *cert);

} // namespace testing_support
