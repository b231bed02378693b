#pragma once
// The current user's named certificate stores, in place of the Windows system stores of the
// current user ("ROOT", "CA", "TrustedPublisher", the product's own "QX Vistrel", ...).
//
// Every store is private to this application and this user: a file of PEM certificates,
// <user config folder>/qx-vistrel/certificates/<name in lower case>.pem (folder 0700, file
// 0600). No store is ever a trust store of the system. Store names compare without regard to
// ASCII case and must be usable as one file name (platform::IsSafeFolderName).
//
// "ROOT" always exists: it holds the system's CA bundle (/etc/ssl/certs/ca-certificates.crt,
// read on every enumeration, never copied) followed by the certificates the user added to it.
//
// Adding always appends a new copy, as the Windows stores do with "always add": a certificate
// added twice is listed twice. Certificates are held as OpenSSL X509 objects; all conversion
// happens in this process, no external program is run.
//
// Typical use:
//     auto store = CCertificateStore::Open("CA", StoreOpenMode::OpenOrCreate);
//     if (store && store->Add(cert.get())) ...
//     for (const X509Ptr &cert : CCertificateStore::Open("ROOT")->Certificates()) ...
//     CCertificateStore::Open("CA")->ExportPem(path);   // every certificate, PEM, one file
//
// Store objects are cheap handles: open one where it is needed and drop it. Two handles (in
// one process or in several) see each other's additions on their next enumeration.

#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::tls {

struct X509Deleter {
    void operator()(X509 *cert) const { X509_free(cert); }
};
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

enum class StoreOpenMode {
    OpenExisting, // fails when the store does not exist
    OpenOrCreate, // creates an empty store when it does not exist
};

class CCertificateStore {
public:
    // The system bundle that "ROOT" presents.
    static constexpr const char *kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";
    static constexpr const char *kRootStore = "ROOT";

    // The store, or null when the name is not usable, the store does not exist (OpenExisting)
    // or cannot be created.
    static std::unique_ptr<CCertificateStore> Open(const std::string &name,
                                                   StoreOpenMode mode = StoreOpenMode::OpenExisting);
    // The folder that holds the stores' files.
    static std::string StoreFolder();

    const std::string &Name() const { return m_name; }
    // The file holding the certificates added to this store.
    const std::string &FilePath() const { return m_path; }

    // Every certificate of the store, in the order added (for "ROOT": the system bundle first).
    std::vector<X509Ptr> Certificates() const;
    // Appends a copy of the certificate; false when it cannot be written.
    bool Add(X509 *cert);
    // Writes every certificate in PEM form to the file at `path` (created 0600, replaced when it
    // exists); false when the file cannot be written. An empty store writes an empty file.
    bool ExportPem(const std::string &path) const;

private:
    CCertificateStore(std::string name, std::string path);

    std::string m_name;
    std::string m_path;
};

// Certificate file forms accepted by ReadCertificateFile.
enum class CertificateFileForm {
    Any,    // DER, PEM (Base64 between header lines), bare Base64, or ASCII hexadecimal DER
    PemOnly // PEM only
};

// Reads one certificate from a file; null when the file cannot be read or holds no certificate
// in an accepted form. For PEM, the first certificate of the file.
X509Ptr ReadCertificateFile(const std::string &path, CertificateFileForm form = CertificateFileForm::Any);
// Every certificate of PEM text, in order; certificates after unreadable text are not read.
std::vector<X509Ptr> ParsePemCertificates(const std::string &text);
// The certificate's PEM text ("-----BEGIN CERTIFICATE-----" ... with line feeds).
std::string CertificateToPem(X509 *cert);
// The text with every white-space character taken out: PEM and Base64 as one line.
std::string WithoutWhiteSpace(const std::string &text);

} // namespace platform::tls
