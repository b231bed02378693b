// CUtils::ImportCertificate and CUtils::ExportCertificateToPEM: the installation's certificates
// go into the user's certificate stores, and a store is written out as PEM. Certificates are
// read and converted with OpenSSL in this process; no command line is built and no program run.

#include "core/Utils.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/files/KnownFolders.h"
#include "platform/tls/CertificateStore.h"

#include <exception>

using platform::tls::CCertificateStore;
using platform::tls::StoreOpenMode;

namespace {

constexpr const char *kClassName = "CUtils";

void Debug(const char *method, const char *text) { LogEntryText(LOG_DEBUG, kClassName, method, text); }

// Exported files hold certificates, so they go to the user's own certificate folder (0700),
// never into the installation.
std::string ExportFilePath(const std::string &file) { return CCertificateStore::StoreFolder() + "/" + file; }

bool AddToStore(const std::string &certificateFile, const std::string &storeName)
{
    constexpr const char *method = "ImportCertificate";
    const platform::tls::X509Ptr cert = platform::tls::ReadCertificateFile(GetBinFilePath(certificateFile));
    if (!cert) {
        Debug(method, "CryptQueryObject failed.");
        return false;
    }
    const auto store = CCertificateStore::Open(storeName, StoreOpenMode::OpenOrCreate);
    if (!store)
        return false;
    if (!store->Add(cert.get())) {
        Debug(method, "CertAddCertificateContextToStore add cert failed.");
        return false;
    }
    Debug(method, "CertAddCertificateContextToStore add certificate in windows store");
    return true;
}

bool WriteStoreAsPem(const std::string &pemFile, const std::string &storeName)
{
    constexpr const char *method = "ExportCertificateToPEM";
    const auto store = CCertificateStore::Open(storeName, StoreOpenMode::OpenExisting);
    if (!store || !platform::CreateFolderTree(CCertificateStore::StoreFolder())) {
        Debug(method, "Either one of NULL hCertStore or hFile");
        return false;
    }
    Debug(method, "HCERTSTORE created");
    if (!store->ExportPem(ExportFilePath(pemFile))) {
        Debug(method, "Unbale to create pfx to pem.");
        return false;
    }
    Debug(method, "pem created successfully");
    return true;
}

} // namespace

bool CUtils::ImportCertificate(std::string certificateFile, std::string storeName)
{
    constexpr const char *method = "ImportCertificate";
    Debug(method, "begin Method");
    try {
        const bool imported = AddToStore(certificateFile, storeName);
        if (imported)
            LogEntryText(LOG_INFO, kClassName, method, "import successfull");
        Debug(method, "End Method");
        return imported;
    } catch (const std::exception &) {
        Debug(method, "Catch Exception.");
        return false;
    }
}

bool CUtils::ExportCertificateToPEM(std::string pfxFile, std::string pemFile, std::string storeName)
{
    constexpr const char *method = "ExportCertificateToPEM";
    Debug(method, "begin Method");
    try {
        // The store is written as PEM directly: no PKCS #12 intermediate, so pfxFile names nothing.
        (void)pfxFile;
        if (!WriteStoreAsPem(pemFile, storeName))
            return false;
        Debug(method, "end method");
        return true;
    } catch (const std::exception &) {
        Debug(method, "catch exception");
        return false;
    }
}
