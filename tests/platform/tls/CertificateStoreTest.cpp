/*
 * Checks how certificate files are read and how named certificate stores keep, list and export
 * their contents, working with real files below the fixture's state root. The tests make
 * self-signed certificates, write them out in several encodings or add them to a store, then read
 * them back. Results are compared as DER bytes, because two parsed objects of one certificate have
 * different addresses. File permissions are checked as well, since a store file belongs to its
 * owner alone.
 */
#include "platform/tls/CertificateStore.h"

#include "testing/support/StateRootFixture.h"
#include "testing/support/TestCertificate.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fstream>
#include <sys/stat.h>

using namespace platform::tls;
using testing_support::CertificateToDer;
using testing_support::MakeSelfSignedCertificate;
using testing_support::ReadFileText;
using testing_support::WriteFileText;

namespace {

std::string Base64Lines(const std::string &der)
{
    // EVP_EncodeBlock writes four characters for each started group of three bytes and then a NUL:
    // 4 bytes in need 8 characters plus 1.
    std::string text(4 * ((der.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()),
                                       reinterpret_cast<const unsigned char *>(der.data()), int(der.size()));
    // The returned length leaves out the NUL, so this cuts it off the text.
    text.resize(std::size_t(length));
    for (std::size_t at = 64; at < text.size(); at += 65)
        text.insert(at, "\r\n");
    return text + "\r\n";
}

// Writes the high half of each byte first, in lower case. Walking the string as unsigned char
// matters: a signed char of 0x80 or more would give a negative index into digits.
std::string Hex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
        if (text.size() % 64 == 0)
            text += '\n';
    }
    return text;
}

// Gives the permission bits alone, without the file type. A failed stat gives -1, which equals no
// real mode, so a missing file fails the comparison.
int FileMode(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// Keeps order and duplicates, so comparing two results also checks the sequence of the
// certificates.
std::vector<std::string> DerOf(const std::vector<X509Ptr> &certs)
{
    std::vector<std::string> ders;
    for (const X509Ptr &cert : certs)
        ders.push_back(CertificateToDer(cert.get()));
    return ders;
}

class CertificateStoreTest : public testing_support::StateRootTest {
protected:
    std::string FileIn(const std::string &name) { return StateRootPath() + "/" + name; }
};

} // namespace

TEST_F(CertificateStoreTest, ReadsEveryFileFormOfOneCertificate)
{
    const X509Ptr cert = MakeSelfSignedCertificate("server.example");
    const std::string der = CertificateToDer(cert.get());
    struct Case {
        const char *name;
        std::string content;
        bool pem;
    };
    // The last field says whether the PemOnly form should accept the file; the default form must
    // read all four to the same DER.
    const Case cases[] = {{"der", der, false},
                          {"pem", CertificateToPem(cert.get()), true},
                          {"base64", Base64Lines(der), false},
                          {"hex", Hex(der), false}};
    for (const Case &c : cases) {
        WriteFileText(FileIn(c.name), c.content);
        const X509Ptr read = ReadCertificateFile(FileIn(c.name));
        ASSERT_TRUE(read) << c.name;
        EXPECT_EQ(CertificateToDer(read.get()), der) << c.name;
        EXPECT_EQ(ReadCertificateFile(FileIn(c.name), CertificateFileForm::PemOnly) != nullptr, c.pem)
            << c.name;
    }
}

TEST_F(CertificateStoreTest, RefusesFilesWithoutACertificate)
{
    // The temporary certificate lives until the end of this statement, long enough for get() to be
    // used inside it.
    const std::string der = CertificateToDer(MakeSelfSignedCertificate("x").get());
    // Each content fails at a different point: half a DER has a length that promises more than
    // follows, a whole DER with a trailer has bytes left over, the PEM has proper markers around
    // three zero bytes, and three hex digits do not make whole bytes.
    const std::pair<const char *, std::string> cases[] = {
        {"empty", ""},
        {"text", "not a certificate at all\n"},
        {"cut-der", der.substr(0, der.size() / 2)},
        {"der-with-trailer", der + "trailing"},
        {"broken-pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"},
        {"odd-hex", "abc"}};
    for (const auto &[name, content] : cases) {
        WriteFileText(FileIn(name), content);
        EXPECT_FALSE(ReadCertificateFile(FileIn(name))) << name;
    }
    EXPECT_FALSE(ReadCertificateFile(FileIn("missing")));
    EXPECT_FALSE(ReadCertificateFile(StateRootPath())) << "a folder";
}

