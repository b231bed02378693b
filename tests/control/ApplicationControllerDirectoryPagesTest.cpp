// Directory results become pages: each directory kind is rendered with the installed template
// of its name into the user's profile folder (made when missing, as on a user's first log-in) and
// announced to the clients once, with the cookie of the client that asked, in a file of that
// client's own, in the encoding the user's language asks for; the Outlook contacts, unknown
// kinds, a user without a profile name and a detached automation object give no page.

#include "tests/control/ApplicationControllerFixture.h"

#include "control/DirectoryPages.h"
#include "core/ResourceLoader.h"
#include "platform/win/TextConversion.h"

#include <libxml/HTMLparser.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

using namespace control_tests;
using testing_support::Eventually;
using testing_support::ReadFileText;

namespace {

constexpr const char *kUser = "alice@example.com";

std::string Entry(const std::string &name)
{
    return "<Entry>\n<DefaultPhone>5551234</DefaultPhone><FullName>" + name + "</FullName>\n</Entry>\n";
}

// A result document of each directory kind that has a page, holding one name.
struct SKind {
    int kind;
    const char *page;
    std::string (*document)(const std::string &name);
};
const SKind kKinds[] = {
    {0, "GroupDirectory.html",
     [](const std::string &n) { return "<QXGroupDirectory>\n" + Entry(n) + "</QXGroupDirectory>"; }},
    {1, "PersonalDirectory.html",
     [](const std::string &n) { return "<QXPersonalDirectory>\n" + Entry(n) + "</QXPersonalDirectory>"; }},
    {2, "SpeedDials.html",
     [](const std::string &n) {
         return "<QXSpeedDial>\n<SpeedDial8>\n<Entry>\n<Description>" + n +
                "</Description><SpeedDial8>2</SpeedDial8>\n</Entry>\n</SpeedDial8>\n</QXSpeedDial>";
     }},
    {4, "CallHistory.html",
     [](const std::string &n) {
         return "<QXCallHistory>\n<Entry>\n<CallType>MissedCalls</CallType><DefaultPhone>5559876</"
                "DefaultPhone>"
                "<FullName>" +
                n + "</FullName>\n</Entry>\n</QXCallHistory>";
     }},
    {5, "SearchResults.html",
     [](const std::string &n) { return "<SearchResults>\n" + Entry(n) + "</SearchResults>"; }},
};

// The text of a page as a reader that goes by the page's declared charset shows it: its bytes
// decoded by that charset (a UTF-8 page's byte-order mark left out), character references
// resolved, markup left out. None when the bytes are not valid in the charset declared.
std::optional<std::string> TextByDeclaredCharset(const std::string &page)
{
    std::smatch declared;
    if (!std::regex_search(page, declared, std::regex("charset=([A-Za-z0-9_-]+)")))
        return std::nullopt;
    const std::string charset = declared[1];
    const bool utf8 = charset == "utf-8" || charset == "UTF-8";
    const std::string bytes = utf8 && page.starts_with("\xEF\xBB\xBF") ? page.substr(3) : page;
    const std::optional<std::string> decoded = CodePageToUtf8(bytes, charset, EUnmappable::Fail);
    if (!decoded)
        return std::nullopt;
    htmlDocPtr doc = htmlReadMemory(decoded->data(), static_cast<int>(decoded->size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    if (doc == nullptr)
        return std::nullopt;
    xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(doc));
    std::string text = content != nullptr ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    xmlFreeDoc(doc);
    return text;
}

// The interface languages a page adapts to: the language code, its right-to-left switch, and the
// texts of a language file ("" for none).
struct SLanguage {
    const char *code;
    int rtl;
    const char *file;
};
const SLanguage kLanguages[] = {
    {"zh_CN", 0, ""},
    {"fr_FR", 0, "10078=Indisponible\n10133=Priv\xC3\xA9\n"},
    {"custom", 1, ""},
    {"en_US", 0, ""},
};

class DirectoryPagesTest : public ApplicationControllerTest {
protected:
    void SetUp() override
    {
        ApplicationControllerTest::SetUp();
        // The installation as the installer leaves it, with the shipped templates.
        SetBaseDirectory(StateRootPath() + "/install");
        for (const auto &file :
             std::filesystem::directory_iterator(std::string(QX_SOURCE_DIR) + "/server_process/conf"))
            std::filesystem::copy_file(file.path(), GetConfFilePath(file.path().filename().string()));
        // The profile folder, as the clients make it once logged in.
        ASSERT_TRUE(CreateProfileFolder(kUser));
    }

    static void SetLanguage(const std::string &language, int rtl)
    {
        testing_support::SeedRegistry(
            "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n\"langExt\"=\"" + language +
            "\"\n\"rtlSupport\"=dword:" + std::to_string(rtl) + "\n");
    }

    // The language of the interface, with its language file installed when it has one.
    void UseLanguage(const SLanguage &language)
    {
        SetLanguage(language.code, language.rtl);
        ResourceLoader::FreeModule();
        if (*language.file != '\0') {
            const std::string path = StateRootPath() + "/language.dll";
            testing_support::WriteFileText(path, language.file);
            ASSERT_TRUE(ResourceLoader::_LoadFile(path));
        }
    }
    void TearDown() override
    {
        ResourceLoader::FreeModule();
        ApplicationControllerTest::TearDown();
    }

    // Renders a group directory of `names` in every language, through both roads, and hands each
    // page's text, as its declared charset reads, to `check`.
    void ForEveryLanguagesPage(const std::vector<std::string> &names,
                               const std::function<void(const std::optional<std::string> &)> &check)
    {
        std::string entries;
        for (const std::string &name : names)
            entries += Entry(name);
        for (const SLanguage &language : kLanguages) {
            UseLanguage(language);
            for (const bool wide : {true, false}) {
                SCOPED_TRACE(std::string(language.code) + (*language.file ? " with its file" : "") +
                             (wide ? " wide" : " narrow"));
                Deliver(wide, 0, "<QXGroupDirectory>\n" + entries + "</QXGroupDirectory>");
                check(TextByDeclaredCharset(ReadFileText(Page("GroupDirectory.html"))));
            }
        }
    }

    static std::string Page(const std::string &file) { return GetProfileConfFilePath(file, kUser); }
    // The page of a kind ("SearchResults") this program wrote for `requester`.
    static std::string RequestersPage(const std::string &kind, LONG requester)
    {
        return Page(RequestersFile(kind, requester));
    }
    static std::string RequestersFile(const std::string &kind, LONG requester, pid_t program = getpid())
    {
        return kind + "-" + std::to_string(program) + "-" + std::to_string(requester) + ".html";
    }
    // The announcement of the page at `path` for `requester`, as the toolbar records it.
    static std::string Shown(const std::string &path, LONG requester = 0)
    {
        return "ShowHTML(" + path + ", " + std::to_string(requester) + ")";
    }
    // The profile's conf folder, without the trailing "/".
    static std::string ProfileFolder()
    {
        return std::filesystem::path(GetProfileConfFilePath("", kUser)).parent_path().string();
    }

    // The files the controller wrote into the profile's conf folder.
    static std::vector<std::string> ProfilePages()
    {
        std::vector<std::string> pages;
        for (const auto &file : std::filesystem::directory_iterator(GetProfileConfFilePath("", kUser)))
            if (file.is_regular_file())
                pages.push_back(file.path().filename().string());
        return pages;
    }

    // The login's search still ends after its page is shown; a search started before it has ended
    // waits for it.
    void WaitForTheLoginsSearchToEnd()
    {
        ASSERT_TRUE(Eventually([&] { return !m_controller->GetContactController().IsSearching(); }));
    }

    void Deliver(bool wide, int kind, const std::string &xml, LONG requester = 0)
    {
        if (wide)
            m_controller->OnDirectoryResultUtf8(kind, Utf8ToUtf16(xml), requester);
        else
            m_controller->OnDirectoryResult(kind, xml, requester);
    }

    // Renders search results holding `name` for `requester`: the path of the page announced.
    std::string SearchPageFor(LONG requester, const std::string &name = "Ann")
    {
        m_record.Clear();
        Deliver(true, 5, kKinds[4].document(name), requester);
        const std::vector<std::string> shown = m_record.Calls("ShowHTML");
        if (shown.size() != 1)
            return "";
        const std::string &call = shown.front();
        return call.substr(std::string("ShowHTML(").size(), call.rfind(", ") - std::string("ShowHTML(").size());
    }
};

} // namespace

TEST_F(DirectoryPagesTest, EachKindRendersItsTemplateIntoItsPageAndAnnouncesItOnce)
{
    SeedSettings();
    StartController();
    for (const SKind &k : kKinds) {
        for (const bool wide : {true, false}) {
            SCOPED_TRACE(std::string(k.page) + (wide ? " wide" : " narrow"));
            m_record.Clear();
            Deliver(wide, k.kind, k.document("Zoë Brandt"));
            EXPECT_EQ(m_record.Calls(), std::vector<std::string>{Shown(Page(k.page))});
            const std::string text = ReadFileText(Page(k.page));
            // UTF-8 with its mark from the wide document, windows-1252 from the narrow one.
            EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0) == 0, wide);
            EXPECT_NE(text.find(wide ? "charset=utf-8" : "charset=windows-1252"), std::string::npos) << text;
            EXPECT_NE(text.find(wide ? "Zo\xC3\xAB Brandt" : "Zo\xEB Brandt"), std::string::npos) << text;
        }
    }
}

