/*
 * Keeps named sets of X.509 certificates as PEM files in one folder, and reads single certificates
 * from files in several encodings. A store works from its name and path: Certificates parses the
 * files afresh at each call, so whatever Add has appended shows up in the next one. The root store
 * also lists the system's bundle, ahead of its own file, while Add writes to the store's own file
 * alone. Outside the stores, ReadCertificateFile tries PEM, raw DER, hex and Base64 in that order,
 * and the last three all end in FromDer.
 */
#include "platform/tls/CertificateStore.h"

#include "platform/files/KnownFolders.h"
#include "platform/files/PrivateFile.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace platform::tls {
namespace {

struct BioDeleter {
    void operator()(BIO *bio) const { BIO_free(bio); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

bool FileExists(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The whole content of a regular file; nothing for a missing file, a folder or a read error.
std::optional<std::string> ReadFileBytes(const std::string &path)
{
    if (!FileExists(path))
        return std::nullopt;
    try {
        std::ifstream file(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file.bad())
            return bytes;
    } catch (const std::exception &) {
        // A read error of the stream buffer.
    }
    return std::nullopt;
}

std::string LowerAscii(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

bool IsRoot(const std::string &name) { return LowerAscii(name) == LowerAscii(CCertificateStore::kRootStore); }

// DER bytes as a certificate, only when they hold exactly one certificate and nothing else.
X509Ptr FromDer(const std::string &der)
{
    if (der.empty())
        return nullptr;
    const auto *cursor = reinterpret_cast<const unsigned char *>(der.data());
    X509Ptr cert(d2i_X509(nullptr, &cursor, long(der.size())));
    // d2i_X509 moves the cursor past what it parsed, so a cursor short of the end means trailing
    // bytes, and the certificate is refused.
    if (cert && cursor != reinterpret_cast<const unsigned char *>(der.data()) + der.size())
        cert.reset();
    return cert;
}

std::optional<std::string> DecodeBase64(const std::string &text)
{
    const std::string compact = WithoutWhiteSpace(text);
    if (compact.empty() || compact.size() % 4 != 0)
        return std::nullopt;
    std::string bytes(compact.size() / 4 * 3, '\0');
    const int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char *>(bytes.data()),
                        reinterpret_cast<const unsigned char *>(compact.data()), int(compact.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    const std::size_t padding = std::size_t(std::count(compact.end() - 2, compact.end(), '='));
    // For example "TWE=" has 4 characters: the buffer gets 3 bytes, the decoder returns 3, one '='
    // is counted, and 2 bytes remain.
    bytes.resize(std::size_t(length) - padding);
    return bytes;
}

std::optional<std::string> DecodeHex(const std::string &text)
{
    const std::string compact = WithoutWhiteSpace(text);
    if (compact.empty() || compact.size() % 2 != 0 ||
        !std::all_of(compact.begin(), compact.end(), [](unsigned char c) { return std::isxdigit(c); }))
        return std::nullopt;
    std::string bytes;
    // The check above leaves only pairs of hex digits, so stoi cannot throw here: "30 82" becomes
    // "3082" and then the bytes 0x30 and 0x82.
    for (std::size_t i = 0; i < compact.size(); i += 2)
        bytes.push_back(char(std::stoi(compact.substr(i, 2), nullptr, 16)));
    return bytes;
}

bool LooksLikePem(const std::string &text) { return text.find("-----BEGIN") != std::string::npos; }

// Writes the certificates as PEM to an open file; false on any write error.
bool WritePem(std::FILE *file, const std::vector<X509Ptr> &certs)
{
    for (const X509Ptr &cert : certs) {
        if (PEM_write_X509(file, cert.get()) != 1) {
            ERR_clear_error();
            return false;
        }
    }
    return std::fflush(file) == 0;
}

} // namespace

CCertificateStore::CCertificateStore(std::string name, std::string path)
    : m_name(std::move(name)), m_path(std::move(path))
{
}

std::string CCertificateStore::StoreFolder() { return UserConfigFolder() + "/qx-vistrel/certificates"; }

std::unique_ptr<CCertificateStore> CCertificateStore::Open(const std::string &name, StoreOpenMode mode)
{
    if (!IsSafeFolderName(name))
        return nullptr;
    const std::string folder = StoreFolder();
    // The file name is in lower case, so "My" and "MY" open the same store, my.pem.
    const std::string path = folder + "/" + LowerAscii(name) + ".pem";
    // The root store counts as existing even without a file of its own, since it has the system's
    // bundle to show; its file appears with the first Add.
    const bool exists = FileExists(path) || IsRoot(name);
    if (!exists) {
        if (mode == StoreOpenMode::OpenExisting || !CreateFolderTree(folder))
            return nullptr;
        // Append mode creates the empty file without cutting off what another process may have put
        // there since the check above.
        std::FILE *file = OpenPrivateFile(path, "a");
        if (!file)
            return nullptr;
        std::fclose(file);
    }
    return std::unique_ptr<CCertificateStore>(new CCertificateStore(name, path));
}

std::vector<X509Ptr> CCertificateStore::Certificates() const
{
    std::vector<X509Ptr> certs;
    if (IsRoot(m_name))
        certs = ParsePemCertificates(ReadFileBytes(kSystemBundle).value_or(""));
    // A store file that is missing or unreadable simply adds no certificates. Duplicates are kept,
    // also between the bundle and this file.
    std::vector<X509Ptr> added = ParsePemCertificates(ReadFileBytes(m_path).value_or(""));
    std::move(added.begin(), added.end(), std::back_inserter(certs));
    return certs;
}

bool CCertificateStore::Add(X509 *cert)
{
    // The folder is made here too, because Open returns the root store without creating it.
    if (!cert || !CreateFolderTree(StoreFolder()))
        return false;
    // One write of the whole PEM text in append mode, so concurrent writers never interleave.
    const std::string pem = CertificateToPem(cert);
    std::FILE *file = OpenPrivateFile(m_path, "a");
    if (!file || pem.empty()) {
        if (file)
            std::fclose(file);
        return false;
    }
    const bool written = std::fwrite(pem.data(), 1, pem.size(), file) == pem.size();
    // The file is closed even after a short write, and closing flushes the buffer, so its result
    // counts as part of the write.
    return (std::fclose(file) == 0) && written;
}

bool CCertificateStore::ExportPem(const std::string &path) const
{
    // Collected before the target is opened for writing, so that an export onto the store's own
    // file still finds its content.
    const std::vector<X509Ptr> certs = Certificates();
    std::FILE *file = OpenPrivateFile(path, "w");
    if (!file)
        return false;
    const bool written = WritePem(file, certs);
    return (std::fclose(file) == 0) && written;
}

X509Ptr ReadCertificateFile(const std::string &path, CertificateFileForm form)
{
    const std::optional<std::string> bytes = ReadFileBytes(path);
    if (!bytes || bytes->empty())
        return nullptr;
    // Text with a PEM header is settled here: if no certificate can be read from it, the other
    // forms are not tried.
    if (LooksLikePem(*bytes)) {
        std::vector<X509Ptr> certs = ParsePemCertificates(*bytes);
        return certs.empty() ? nullptr : std::move(certs.front());
    }
    if (form == CertificateFileForm::PemOnly)
        return nullptr;
    if (X509Ptr cert = FromDer(*bytes))
        return cert;
    // Hex comes before Base64 because hex digits are Base64 characters too. Text that decodes as
    // hex but holds no certificate still goes on to Base64.
    if (std::optional<std::string> der = DecodeHex(*bytes))
        if (X509Ptr cert = FromDer(*der))
            return cert;
    if (std::optional<std::string> der = DecodeBase64(*bytes))
        return FromDer(*der);
    return nullptr;
}

std::vector<X509Ptr> ParsePemCertificates(const std::string &text)
{
    std::vector<X509Ptr> certs;
    if (text.empty())
        return certs;
    // The BIO reads the text in place without copying it, so `text` has to outlive it.
    BioPtr bio(BIO_new_mem_buf(text.data(), int(text.size())));
    while (bio) {
        // PEM blocks of other kinds, such as keys, are skipped. The first failure ends the loop,
        // and the certificates read before it are kept.
        X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!cert)
            break;
        certs.push_back(std::move(cert));
    }
    // The end of the text reads as a "no start line" error.
    ERR_clear_error();
    return certs;
}

std::string CertificateToPem(X509 *cert)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!cert || !bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        ERR_clear_error();
        return {};
    }
    char *data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    // The data belongs to the BIO, so it is copied out before the BIO is freed on return.
    return std::string(data, std::size_t(length));
}

std::string WithoutWhiteSpace(const std::string &text)
{
    std::string compact;
    std::copy_if(text.begin(), text.end(), std::back_inserter(compact),
                 [](unsigned char c) { return !std::isspace(c); });
    return compact;
}

} // namespace platform::tls