TEST_F(CertificateStoreTest, OpensExistingStoresOnlyUnlessAskedToCreate)
{
    // Has to run before the creating call below, as it shows that the default mode does not make
    // the store.
    EXPECT_FALSE(CCertificateStore::Open("CA"));
    const auto created = CCertificateStore::Open("CA", StoreOpenMode::OpenOrCreate);
    ASSERT_TRUE(created);
    EXPECT_TRUE(created->Certificates().empty());
    EXPECT_EQ(FileMode(created->FilePath()), 0600);
    EXPECT_EQ(FileMode(CCertificateStore::StoreFolder()), 0700);
    const auto again = CCertificateStore::Open("ca");
    ASSERT_TRUE(again) << "store names ignore case";
    EXPECT_EQ(again->FilePath(), created->FilePath());
    // Names that could act as path parts are refused even when creation is asked for, so a store
    // name cannot lead out of the store folder.
    for (const char *name : {"", ".", "..", "../CA", "a/b", "a\\b"})
        EXPECT_FALSE(CCertificateStore::Open(name, StoreOpenMode::OpenOrCreate)) << name;
}

TEST_F(CertificateStoreTest, AddingAlwaysAppendsAndOtherHandlesSeeIt)
{
    const X509Ptr first = MakeSelfSignedCertificate("first");
    const X509Ptr second = MakeSelfSignedCertificate("second");
    auto store = CCertificateStore::Open("TrustedPublisher", StoreOpenMode::OpenOrCreate);
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->Add(first.get()));
    ASSERT_TRUE(store->Add(second.get()));
    // The same certificate goes in a second time on purpose: the expected list has it at both
    // ends.
    ASSERT_TRUE(store->Add(first.get()));
    const auto other = CCertificateStore::Open("TRUSTEDPUBLISHER");
    ASSERT_TRUE(other);
    const std::vector<std::string> expected = {CertificateToDer(first.get()), CertificateToDer(second.get()),
                                               CertificateToDer(first.get())};
    EXPECT_EQ(DerOf(other->Certificates()), expected);
    EXPECT_EQ(FileMode(store->FilePath()), 0600);
    EXPECT_FALSE(store->Add(nullptr));
}

TEST_F(CertificateStoreTest, ExportWritesEveryCertificateAsPem)
{
    auto store = CCertificateStore::Open("QX Vistrel", StoreOpenMode::OpenOrCreate);
    ASSERT_TRUE(store);
    const std::string path = FileIn("export.pem");
    ASSERT_TRUE(store->ExportPem(path));
    EXPECT_EQ(ReadFileText(path), "") << "an empty store exports an empty file";

    const X509Ptr first = MakeSelfSignedCertificate("one");
    const X509Ptr second = MakeSelfSignedCertificate("two");
    store->Add(first.get());
    store->Add(second.get());
    // The target exists from here on, so the mode check below covers a file that was there before
    // the export.
    WriteFileText(path, "old content that must go");
    ASSERT_TRUE(store->ExportPem(path));
    EXPECT_EQ(FileMode(path), 0600);
    EXPECT_EQ(DerOf(ParsePemCertificates(ReadFileText(path))), DerOf(store->Certificates()));
    // The results of both Add calls are not checked above; this count keeps two empty lists from
    // passing as equal.
    EXPECT_EQ(DerOf(ParsePemCertificates(ReadFileText(path))).size(), 2u);
    // An export does not create missing folders.
    EXPECT_FALSE(store->ExportPem(StateRootPath() + "/no/such/folder/x.pem"));
}

TEST_F(CertificateStoreTest, RootHoldsTheSystemBundleFollowedByTheUsersAdditions)
{
    // The bundle differs between machines, so the expectations are built from what it holds now
    // and not from fixed counts.
    const std::vector<X509Ptr> bundle = ParsePemCertificates(ReadFileText(CCertificateStore::kSystemBundle));
    auto root = CCertificateStore::Open("ROOT");
    ASSERT_TRUE(root) << "ROOT always exists";
    EXPECT_EQ(DerOf(root->Certificates()), DerOf(bundle));

    const X509Ptr own = MakeSelfSignedCertificate("Test Root CA");
    ASSERT_TRUE(root->Add(own.get()));
    const std::vector<std::string> all = DerOf(CCertificateStore::Open("Root")->Certificates());
    // Stops the test on a wrong size. The expected size is at least 1, so back() below has an
    // element to return.
    ASSERT_EQ(all.size(), bundle.size() + 1);
    EXPECT_EQ(all.back(), CertificateToDer(own.get()));
    // The store's own file holds just the addition; Certificates() puts the bundle in front of it
    // when listing.
    EXPECT_EQ(ReadFileText(root->FilePath()), CertificateToPem(own.get())) << "the bundle is never copied";
}