// Another client's page of the same kind, written before the first client has read its own,
// leaves that one as it was.
TEST_F(DirectoryPagesTest, AClientsPageIsAFileOfItsOwnAnnouncedWithItsCookie)
{
    SeedSettings();
    StartController();
    for (const SKind &k : kKinds) {
        SCOPED_TRACE(k.page);
        const std::string name = std::filesystem::path(k.page).stem().string();
        const std::string ann = RequestersPage(name, 3), bob = RequestersPage(name, 4);
        m_record.Clear();
        Deliver(true, k.kind, k.document("Ann"), 3);
        Deliver(false, k.kind, k.document("Bob"), 4);
        EXPECT_EQ(m_record.Calls(), (std::vector<std::string>{Shown(ann, 3), Shown(bob, 4)}));
        EXPECT_NE(ReadFileText(ann).find("Ann"), std::string::npos);
        EXPECT_EQ(ReadFileText(ann).find("Bob"), std::string::npos);
        EXPECT_NE(ReadFileText(bob).find("Bob"), std::string::npos);
    }
}

// The pages of clients that have gone are not kept for ever: writing a page removes the oldest
// of its kind beyond the last eight requesters'. The kind's own page and other kinds' stay.
TEST_F(DirectoryPagesTest, AKindKeepsThePagesOfItsLastEightRequesters)
{
    SeedSettings();
    StartController();
    Deliver(true, 5, kKinds[4].document("Nobody"));
    Deliver(true, 0, kKinds[0].document("Ann"), 1);
    for (LONG requester = 1; requester <= 10; ++requester)
        Deliver(true, 5, kKinds[4].document("Ann"), requester);
    std::vector<std::string> pages;
    for (const std::string &file : ProfilePages())
        if (file.ends_with(".html"))
            pages.push_back(file);
    std::sort(pages.begin(), pages.end());
    std::vector<std::string> expected = {RequestersFile("GroupDirectory", 1), "SearchResults.html"};
    for (LONG requester = 3; requester <= 10; ++requester)
        expected.push_back(RequestersFile("SearchResults", requester));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(pages, expected);
}

