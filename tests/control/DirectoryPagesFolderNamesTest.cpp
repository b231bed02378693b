// Pages rendered where users keep the installation and their state: folders whose names hold a
// space, a letter outside ASCII, or the characters that an address escapes. Every kind's page is
// rendered with the shipped templates (which include the layout they share), and a template
// that is missing or cannot be compiled still leaves its error page.

#include "control/DirectoryPages.h"

#include "core/Folders.h"
#include "platform/win/TextConversion.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using testing_support::ReadFileText;

namespace {

constexpr const char *kUser = "alice@example.com";
constexpr const char *kName = "Zoë Brandt";

// What the folders' names hold, each in the installation folder's and the state root's name.
const char *const kFolderNames[] = {"with space", "install\xC3\xA9", "a#b%20c?d[e]%",
                                    "caf\xC3\xA9 #1 [%41]?x"};

std::string Entry() { return std::string("<Entry>\n<FullName>") + kName + "</FullName>\n</Entry>\n"; }

// The result document of each directory kind that has a page (the Outlook and LDAP contacts
// reach the clients in the search results).
struct SKind {
    int kind;
    const char *page;
    std::string document;
};
const SKind kKinds[] = {
    {0, "GroupDirectory.html", "<QXGroupDirectory>\n" + Entry() + "</QXGroupDirectory>"},
    {1, "PersonalDirectory.html", "<QXPersonalDirectory>\n" + Entry() + "</QXPersonalDirectory>"},
    {2, "SpeedDials.html",
     std::string("<QXSpeedDial>\n<SpeedDial8>\n<Entry>\n<Description>") + kName +
         "</Description><SpeedDial8>2</SpeedDial8>\n</Entry>\n</SpeedDial8>\n</QXSpeedDial>"},
    {4, "CallHistory.html",
     std::string("<QXCallHistory>\n<Entry>\n<CallType>MissedCalls</CallType><FullName>") + kName +
         "</FullName>\n</Entry>\n</QXCallHistory>"},
    {5, "SearchResults.html", "<SearchResults>\n" + Entry() + "</SearchResults>"},
};

// The installation under a state root of its own, both named with `name`, as the installer
// leaves it, and the user's profile folder as the clients make it.
class CUnusualFolders {
public:
    explicit CUnusualFolders(const std::string &name) : m_root(name + " ")
    {
        SetBaseDirectory(m_root.Path() + "/opt/" + name);
        for (const auto &file :
             std::filesystem::directory_iterator(std::string(QX_SOURCE_DIR) + "/server_process/conf"))
            std::filesystem::copy_file(file.path(), GetConfFilePath(file.path().filename().string()));
        CreateProfileFolder(kUser);
    }

private:
    testing_support::ScopedStateRoot m_root;
};

// Renders the document through the wide, the pieces' or the narrow road: the page's path.
std::string Render(int road, int kind, const std::string &xml)
{
    const std::string_view whole = xml;
    switch (road) {
    case 0:
        return CDirectoryPages::Render(kind, kUser, 0, Utf8ToUtf16(xml));
    case 1:
        return CDirectoryPages::Render(kind, kUser, 0, std::span(&whole, 1));
    default:
        return CDirectoryPages::Render(kind, kUser, 0, xml); // a page in windows-1252
    }
}

} // namespace

TEST(DirectoryPagesFolderNamesTest, EveryKindsPageRendersFromFoldersWhoseNamesAnAddressMustEscape)
{
    for (const char *name : kFolderNames) {
        CUnusualFolders folders(name);
        for (const SKind &k : kKinds) {
            for (int road = 0; road < 3; ++road) {
                SCOPED_TRACE(std::string(name) + ", " + k.page + ", road " + std::to_string(road));
                const std::string path = Render(road, k.kind, k.document);
                ASSERT_EQ(path, GetProfileConfFilePath(k.page, kUser));
                const std::string text = ReadFileText(path);
                const std::string shown =
                    road == 2 ? Utf8ToCodePage(kName, "windows-1252").value_or("") : std::string(kName);
                EXPECT_NE(text.find(shown), std::string::npos) << text;
                EXPECT_EQ(text.find("could not"), std::string::npos) << text;
            }
        }
    }
}

TEST(DirectoryPagesFolderNamesTest, ATemplateThatFailsInSuchAFolderLeavesItsErrorPage)
{
    struct Case {
        const char *what;
        void (*spoil)();
        const char *message;
    };
    const Case cases[] = {
        {"missing", [] { std::filesystem::remove(GetConfFilePath("GroupDirectory.xsl")); },
         "The XSL file could not be found."},
        {"including a file that is missing",
         [] { std::filesystem::remove(GetConfFilePath("DirectoryPage.xsl")); },
         "The HTML file could not be generated due to an XSL transformation error."},
    };
    for (const char *name : kFolderNames) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(name) + ", " + c.what);
            CUnusualFolders folders(name);
            c.spoil();
            const std::string path = Render(0, 0, kKinds[0].document);
            ASSERT_EQ(path, GetProfileConfFilePath("GroupDirectory.html", kUser));
            EXPECT_EQ(ReadFileText(path).rfind(c.message, 0), 0u) << ReadFileText(path);
        }
    }
}
