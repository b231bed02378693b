/*
 * Checks that the store of accepted certificates keeps its entries across restarts in a private
 * XML file for each user. The tests save through one store object and read back through a fresh
 * one, so what they compare comes from the file and not from memory. Every test gets its files
 * below the state root that the base fixture provides.
 */
#include "connection/CertificateExceptionStore.h"
#include "core/Folders.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using testing_support::ReadFileText;
using testing_support::WriteFileText;

namespace {

class CertificateExceptionStoreTest : public testing_support::StateRootTest {
protected:
    std::string Path() const { return GetProfileConfFilePath("CertificateExceptions.conf", "alice"); }

    // A store freshly loaded from the file, as after a restart.
    std::vector<SAcceptedCertificate> Reloaded() const
    {
        CCertificateExceptionStore store;
        EXPECT_TRUE(store.Load(Path()));
        return store.Entries();
    }

    // The subject holds an ampersand and angle brackets on purpose: written without escaping, they
    // would break the XML.
    const SAcceptedCertificate m_entry{"tel.example.com", "Smith & Sons <Telephony>", "-----BEGINCERTIFICATE-----AbC="};
};

TEST_F(CertificateExceptionStoreTest, MissingFileIsCreatedEmptyAndPrivate)
{
    CCertificateExceptionStore store;
    ASSERT_TRUE(store.Load(Path()));
    EXPECT_TRUE(store.Entries().empty());
    struct stat info {};
    ASSERT_EQ(::stat(Path().c_str(), &info), 0);
    // The mask leaves only the permission bits; 0600 lets the owner read and write and nobody
    // else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFileText(Path()), "");
}

TEST_F(CertificateExceptionStoreTest, MarkupCharactersRoundTripAcrossARestart)
{
    CCertificateExceptionStore store;
    store.Load(Path());
    // Save returns the complete text it wrote, which lets the test compare it with the file.
    const std::string written = store.Save(m_entry);
    EXPECT_EQ(written, "<AcceptedCertificates><Certificate><IPAddress>tel.example.com</IPAddress>"
                       "<Subject>Smith &amp; Sons &lt;Telephony&gt;</Subject>"
                       "<PEM>-----BEGINCERTIFICATE-----AbC=</PEM></Certificate></AcceptedCertificates>");
    EXPECT_EQ(ReadFileText(Path()), written);
    EXPECT_EQ(Reloaded(), std::vector<SAcceptedCertificate>{m_entry});

    // A second entry keeps the first one readable.
    SAcceptedCertificate other = m_entry;
    other.m_ipAddress = "10.0.0.7";
    CCertificateExceptionStore again;
    again.Load(Path());
    ASSERT_TRUE(again.Find(m_entry));
    again.Save(other);
    // The order counts in this comparison: entries come back in the order they were added.
    EXPECT_EQ(Reloaded(), (std::vector<SAcceptedCertificate>{m_entry, other}));
}

TEST_F(CertificateExceptionStoreTest, AnEntryIsFoundOnlyWithAllThreeFieldsAndAddedOnce)
{
    CCertificateExceptionStore store;
    store.Load(Path());
    store.Save(m_entry);
    store.Save(m_entry);
    EXPECT_EQ(Reloaded().size(), 1u);

    CCertificateExceptionStore lookup;
    lookup.Load(Path());
    EXPECT_TRUE(lookup.Find(m_entry));
    // Pointers to members let one loop alter each field in turn while the other two still match,
    // for example the address to "tel.example.comx".
    for (auto change : {&SAcceptedCertificate::m_ipAddress, &SAcceptedCertificate::m_subject,
                        &SAcceptedCertificate::m_pem}) {
        SAcceptedCertificate changed = m_entry;
        changed.*change += "x";
        EXPECT_FALSE(lookup.Find(changed));
    }
}

TEST_F(CertificateExceptionStoreTest, AnEntryWithoutAddressStaysInMemoryOnly)
{
    CCertificateExceptionStore store;
    store.Load(Path());
    SAcceptedCertificate anonymous = m_entry;
    anonymous.m_ipAddress.clear();
    // The returned text has no Certificate element, yet Find still succeeds on this object. Such
    // an acceptance lasts as long as the store does.
    EXPECT_EQ(store.Save(anonymous), "<AcceptedCertificates></AcceptedCertificates>");
    EXPECT_TRUE(store.Find(anonymous));
    EXPECT_TRUE(Reloaded().empty());
}

TEST_F(CertificateExceptionStoreTest, FileThatIsNotXmlLoadsEmptyAndIsReplacedOnSave)
{
    // Loading once creates the file, so the broken text below replaces the content of an existing
    // one.
    CCertificateExceptionStore().Load(Path());
    // Broken in two ways: a bare ampersand and elements that are never closed.
    WriteFileText(Path(), "<AcceptedCertificates><Certificate><IPAddress>a & b</IPAddress>");
    CCertificateExceptionStore store;
    EXPECT_TRUE(store.Load(Path()));
    EXPECT_TRUE(store.Entries().empty());
    store.Save(m_entry);
    EXPECT_EQ(Reloaded(), std::vector<SAcceptedCertificate>{m_entry});
}

TEST_F(CertificateExceptionStoreTest, UnknownChildrenAreIgnoredAndMissingOnesLeftEmpty)
{
    const auto entries = CCertificateExceptionStore::ParseEntries(
        "<AcceptedCertificates><Certificate><Note>x</Note><Subject>S</Subject></Certificate>"
        "<Certificate><IPAddress>h</IPAddress><PEM>P</PEM></Certificate></AcceptedCertificates>");
    // Fields are in the order address, subject, PEM. An incomplete element still gives an entry
    // and does not borrow values from its neighbour.
    EXPECT_EQ(entries, (std::vector<SAcceptedCertificate>{{"", "S", ""}, {"h", "", "P"}}));
}

TEST_F(CertificateExceptionStoreTest, EmptyPathLeadsToThePerUserFolder)
{
    CCertificateExceptionStore store;
    ASSERT_TRUE(store.Load(""));
    EXPECT_EQ(store.Path(), CCertificateExceptionStore::DefaultPath());
    // Finding the root at position 0 means that the path starts with it.
    EXPECT_EQ(store.Path().rfind(StateRootPath(), 0), 0u);
}

} // namespace