// The user's other programs keep their pages; the pages a program left that has ended go with
// the next page of their kind. A page of the kind's own name is nobody's.
TEST_F(DirectoryPagesTest, PagesOfAProgramThatHasEndedGoAndThoseOfRunningOnesStay)
{
    SeedSettings();
    StartController();
    int running[2];
    ASSERT_EQ(pipe(running), 0);
    const pid_t ended = fork(), other = ended != 0 ? fork() : 0;
    if (ended == 0)
        _exit(0);
    if (other == 0) {
        close(running[1]);
        char c;
        (void)!read(running[0], &c, 1); // runs until the test is done
        _exit(0);
    }
    ASSERT_EQ(waitpid(ended, nullptr, 0), ended);
    const std::vector<std::string> endedPages = {RequestersFile("SearchResults", 2, ended),
                                                 "SearchResults-" + std::to_string(ended) + "-2.9.part"};
    const std::vector<std::string> kept = {RequestersFile("SearchResults", 2, other),
                                           RequestersFile("GroupDirectory", 2, ended), "SearchResults.html"};
    for (const std::vector<std::string> &files : {endedPages, kept})
        for (const std::string &file : files)
            testing_support::WriteFileText(Page(file), "<html></html>");
    ASSERT_FALSE(SearchPageFor(2).empty());
    close(running[1]);
    ASSERT_EQ(waitpid(other, nullptr, 0), other);
    close(running[0]);
    for (const std::string &file : endedPages)
        EXPECT_FALSE(std::filesystem::exists(Page(file))) << file;
    for (const std::string &file : kept)
        EXPECT_TRUE(std::filesystem::exists(Page(file))) << file;
}

