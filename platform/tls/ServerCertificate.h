#pragma once
// A TLS client's view of a server's certificate, shared by every TLS client of the system: the
// name the certificate must carry, and the reason a certificate is refused, in words for a log.

#include <openssl/ssl.h>

#include <string>

namespace platform::tls {

// Makes the handshake of `ssl` check that the server's certificate names `host`: a DNS name
// (also sent for SNI), or an IPv4 or IPv6 address text. An empty host checks no name. False when
// OpenSSL refuses the host.
bool ExpectServerHost(SSL *ssl, const std::string &host);

// Why a TLS client refuses the server for `host`: a handshake over the connected socket `fd`
// that lets any certificate through, whose certificate is then checked as a verifying client
// checks it (its chain against the user's "ROOT" store, TLS 1.2 or later, the host). "" when it
// passes; otherwise "the certificate was refused (" OpenSSL's reason ")", the reason being
// "certificate has expired", "unable to get local issuer certificate", "hostname mismatch"...,
// or "no TLS handshake (" its reason ")". The socket stays the caller's, who bounds the
// handshake by shutting the socket down.
std::string ServerCertificateProblem(int fd, const std::string &host);

} // namespace platform::tls
