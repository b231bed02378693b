// Lines of the contact store or of the layout that the stand-in MAPI library cannot read: each
// fails MAPIInitialize, the record names the file and the line, and nothing is served. So does a
// file that is no regular file (reading it could block or never end) and a value beyond the
// library's bound.

#include "tests/hosts/mapi_provider/ProviderFixture.h"

#include "platform/outlook/OutlookContactStore.h"

#include "hosts/mapi_provider/MapiLayoutBuilder.h"

#include <cstdio>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

namespace mapi_provider_tests {
namespace {

using ProviderFilesTest = ProviderTest;

// A contact line of the store: mark, ten values, then the optional folder and kind.
std::string ContactLine(const std::string &name, const std::string &entryId, const std::string &storeId,
                        const std::string &tail = "")
{
    // Eight tabs follow the name, so seven values stay empty and the entry id and store id are the
    // ninth and tenth. The tail brings its own leading tabs: "\t\tgroup" leaves the folder empty
    // and gives the kind. No newline is added, so a caller that puts another line after this one
    // must add it.
    return "D\t" + name + "\t\t\t\t\t\t\t\t" + entryId + "\t" + storeId + tail;
}

TEST_F(ProviderFilesTest, ALineThatCannotBeReadFailsMAPIInitializeAndTheRecordNamesTheFileAndTheLine)
{
    const std::string layout = "profile\tOutlook\nstore\tMailbox\t00AA\nfolder\t00AA\tContacts\tIPF.Contact\t0A03\n";
    const std::string contacts = ContactLine("Ann", "01", "00AA") + "\n";
    struct SCase {
        std::string layout; // "": no layout file
        std::string contacts;
        // Both files can be at fault, and this chooses whose path the record must carry. A contact
        // may be refused only because of what the layout lists, and then the record still names
        // the contact store.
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
        // All cases share one state root, so the layout of the case before must go, or a case
        // without a layout would be read against it. A missing file is no error here.
        std::remove(platform::outlook::MapiLayoutPath().c_str());
        if (!each.layout.empty())
            WriteLayout({each.layout});
        WriteContacts({});
        // Raw text replaces what the helper wrote, because the helper takes contacts and these
        // cases need lines it is not given.
        testing_support::WriteFileText(platform::outlook::ContactStorePath(), each.contacts);
        // The first pass loads the library and later passes get the same copy, so each case also
        // shows that a failed MAPIInitialize does not spoil the next one.
        CProviderLibrary &library = Library();
        EXPECT_EQ(library.Initialize(nullptr), MAPI_E_CALL_FAILED);
        const std::string file =
            each.inLayout ? platform::outlook::MapiLayoutPath() : platform::outlook::ContactStorePath();
        // Calling back() on an empty list is undefined, so the test ends here if nothing was
        // recorded. Only the last record is compared, which leaves those of earlier cases out of
        // it.
        ASSERT_FALSE(Records().empty());
        EXPECT_EQ(Records().back(), "MAPIInitialize failed: " + file + " " + each.where);
        // Nothing is half made: the library serves nothing.
        CComPtr<IProfAdmin> admin;
        EXPECT_EQ(library.AdminProfiles(0, &admin), MAPI_E_NOT_INITIALIZED);
        // A failed MAPIInitialize must not count as a use, which is why no MAPIUninitialize
        // follows it here.
        EXPECT_EQ(Accounting().initialized, 0);
    }
}

TEST_F(ProviderFilesTest, AFileThatIsNoRegularFileOrAnOverlongValueFailsMAPIInitializeUnread)
{
    using mapi_provider::CMapiLayoutBuilder;
    const std::string contacts = platform::outlook::ContactStorePath();
    const std::string layout = platform::outlook::MapiLayoutPath();
    const std::string bound = std::to_string(CMapiLayoutBuilder::kMaxValueBytes);
    struct SCase {
        const char *name;
        // The table only stores these functions. Each runs inside the loop, after the files of the
        // case before have been cleared away.
        std::function<void()> make; // writes the files of the case
        std::string record;         // "": MAPIInitialize succeeds
    };
    // Opening a pipe for reading normally blocks until a writer comes, so a library that opened it
    // without looking would hang the test. The assertion leaves only this lambda, not the test.
    const auto fifo = [](const std::string &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
    // Reading /dev/zero never reaches an end, so reading up to the end of the file would not
    // return.
    const auto zeros = [](const std::string &path) { std::filesystem::create_symlink("/dev/zero", path); };
    // Only the name grows, and the whole line is always longer than the name. The case at the
    // bound therefore also shows that the limit applies to one value, not to the line.
    const auto longName = [&](std::size_t bytes) {
        testing_support::WriteFileText(contacts, ContactLine(std::string(bytes, 'n'), "01", "00AA") + "\n");
    };
    // The bound itself is allowed and one byte more is refused. The record gives a line number
    // only for the overlong value, since a file of the wrong type has no line to blame.
    const SCase cases[] = {
        {"a value of the bound", [&] { longName(CMapiLayoutBuilder::kMaxValueBytes); }, ""},
        {"a value beyond the bound", [&] { longName(CMapiLayoutBuilder::kMaxValueBytes + 1); },
         contacts + " line 1: a value longer than " + bound + " bytes"},
        {"a contact store that is a folder", [&] { std::filesystem::create_directory(contacts); },
         contacts + " is not a regular file"},
        {"a contact store that is a pipe with no writer", [&] { fifo(contacts); }, contacts + " is not a regular file"},
        {"a contact store that is a link to an endless device", [&] { zeros(contacts); },
         contacts + " is not a regular file"},
        {"a layout that is a pipe",
         [&] {
             // A valid contact store is written first, so the layout is the only thing that can
             // fail.
             longName(1);
             fifo(layout);
         },
         layout + " is not a regular file"},
    };
    for (const SCase &each : cases) {
        SCOPED_TRACE(each.name);
        WriteContacts({});
        // The case before may have left a folder, a pipe or a link under this name. Making a pipe
        // or a link fails if the name exists, and writing text into a leftover pipe could block.
        // For a link, remove_all deletes the link and not the device behind it.
        std::filesystem::remove_all(contacts);
        std::filesystem::remove(layout);
        each.make();
        CProviderLibrary &library = Library();
        if (each.record.empty()) {
            ASSERT_EQ(library.Initialize(nullptr), S_OK);
            // The successful case must give its use back, or the count of zero expected in the
            // later cases would not hold.
            library.Uninitialize();
            continue;
        }
        EXPECT_EQ(library.Initialize(nullptr), MAPI_E_CALL_FAILED);
        ASSERT_FALSE(Records().empty());
        EXPECT_EQ(Records().back(), "MAPIInitialize failed: " + each.record);
        EXPECT_EQ(Accounting().initialized, 0);
    }
}

} // namespace
} // namespace mapi_provider_tests