// The pages are pruned in the order they were written, whatever their files' times say: after
// the clock was set back, the pages written since carry the oldest times, yet they are the newest.
TEST_F(DirectoryPagesTest, PagesWrittenAfterTheClockWasSetBackAreKeptAsTheNewest)
{
    SeedSettings();
    StartController();
    const auto now = std::filesystem::file_time_type::clock::now();
    std::vector<std::string> pages;
    for (LONG requester = 1; requester <= LONG(CDirectoryPages::kRequestersKept); ++requester) {
        pages.push_back(SearchPageFor(requester));
        ASSERT_FALSE(pages.back().empty());
        // The clock was set back a day after the first half was written.
        const bool setBack = requester > LONG(CDirectoryPages::kRequestersKept / 2);
        std::filesystem::last_write_time(pages.back(), now - std::chrono::hours(setBack ? 24 : 0) +
                                                           std::chrono::seconds(requester));
    }
    const LONG newer = LONG(CDirectoryPages::kRequestersKept) + 1;
    ASSERT_FALSE(SearchPageFor(newer).empty());
    ASSERT_FALSE(SearchPageFor(newer + 1).empty());
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(std::filesystem::exists(pages[i]), i >= 2)
            << "the page of requester " << i + 1 << (i >= 2 ? " was removed" : " was kept");
}

// A client reads its page while the page is made again: it finds the last page whole, or the
// new one, never no page or an empty one.
TEST_F(DirectoryPagesTest, AClientReadingItsPageWhileItIsReplacedAlwaysFindsAWholePage)
{
    SeedSettings();
    StartController();
    const std::string page = SearchPageFor(3, "Person 0");
    ASSERT_FALSE(page.empty());
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0}, faultsSeen{0};
    std::vector<std::string> faults; // the reader's until it is joined
    std::thread reader([&] {
        while (writing || reads == 0) {
            ++reads;
            std::ifstream file(page, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            if (!file.is_open())
                faults.push_back("no page");
            else if (text.find("</html>") == std::string::npos)
                faults.push_back("a page of " + std::to_string(text.size()) + " bytes");
            faultsSeen = int(faults.size());
        }
    });
    for (int round = 1; round <= 200 && faultsSeen == 0; ++round)
        EXPECT_EQ(SearchPageFor(3, "Person " + std::to_string(round)), page);
    writing = false;
    reader.join();
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << reads << " reads found " << faults.front();
}

TEST_F(DirectoryPagesTest, TheLanguageChoosesTheEncodingAndTheDirection)
{
    struct Case {
        const char *language;
        int rtl;
        const char *wideLabel, *narrowLabel;
        bool rightToLeft;
    };
    // A UTF-8 page declares UTF-8 whatever the language: the label names the narrow page's bytes.
    const Case cases[] = {
        {"zh_CN", 0, "utf-8", "gb2312", false},        {"custom", 1, "utf-8", "windows-1255", true},
        {"custom", 0, "utf-8", "windows-1252", false}, {"ar_custom", 0, "utf-8", "windows-1252", false},
        {"fr_FR", 1, "utf-8", "windows-1252", false},
    };
    SeedSettings();
    StartController();
    for (const Case &c : cases) {
        SetLanguage(c.language, c.rtl);
        for (const bool wide : {true, false}) {
            SCOPED_TRACE(std::string(c.language) + " rtl " + std::to_string(c.rtl) +
                         (wide ? " wide" : " narrow"));
            Deliver(wide, 0, kKinds[0].document("Ann"));
            const std::string text = ReadFileText(Page("GroupDirectory.html"));
            EXPECT_NE(text.find(std::string("charset=") + (wide ? c.wideLabel : c.narrowLabel)),
                      std::string::npos)
                << text;
            EXPECT_EQ(text.find("<html dir=\"rtl\"") != std::string::npos, c.rightToLeft) << text;
        }
    }
}

// The page writer adapts its template's words to the language; a contact's name is data, shown
// as the directory holds it.
TEST_F(DirectoryPagesTest, ContactsAreShownAsTheDirectoryHoldsThemInEveryLanguage)
{
    const std::vector<std::string> names = {"utf-8 Systems", "Private Equity Desk", "Unavailable Room",
                                            "PrivateBank", "Desk align=\"left\""};
    SeedSettings();
    StartController();
    ForEveryLanguagesPage(names, [&](const std::optional<std::string> &text) {
        ASSERT_TRUE(text.has_value());
        for (const std::string &name : names)
            EXPECT_NE(text->find(name), std::string::npos) << name << " in\n" << *text;
    });
}

