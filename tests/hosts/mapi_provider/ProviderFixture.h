#pragma once
// The stand-in MAPI library's tests: a fresh state root with the user's contacts written by the
// Outlook directory's helpers, the library loaded as a loader loads it, and its switches, record
// and accounting. Each test unloads the library again, so the next starts from a new copy.

#include "mapi_loader/MapiRowSet.h"
#include "testing/mapi_loader/OutlookStandIns.h"
#include "testing/mapi_provider/MapiWalk.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace mapi_provider_tests {

using namespace testing_mapi;
using Lines = std::vector<std::string>;
using platform::outlook::SStoredContact;
using testing_outlook::Contact;
using testing_outlook::WriteContacts;

class ProviderTest : public testing_support::StateRootTest {
protected:
    void TearDown() override
    {
        m_libraries.clear();
        EXPECT_FALSE(IsLibraryLoaded(ProviderPath())) << "the library stays loaded after it was freed";
    }

    // Loads the library (the first one loaded is the one the helpers below use).
    CProviderLibrary &Load(const std::string &path = ProviderPath())
    {
        m_libraries.push_back(std::make_unique<CProviderLibrary>(path));
        EXPECT_TRUE(m_libraries.back()->Usable()) << path;
        EXPECT_TRUE(IsLibraryLoaded(path));
        return *m_libraries.back();
    }
    CProviderLibrary &Library() { return m_libraries.empty() ? Load() : *m_libraries.front(); }

    Lines Walk() { return CMapiWalk(Library()).Run(); }
    mapi_provider::SMapiAccounting Accounting() { return Library().Accounting(); }
    static void Switch(const Lines &lines) { ProviderFiles().SetSwitches(lines); }
    static Lines Records() { return ProviderFiles().Records(); }

    // Two profiles share the store 00AA, whose contacts are Ann (with an extension) and Eve (no
    // business number). The store 00BB has no Inbox, and a contact folder inside a mail folder with
    // Gus and the distribution list Team (whose numbers a list does not have).
    static void WriteTwoProfiles()
    {
        WriteLayout({
            "# a comment",
            "profile\tOutlook\tdefault",
            "store\tMailbox - Ann\t00AA",
            "store\tArchive\t00BB\tno-inbox",
            "profile\tTravel",
            "store\tMailbox - Ann\t00AA",
            "folder\t00AA\tContacts\tIPF.Contact\t0A03",
            "folder\t00BB\tMail\tIPF.Note\t0B01",
            "folder\t00BB\tMail/Clients\tIPF.Contact.MOC\t0B02",
            "folder\t00BB\tMail/Clients/Old\t-\t0B03",
        });
        SStoredContact team = AsList(InFolder(Contact("Team", "11", {"5550011", "5550012"}, true, "00BB"), "Mail/Clients"));
        team.values[platform::outlook::keGivenName] = "Team";
        WriteContacts({WithExtension(Contact("Ann Archer", "01", {"", "5550001"}), "12"),
                       InFolder(Contact("Gus Grey", "12", {"", "5550013"}, false, "00BB"), "Mail/Clients"), team,
                       Contact("Eve East", "02", {"5550002"})});
    }

    // The contact with its extension, or as a distribution list.
    static SStoredContact WithExtension(SStoredContact contact, const std::string &extension)
    {
        contact.values[platform::outlook::keExtension] = extension;
        return contact;
    }
    static SStoredContact InFolder(SStoredContact contact, const std::string &folder)
    {
        contact.folder = folder;
        return contact;
    }
    static SStoredContact AsList(SStoredContact contact)
    {
        contact.kind = platform::outlook::EContactKind::DistributionList;
        return contact;
    }

private:
    std::vector<std::unique_ptr<CProviderLibrary>> m_libraries;
};

} // namespace mapi_provider_tests
