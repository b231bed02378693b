// Lines of the contact store or of the layout that the stand-in MAPI library cannot read: each
// fails MAPIInitialize, the record names the file and the line, and nothing is served.

#include "tests/hosts/mapi_provider/ProviderFixture.h"

#include "platform/outlook/OutlookContactStore.h"

#include <cstdio>

namespace mapi_provider_tests {
namespace {

using ProviderFilesTest = ProviderTest;

// A contact line of the store: mark, ten values, then the optional folder and kind.
std::string ContactLine(const std::string &name, const std::string &entryId, const std::string &storeId,
                        const std::string &tail = "")
{
    return "D\t" + name + "\t\t\t\t\t\t\t\t" + entryId + "\t" + storeId + tail;
}

TEST_F(ProviderFilesTest, ALineThatCannotBeReadFailsMAPIInitializeAndTheRecordNamesTheFileAndTheLine)
{
    const std::string layout = "profile\tOutlook\nstore\tMailbox\t00AA\nfolder\t00AA\tContacts\tIPF.Contact\t0A03\n";
    const std::string contacts = ContactLine("Ann", "01", "00AA") + "\n";
    struct SCase {
        std::string layout; // "": no layout file
        std::string contacts;
        bool inLayout; // the line is one of the layout, not of the contacts
        std::string where;
    };
    const SCase cases[] = {
        {"profile\n", contacts, true, "line 1: a profile without a name"},
        {"profile\tA\tcolour=blue\n", contacts, true, "line 1: unknown option \"colour=blue\""},
        {"profile\tA\nprofile\tA\n", contacts, true, "line 2: profile \"A\" listed twice"},
        {"# first\nstore\tMailbox\t00AA\n", contacts, true, "line 2: a store before any profile"},
        {"profile\tA\nstore\tMailbox\t00aa\n", contacts, true,
         "line 2: bad store id \"00aa\" (upper-case hexadecimal of even length)"},
        {"profile\tA\nstore\tMailbox\t0AA\n", contacts, true,
         "line 2: bad store id \"0AA\" (upper-case hexadecimal of even length)"},
        {"profile\tA\nstore\tMailbox\t00AA\tno-outbox\n", contacts, true, "line 2: unknown option \"no-outbox\""},
        {"profile\tA\nstore\tMailbox\t00AA\nprofile\tB\nstore\tArchive\t00AA\n", contacts, true,
         "line 4: store 00AA differs from where it was first listed"},
        {layout + "folder\t00AA\tMail/Clients\tIPF.Contact\t0B02\n", contacts, true,
         "line 4: folder \"Mail/Clients\" without its parent \"Mail\""},
        {layout + "folder\t00AA\tMail\tIPF.Note\t0A03\n", contacts, true,
         "line 4: entry id 0A03 already used in store 00AA"},
        {layout + "folder\t00AA\tContacts\tIPF.Contact\t0A04\n", contacts, true,
         "line 4: folder \"Contacts\" listed twice in store 00AA"},
        {layout + "folder\t00BB\tMail\tIPF.Note\t0B01\n", contacts, true, "line 4: store 00BB is listed in no profile above"},
        {layout + "folder\t00AA\tMail\tIPF.Note\n", contacts, true,
         "line 4: a folder needs its store id, path, class and entry id"},
        {layout + "folder\t00AA\tMail/\tIPF.Note\t0A05\n", contacts, true, "line 4: bad folder path \"Mail/\""},
        {"shelf\tA\n", contacts, true, "line 1: unknown line \"shelf\""},
        {"", "# note\n" + contacts + ContactLine("Bob", "02", "00AA", "\t\tgroup"), false,
         "line 3: unknown kind \"group\""},
        {"", ContactLine("Ann", "1", "00AA"), false,
         "line 1: bad entry id \"1\" (upper-case hexadecimal of even length)"},
        {"", ContactLine("Ann", "01", ""), false, "line 1: bad store id \"\" (upper-case hexadecimal of even length)"},
        {"", ContactLine("Ann", "01", "00AA", "\tClients"), false, "line 1: no folder \"Clients\" in store 00AA"},
        {layout, contacts + ContactLine("Bob", "02", "00BB"), false, "line 2: store 00BB is in no profile"},
        {"profile\tA\nstore\tMailbox\t00AA\n", contacts, false, "line 1: no folder \"Contacts\" in store 00AA"},
    };
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.where);
        std::remove(platform::outlook::MapiLayoutPath().c_str());
        if (!each.layout.empty())
            WriteLayout({each.layout});
        WriteContacts({});
        testing_support::WriteFileText(platform::outlook::ContactStorePath(), each.contacts);
        CProviderLibrary &library = Library();
        EXPECT_EQ(library.Initialize(nullptr), MAPI_E_CALL_FAILED);
        const std::string file =
            each.inLayout ? platform::outlook::MapiLayoutPath() : platform::outlook::ContactStorePath();
        ASSERT_FALSE(Records().empty());
        EXPECT_EQ(Records().back(), "MAPIInitialize failed: " + file + " " + each.where);
        // Nothing is half made: the library serves nothing.
        CComPtr<IProfAdmin> admin;
        EXPECT_EQ(library.AdminProfiles(0, &admin), MAPI_E_NOT_INITIALIZED);
        EXPECT_EQ(Accounting().initialized, 0);
    }
}

} // namespace
} // namespace mapi_provider_tests
