/*
 * Takes certificates from files into a named store and out again as PEM, checking contents and log
 * text on the way. The tests put files into the program's folder, import them by bare name through
 * CUtils, then open the store or read the exported file. Certificates are compared by their DER
 * bytes, which makes the three input encodings comparable. Logging runs from SetUp, and a test
 * ends it with StopLog to get the text it searches.
 */
#include "SettingsFixture.h"

#include "core/Utils.h"
#include "platform/tls/CertificateStore.h"
#include "testing/support/TestCertificate.h"

#include <openssl/evp.h>

using namespace settings_test;
using platform::tls::CCertificateStore;
using testing_support::CertificateToDer;

namespace {

std::string Base64(const std::string &der)
{
    // EVP_EncodeBlock writes four characters for every three bytes begun, plus a terminating zero,
    // and returns the length without that zero. For 10 bytes the buffer is 4 * 4 + 1 = 17 long and
    // the resize cuts it to 16.
    std::string text(4 * ((der.size() + 2) / 3) + 1, '\0');
    text.resize(
        std::size_t(EVP_EncodeBlock(reinterpret_cast<unsigned char *>(text.data()),
                                    reinterpret_cast<const unsigned char *>(der.data()), int(der.size()))));
    return text + "\n";
}

class CertificateImportTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        StartLog();
    }
    void TearDown() override
    {
        CloseLogFile();
        SettingsTest::TearDown();
    }
    // A store that does not exist gives an empty list, the same as a store without certificates.
    static std::vector<std::string> DerOfStore(const std::string &name)
    {
        std::vector<std::string> ders;
        if (const auto store = CCertificateStore::Open(name))
            for (const platform::tls::X509Ptr &cert : store->Certificates())
                ders.push_back(CertificateToDer(cert.get()));
        return ders;
    }
};

} // namespace

TEST_F(CertificateImportTest, EveryFileFormImportsAndTheExportHoldsEveryCertificate)
{
    const auto cert = testing_support::MakeSelfSignedCertificate("pbx.example");
    const std::string der = CertificateToDer(cert.get());
    testing_support::WriteFileText(GetBinFilePath("server.der"), der);
    testing_support::WriteFileText(GetBinFilePath("server.pem"), platform::tls::CertificateToPem(cert.get()));
    testing_support::WriteFileText(GetBinFilePath("server.b64"), Base64(der));

    ASSERT_FALSE(CCertificateStore::Open("QX Test"));
    for (const char *file : {"server.der", "server.pem", "server.b64"})
        EXPECT_TRUE(CUtils::ImportCertificate(file, "QX Test")) << file;
    EXPECT_TRUE(CUtils::ImportCertificate("server.der", "QX Test")) << "a duplicate is added again";
    // Three encodings and the repeated server.der make four entries, all with the same bytes, so
    // an import neither merges nor rejects duplicates.
    EXPECT_EQ(DerOfStore("QX Test"), std::vector<std::string>(4, der));

    // The test never creates a ZRSCert.pfx: the certificates come from the store, and the PEM file
    // lands in the store folder.
    ASSERT_TRUE(CUtils::ExportCertificateToPEM("ZRSCert.pfx", "ZRSCert.pem", "QX Test"));
    const std::string pemPath = CCertificateStore::StoreFolder() + "/ZRSCert.pem";
    std::vector<std::string> exported;
    for (const auto &read : platform::tls::ParsePemCertificates(testing_support::ReadFileText(pemPath)))
        exported.push_back(CertificateToDer(read.get()));
    EXPECT_EQ(exported, std::vector<std::string>(4, der));
    const std::string log = StopLog();
    // The double l belongs to the logged text. Changing it here alone would break this match, and
    // in the test below, which expects the text to be absent, it would make the check pass for
    // nothing.
    EXPECT_NE(log.find("import successfull"), std::string::npos);
    EXPECT_NE(log.find("CertAddCertificateContextToStore add certificate in windows store"),
              std::string::npos);
    EXPECT_NE(log.find("HCERTSTORE created"), std::string::npos);
    EXPECT_NE(log.find("pem created successfully"), std::string::npos);
}

TEST_F(CertificateImportTest, AMissingOrUnreadableFileIsNotImported)
{
    testing_support::WriteFileText(GetBinFilePath("garbage.cer"), "this is no certificate");
    for (const char *file : {"missing.cer", "garbage.cer"})
        EXPECT_FALSE(CUtils::ImportCertificate(file, "TrustedPublisher")) << file;
    const std::string log = StopLog();
    EXPECT_NE(log.find("CryptQueryObject failed."), std::string::npos);
    EXPECT_NE(log.find("End Method"), std::string::npos);
    EXPECT_EQ(log.find("import successfull"), std::string::npos);
    EXPECT_FALSE(CCertificateStore::Open("TrustedPublisher")) << "no store made for nothing";
}

TEST_F(CertificateImportTest, ExportingAStoreThatDoesNotExistFails)
{
    EXPECT_FALSE(CUtils::ExportCertificateToPEM("x.pfx", "x.pem", "No Such Store"));
    const std::string log = StopLog();
    EXPECT_NE(log.find("Either one of NULL hCertStore or hFile"), std::string::npos);
    EXPECT_EQ(log.find("pem created successfully"), std::string::npos);
    EXPECT_TRUE(testing_support::ReadFileText(CCertificateStore::StoreFolder() + "/x.pem").empty());
}