// Whatever the language, a page's bytes are in the charset it declares, and a name in any script
// survives: in UTF-8, or as a character reference where the code page lacks it.
TEST_F(DirectoryPagesTest, APageDeclaresTheCharsetItsBytesAreInSoEveryScriptSurvives)
{
    const std::vector<std::string> names = {"\xE6\x9D\x8E\xE5\xB0\x8F\xE9\xBE\x8D",
                                            "J\xC3\xBCrgen Gro\xC3\x9F",
                                            "\xD9\x85\xD8\xAD\xD9\x85\xD8\xAF \xD8\xB9\xD9\x84\xD9\x8A"};
    SeedSettings();
    StartController();
    ForEveryLanguagesPage(names, [&](const std::optional<std::string> &text) {
        ASSERT_TRUE(text.has_value()) << "the bytes are not in the charset declared";
        for (const std::string &name : names)
            EXPECT_NE(text->find(name), std::string::npos) << name << " in\n" << *text;
    });
}

TEST_F(DirectoryPagesTest, NoPageWithoutAKindPageAProfileOrAnAutomationObject)
{
    struct Case {
        const char *what;
        int kind;
        const char *user;
        bool attached;
    };
    const Case cases[] = {
        {"Outlook contacts", 3, kUser, true},
        {"server LDAP directory", 6, kUser, true},
        {"direct LDAP directory", 7, kUser, true},
        {"unknown kind", -1, kUser, true},
        {"no user name", 0, "", true},
        {"a user name that is no folder name", 0, "../alice", true},
        {"detached", 0, kUser, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SUserSettings user;
        user.user = c.user;
        SeedSettings(user);
        StartController();
        if (!c.attached)
            m_controller->SetToolbarController(nullptr);
        m_record.Clear();
        for (const bool wide : {true, false})
            Deliver(wide, c.kind, kKinds[0].document("Ann"));
        EXPECT_TRUE(m_record.Calls("ShowHTML").empty()) << testing::PrintToString(m_record.Calls());
        EXPECT_TRUE(ProfilePages().empty()) << testing::PrintToString(ProfilePages());
        m_controller.reset();
    }
}

TEST_F(DirectoryPagesTest, AMissingTemplateStillAnnouncesItsErrorPage)
{
    std::filesystem::remove(GetConfFilePath("SpeedDials.xsl"));
    SeedSettings();
    StartController();
    Deliver(true, 2, kKinds[2].document("Ann"));
    EXPECT_EQ(m_record.Count(Shown(Page("SpeedDials.html"))), 1u);
    EXPECT_NE(
        ReadFileText(Page("SpeedDials.html")).find(GetConfFilePath("SpeedDials.xsl") + " does not exist."),
        std::string::npos);
}

TEST_F(DirectoryPagesTest, APageThatCouldNotBeWrittenIsNeverAnnounced)
{
    SeedSettings();
    StartController();
    const std::string page = Page("GroupDirectory.html");
    const std::string folder = ProfileFolder();
    const struct {
        const char *what;
        void (*prepare)(const std::string &page, const std::string &folder);
    } cases[] = {
        // A file where the profile folder goes: the folder cannot be made, nothing written.
        {"no profile folder can be made",
         [](const std::string &, const std::string &folder) {
             std::filesystem::remove_all(folder);
             testing_support::WriteFileText(folder, "");
         }},
        // Something at the page's path that is no page and cannot be replaced by one.
        {"a folder at the page's path",
         [](const std::string &page, const std::string &) {
             std::filesystem::remove(page);
             std::filesystem::create_directory(page);
             testing_support::WriteFileText(page + "/kept", "");
         }},
    };
    for (const auto &c : cases) {
        for (const bool wide : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (wide ? " wide" : " narrow"));
            std::filesystem::remove_all(folder);
            ASSERT_TRUE(CreateProfileFolder(kUser));
            Deliver(wide, 0, kKinds[0].document("Ann"));
            ASSERT_EQ(m_record.Count(Shown(page)), 1u);
            m_record.Clear();
            c.prepare(page, folder);
            Deliver(wide, 0, kKinds[0].document("Bob"));
            EXPECT_TRUE(m_record.Calls("ShowHTML").empty()) << testing::PrintToString(m_record.Calls());
            EXPECT_FALSE(std::filesystem::is_regular_file(page));
        }
    }
    std::filesystem::remove_all(folder);
}

// A user's first log-in: the clients make the profile folder only once they hear of it, after the
// log-in's own speed dials page. Each kind's page makes the folder as they would, images included.
TEST_F(DirectoryPagesTest, AUsersFirstPageMakesTheProfileFolderAsTheClientsDo)
{
    std::filesystem::create_directory(GetConfFilePath("images"));
    testing_support::WriteFileText(GetConfFilePath("images/logo.png"), "logo");
    SeedSettings();
    StartController();
    for (const SKind &k : kKinds) {
        for (const bool wide : {true, false}) {
            SCOPED_TRACE(std::string(k.page) + (wide ? " wide" : " narrow"));
            std::filesystem::remove_all(GetUserApplicationFolder() + "/profiles");
            m_record.Clear();
            Deliver(wide, k.kind, k.document("Ann"));
            EXPECT_EQ(m_record.Calls(), std::vector<std::string>{Shown(Page(k.page))});
            EXPECT_NE(ReadFileText(Page(k.page)).find("Ann"), std::string::npos);
            EXPECT_EQ(ReadFileText(Page("images/logo.png")), "logo");
            const auto rights = std::filesystem::status(ProfileFolder()).permissions();
            EXPECT_EQ(rights & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                      std::filesystem::perms::none)
                << "the user's own folder";
        }
    }
}

TEST_F(DirectoryPagesTest, TheFirstLogInOfAUserAnnouncesItsSpeedDialsPage)
{
    std::filesystem::remove_all(GetUserApplicationFolder() + "/profiles");
    LogIn();
    ASSERT_TRUE(m_record.WaitFor(Shown(Page("SpeedDials.html"))));
    EXPECT_NE(ReadFileText(Page("SpeedDials.html")).find("Garage"), std::string::npos);
}

// The contact controller's searches over the simulator's answers, as a logged-in user gets them.
TEST_F(DirectoryPagesTest, SearchesOfTheServersDirectoriesReachTheClientsAsPages)
{
    testing_telephony::SAccount account;
    account.directory.groupDirectory = {
        {"x\" onmouseover=\"alert(1)", "5551", "51", "", "ann@example.com", "<script>alert(1)</script>"},
        {"王小明", "5552", "52", "", "", "R&D"},
    };
    LogIn(account);
    // The login reads the speed dials.
    ASSERT_TRUE(m_record.WaitFor(Shown(Page("SpeedDials.html"))));
    EXPECT_NE(ReadFileText(Page("SpeedDials.html")).find("Garage"), std::string::npos);

    WaitForTheLoginsSearchToEnd();
    ASSERT_TRUE(m_controller->GetContactController().StartSearch(u"", 0, 10000, 0));
    ASSERT_TRUE(m_record.WaitFor(Shown(Page("GroupDirectory.html"))));
    const std::string text = ReadFileText(Page("GroupDirectory.html"));
    EXPECT_NE(text.find("王小明"), std::string::npos) << text;
    EXPECT_NE(text.find("R&amp;D"), std::string::npos) << text;
    EXPECT_NE(text.find("x\" onmouseover=\"alert(1)"), std::string::npos) << text;
    EXPECT_EQ(text.find("<script"), std::string::npos) << text;
    EXPECT_EQ(text.find("onmouseover=\"alert(1)\""), std::string::npos) << "never an attribute:\n" << text;
}

// A connection that drops while a search waits for the server's answer: the session hears of it at
// once, and the search ends at once with the partial-results notice (it would otherwise wait out a
// whole search step).
TEST_F(DirectoryPagesTest, ASearchWaitingWhenTheConnectionDropsEndsAtOnceWithThePartialResultsNotice)
{
    LogIn();
    ASSERT_TRUE(m_record.WaitFor(Shown(Page("SpeedDials.html")))); // the login's own search
    WaitForTheLoginsSearchToEnd();
    m_server->Scenario().SilenceNext("UserPhoneDirectoryGetListRequest");
    ASSERT_TRUE(m_controller->GetContactController().StartSearch(u"", 0, 10000, 0));
    ASSERT_TRUE(m_server->WaitForReceived("UserPhoneDirectoryGetListRequest"));
    m_server->DropConnections();
    ASSERT_TRUE(m_record.WaitFor("OnConnectionLost"));
    ASSERT_TRUE(m_record.WaitFor(Shown(Page("GroupDirectory.html"))));
    const std::string text = ReadFileText(Page("GroupDirectory.html"));
    EXPECT_NE(text.find("Search timeout exceeded"), std::string::npos) << text;
}
