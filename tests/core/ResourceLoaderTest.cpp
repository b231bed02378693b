/*
 * Checks how a language table is searched for, parsed, shared and read, from the text behind an id
 * down to the decoding of one escape. The fixture's tests copy language files into a bin folder
 * under their own state root, load them by base path and locale, and compare texts, table pointers
 * and log contents. The installed module and the built-in table are shared by the whole process,
 * so a test that changes them has to put them back; the fixture does so for the module and the
 * locale variables. Tests of log entries close the log before they read it.
 */
#include "core/ResourceLoader.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The built-in table and the valid language files each hold a different text for this id, so the
// text that comes back tells which table answered: "Private", "Privat (de_DE)", "Privé (fr_FR)" or
// "Privé (fr)".
constexpr int kPrivateId = 346;

const fs::path kFixtures = fs::path(QX_SOURCE_DIR) / "tests/core/fixtures/language";

// Runs each test with a French user locale and an installation folder under the test's own
// state root, into whose bin folder a test copies the language files it needs.
class ResourceLoaderTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        // Saved before the first change, since TearDown can only put back what was read here.
        // LC_ALL and LC_MESSAGES are then cleared because either would take precedence over LANG.
        Save("LC_ALL");
        Save("LC_MESSAGES");
        Save("LANG");
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        ::setenv("LANG", "fr_FR.UTF-8", 1);
        // GetBinFilePath builds on the base directory, so this has to come before the module path
        // is asked for.
        SetBaseDirectory(StateRootPath() + "/install");
        m_modulePath = GetBinFilePath("QX_Vistrel_SP");
        Uninstall();
    }
    void TearDown() override
    {
        // FreeModule alone is not enough: a table adopted through SetModule survives it. The
        // search in Uninstall that finds nothing then clears that one too.
        ResourceLoader::FreeModule();
        Uninstall();
        // An empty saved value stands for a variable that was not set, so it is removed again
        // instead of being set to "".
        for (const auto &[name, value] : m_saved)
            value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
        CloseLogFile();
    }

    // Copies the fixture of each locale next to the module path, "fr" becoming
    // QX_Vistrel_SP_fr.dll in the bin folder. copy_file throws when the target exists, so a locale
    // can be installed only once unless the folder is emptied in between.
    void Install(const std::vector<std::string> &locales)
    {
        for (const std::string &locale : locales)
            fs::copy_file(kFixtures / ("QX_Vistrel_SP_" + locale + ".dll"),
                          m_modulePath + "_" + locale + ".dll");
    }

    // Leaves no table installed: a search that finds nothing sets none.
    void Uninstall() { ResourceLoader::LoadLanguage(StateRootPath() + "/none/QX_Vistrel_SP", "xx_XX"); }

    // Base path without locale or extension; the loader adds "_", the locale and ".dll" to it.
    std::string m_modulePath;

private:
    void Save(const char *name)
    {
        // getenv gives null for an unset variable, from which no std::string may be built. The
        // value is copied because a later setenv may invalidate the pointer.
        const char *value = std::getenv(name);
        m_saved.emplace_back(name, value == nullptr ? "" : value);
    }
    std::vector<std::pair<std::string, std::string>> m_saved;
};

} // namespace

// The second and third names come from the user locale, not from the requested one: with LANG set
// to fr_FR.UTF-8 a request for de_DE tries de_DE, fr_FR and fr. In the last case de_CH exists but
// does not load, fr_FR is absent, and fr answers.
TEST_F(ResourceLoaderTest, SearchOrderIsExactThenLanguageAndCountryThenLanguage)
{
    const struct {
        std::vector<std::string> present;
        const char *locale;
        const char *expected; // the text of id 346, or "" when nothing loads
    } cases[] = {
        {{"de_DE", "fr_FR", "fr"}, "de_DE", "Privat (de_DE)"},
        {{"fr_FR", "fr"}, "de_DE", "Privé (fr_FR)"},
        {{"fr"}, "de_DE", "Privé (fr)"},
        {{}, "de_DE", ""},
        {{"de_CH", "fr"}, "de_CH", "Privé (fr)"}, // an invalid file leads to the next name
    };
    for (const auto &c : cases) {
        // Files of the previous case would be found by this one's search, and a second copy of the
        // same name would throw.
        for (const auto &entry : fs::directory_iterator(GetBinFilePath("")))
            fs::remove(entry.path());
        Install(c.present);
        CStringTable *module = ResourceLoader::LoadLanguage(m_modulePath, c.locale);
        EXPECT_EQ(module, ResourceLoader::GetModule()) << c.locale;
        // The case before this one installed the "fr" table, so a null module here also shows that
        // a failed search removes the table installed earlier.
        if (*c.expected == '\0') {
            EXPECT_EQ(module, nullptr) << c.locale;
            EXPECT_EQ(ResourceLoader::GetString(kPrivateId), "Private") << "built-in text";
        } else {
            ASSERT_NE(module, nullptr) << c.expected;
            EXPECT_EQ(ResourceLoader::GetString(kPrivateId), c.expected);
        }
    }
}

TEST_F(ResourceLoaderTest, EnUsMeansTheBuiltInTextsAndLeavesTheModuleAlone)
{
    // The en_US file is there on purpose: a search would find it, so the null result shows that
    // none took place.
    Install({"en_US", "fr_FR"});
    EXPECT_EQ(ResourceLoader::LoadLanguage(m_modulePath, "en_US"), nullptr);
    EXPECT_EQ(ResourceLoader::GetString(kPrivateId), "Private");
    CStringTable *french = ResourceLoader::LoadLanguage(m_modulePath, "fr_FR");
    ASSERT_NE(french, nullptr);
    // Null has two meanings for the caller: after a failed search no table is installed, while
    // after "en_US" the earlier one still is.
    EXPECT_EQ(ResourceLoader::LoadLanguage(m_modulePath, "en_US"), nullptr);
    EXPECT_EQ(ResourceLoader::GetModule(), french);
}

TEST_F(ResourceLoaderTest, CodesThatAreNoPlainNameLoadNothing)
{
    // With these files a code that was merely not found would end at fr_FR. Null therefore shows
    // that the code is refused before the search, fallback names included.
    Install({"de_DE", "fr_FR", "fr"});
    // Without the check "/../../evil" would name install/evil.dll through this folder.
    fs::create_directory(m_modulePath + "_");
    fs::copy_file(kFixtures / "QX_Vistrel_SP_de_DE.dll", StateRootPath() + "/install/evil.dll");
    // A slash, a dot or a blank is each enough for a refusal, even in "de_DE.dll", whose first
    // part names an installed file.
    for (const char *locale : {"/../../evil", "..", "fr/FR", "de_DE.dll", "fr FR"}) {
        EXPECT_EQ(ResourceLoader::LoadLanguage(m_modulePath, locale), nullptr) << locale;
        EXPECT_EQ(ResourceLoader::LoadLanguageModule(m_modulePath, locale), nullptr) << locale;
        EXPECT_EQ(ResourceLoader::GetString(kPrivateId), "Private") << locale;
    }
}

TEST_F(ResourceLoaderTest, LanguageFileTextsAndLogEntries)
{
    SetLogOptions(LOG_DEBUG, 1 << 20);
    OpenLogFile("Language_Log.txt");
    Install({"fr_FR"});
    ASSERT_NE(ResourceLoader::LoadLanguage(m_modulePath, "fr_FR"), nullptr);
    EXPECT_EQ(ResourceLoader::GetString(10100), "  CalVora\tVistrel\\Entreprise\n") << "escapes and blanks";
    EXPECT_EQ(ResourceLoader::GetString(ResourceLoader::kVersionStringId), "20.0.29 fr_FR");
    // Id 174 is "&Dial" in the built-in table. An installed table answers alone, so a text it
    // lacks comes back empty.
    EXPECT_EQ(ResourceLoader::GetString(174), "") << "no fallback to the built-in text inside a language";
    EXPECT_EQ(ResourceLoader::GetString(123456), "");
    CloseLogFile();
    const std::string path = m_modulePath + "_fr_FR.dll";
    const std::string log = testing_support::ReadFileText(GetLogFilePath("Language_Log.txt"));
    // The file's version is the text stored under kVersionStringId, logged as it stands. It need
    // not equal the application version: 20.0.29 fr_FR loads beside 20.0.
    EXPECT_NE(log.find("Language files -  " + path + " version: 20.0.29 fr_FR, application version: 20.0\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Language DLL: " + path + " has been loaded.\n"), std::string::npos) << log;
}

TEST_F(ResourceLoaderTest, MissingFilesAreLoggedAndTheBuiltInTextsStay)
{
    SetLogOptions(LOG_DEBUG, 1 << 20);
    OpenLogFile("Language_Log.txt");
    EXPECT_EQ(ResourceLoader::LoadLanguage(m_modulePath, "it_IT"), nullptr);
    CloseLogFile();
    const std::string log = testing_support::ReadFileText(GetLogFilePath("Language_Log.txt"));
    // One entry for each name tried, so the log shows the whole search and not just the requested
    // file.
    for (const char *name : {"it_IT", "fr_FR", "fr"})
        EXPECT_NE(log.find("Could not load library: " + m_modulePath + "_" + name + ".dll\n"),
                  std::string::npos)
            << name << "\n"
            << log;
    EXPECT_EQ(ResourceLoader::GetString(10100), "CalVora Vistrel - Enterprise");
    EXPECT_EQ(ResourceLoader::GetString(174), "&Dial");
    EXPECT_EQ(ResourceLoader::GetString(-1), "");
}

// No language set is the default language: the built-in texts, without a search (a search for ""
// would find the system's language).
TEST_F(ResourceLoaderTest, AnEmptyLanguageIsTheDefaultLanguage)
{
    Install({"fr_FR", "fr"});
    SetLogOptions(LOG_DEBUG, 1 << 20);
    OpenLogFile("Language_Log.txt");
    EXPECT_EQ(ResourceLoader::LoadLanguage(m_modulePath, ""), nullptr);
    EXPECT_EQ(ResourceLoader::GetString(kPrivateId), "Private");
    EXPECT_EQ(ResourceLoader::LoadLanguageModule(m_modulePath, ""), nullptr);
    CloseLogFile();
    // Three failed names would leave three entries and a loaded file its own; an empty log shows
    // that no file was tried.
    EXPECT_EQ(testing_support::ReadFileText(GetLogFilePath("Language_Log.txt")), "");
}

// The clients' language table is looked up once per language, however many ask: a file found is
// loaded once and its table shared, and a search that found none is remembered, so its failures
// are logged once, not at every tooltip of every client.
TEST_F(ResourceLoaderTest, ALanguageModuleIsLookedUpOncePerLanguage)
{
    Install({"de_DE"});
    SetLogOptions(LOG_DEBUG, 1 << 20);
    OpenLogFile("Language_Log.txt");
    const struct {
        const char *locale;
        bool found;
    } cases[] = {{"de_DE", true}, {"it_IT", false}};
    for (const auto &c : cases) {
        // Reports whether this call walked the file names or answered from memory. It starts as
        // false so that the check after the first call proves the loader set it.
        bool searched = false;
        CStringTable *first = ResourceLoader::LoadLanguageModule(m_modulePath, c.locale, &searched);
        EXPECT_TRUE(searched) << c.locale;
        EXPECT_EQ(first != nullptr, c.found) << c.locale;
        // Each repeat must give the very same pointer, or null again for it_IT, without a new
        // search.
        for (int client = 0; client < 1000; ++client) {
            EXPECT_EQ(ResourceLoader::LoadLanguageModule(m_modulePath, c.locale, &searched), first);
            ASSERT_FALSE(searched) << c.locale;
        }
    }
    CloseLogFile();
    const std::string log = testing_support::ReadFileText(GetLogFilePath("Language_Log.txt"));
    const auto count = [&](const std::string &text) { return testing_support::CountOf(log, text); };
    EXPECT_EQ(count("Language DLL: " + m_modulePath + "_de_DE.dll has been loaded."), 1u) << log;
    // The 1001 calls for it_IT would leave 3003 entries if each of them searched; three are those
    // of a single search.
    EXPECT_EQ(count("Could not load library: "), 3u) << "it_IT, fr_FR, fr, once\n" << log;
}

TEST_F(ResourceLoaderTest, LoadLanguageModuleLeavesTheInstalledModuleAlone)
{
    Install({"de_DE", "fr"});
    CStringTable *installed = ResourceLoader::LoadLanguage(m_modulePath, "de_DE");
    ASSERT_NE(installed, nullptr);
    // Neither es_ES nor fr_FR is installed, so the search ends at fr. The table is only handed
    // back: GetString goes on reading the German one.
    CStringTable *module = ResourceLoader::LoadLanguageModule(m_modulePath, "es_ES");
    ASSERT_NE(module, nullptr);
    ASSERT_NE(module->Find(kPrivateId), nullptr);
    EXPECT_EQ(*module->Find(kPrivateId), "Privé (fr)");
    EXPECT_EQ(ResourceLoader::GetModule(), installed);
    EXPECT_EQ(ResourceLoader::GetString(kPrivateId), "Privat (de_DE)");
    EXPECT_EQ(ResourceLoader::LoadLanguageModule(m_modulePath, "en_US"), nullptr);
}

TEST_F(ResourceLoaderTest, FreeModuleAfterSetModuleKeepsTheAdoptedTable)
{
    Install({"de_DE"});
    // This table is shared with whoever else asks for de_DE, so FreeModule must not destroy it
    // after SetModule has installed it. It stays both installed and readable.
    CStringTable *adopted = ResourceLoader::LoadLanguageModule(m_modulePath, "de_DE");
    ASSERT_NE(adopted, nullptr);
    ResourceLoader::SetModule(nullptr);
    EXPECT_EQ(ResourceLoader::GetModule(), nullptr) << "a null handle is ignored";
    ResourceLoader::SetModule(adopted);
    ResourceLoader::FreeModule();
    EXPECT_EQ(ResourceLoader::GetModule(), adopted);
    EXPECT_EQ(ResourceLoader::GetString(kPrivateId), "Privat (de_DE)");
    EXPECT_EQ(*adopted->Find(kPrivateId), "Privat (de_DE)") << "still loaded";
    // A toolbar without a language file adopts its own built-in table.
    ResourceLoader::SetModule(ResourceLoader::GetBuiltInModule());
    ResourceLoader::FreeModule();
    EXPECT_EQ(ResourceLoader::GetString(kPrivateId), "Private");
}

// A toolbar hands its language file to the toolbar control as a module: a tooltip's string id
// with that handle is loaded from the file; the library's own handle gives its built-in texts.
TEST_F(ResourceLoaderTest, ALanguageFileIsAModuleWhoseTextsLoadStringReads)
{
    Install({"de_DE"});
    CStringTable *german = ResourceLoader::LoadLanguage(m_modulePath, "de_DE");
    ASSERT_NE(german, nullptr);
    const HINSTANCE handle = german->Handle();
    EXPECT_EQ(german->Handle(), handle) << "made once";
    EXPECT_NE(handle, AfxGetInstanceHandle());
    char narrow[64];
    // The count leaves out the closing NUL: six letters, a blank and seven characters for
    // "(de_DE)" make 14.
    EXPECT_EQ(LoadString(handle, kPrivateId, narrow, sizeof narrow), 14);
    EXPECT_STREQ(narrow, "Privat (de_DE)");
    WCHAR wide[8];
    // A buffer of 8 holds 7 characters and the NUL, so the text is cut after the blank and still
    // terminated.
    EXPECT_EQ(LoadStringW(handle, kPrivateId, wide, 8), 7);
    EXPECT_EQ(std::u16string(wide), u"Privat ") << "cut to the buffer";
    EXPECT_EQ(LoadModuleString(handle, 10100), "") << "a text the file lacks";
    EXPECT_EQ(LoadModuleString(AfxGetInstanceHandle(), kPrivateId), "Private");
    EXPECT_EQ(LoadModuleString(AfxGetInstanceHandle(), 10100), "CalVora Vistrel - Enterprise");

    // Loaded directly and owned by the test, unlike the loader's shared tables, so that it can be
    // destroyed while its handle is still held.
    auto french = std::make_unique<CStringTable>();
    ASSERT_TRUE(french->LoadFile((kFixtures / "QX_Vistrel_SP_fr_FR.dll").string()));
    const HINSTANCE gone = french->Handle();
    EXPECT_NE(gone, handle);
    EXPECT_NE(LoadModuleString(gone, kPrivateId), "");
    french.reset();
    // A handle may outlive its table; reading through it gives an empty text.
    EXPECT_EQ(LoadModuleString(gone, kPrivateId), "") << "a table's handle goes with it";
}

TEST(ResourceLoaderBuiltInTest, BuiltInTableIsValidAndReplaceable)
{
    CStringTable server;
    std::string error;
    ASSERT_TRUE(server.Parse(kServerStringTable, &error)) << error;
    EXPECT_EQ(server.Size(), ResourceLoader::GetBuiltInModule()->Size());
    // Replaces the whole table instead of merging into it, so 10100 is gone although the new text
    // never mentions it.
    ResourceLoader::SetBuiltInStrings("133=Vistrel Enterprise\n", "18.0");
    EXPECT_EQ(ResourceLoader::GetString(133), "Vistrel Enterprise");
    EXPECT_EQ(ResourceLoader::GetString(10100), "");
    // Later tests in the process expect these texts and the version 20.0, so both are put back.
    ResourceLoader::SetBuiltInStrings(kServerStringTable, "20.0");
    EXPECT_EQ(ResourceLoader::GetString(10100), "CalVora Vistrel - Enterprise");
}

// A line is an unsigned id directly followed by "=" and the text; empty lines and lines starting
// with "#" are skipped. A repeated id, an id too large to hold, an unknown escape or a lone
// closing backslash makes the whole table invalid. DecodeEscapedString is more lenient and turns
// "\q" into "q".
TEST(StringTableTest, ValidAndInvalidTables)
{
    const struct {
        const char *text;
        bool valid;
    } cases[] = {
        {"", true},
        {"# only a comment\n\n", true},
        {"1=a\n2=\n3==b\r\n", true},
        {"1=a\n1=b\n", false},
        {"x=a\n", false},
        {"=a\n", false},
        {"-1=a\n", false},
        {" 1=a\n", false},
        {"1 =a\n", false},
        {"99999999999=a\n", false},
        {"1 a\n", false},
        {"1=a\\q\n", false},
        {"1=a\\\n", false},
    };
    for (const auto &c : cases) {
        CStringTable table;
        std::string error;
        EXPECT_EQ(table.Parse(c.text, &error), c.valid) << c.text;
        // The error text is filled exactly when parsing fails, so either result can be relied on.
        EXPECT_EQ(error.empty(), c.valid) << c.text;
    }
    CStringTable table;
    // The text starts after the first "=", so "3==b" gives "=b"; the carriage return is dropped,
    // and the last line needs no line end.
    ASSERT_TRUE(table.Parse("1=a\n2=\n3==b\r\n4=x"));
    // An empty text is an entry of its own; only an id that is not in the table gives null.
    EXPECT_EQ(*table.Find(2), "");
    EXPECT_EQ(*table.Find(3), "=b");
    EXPECT_EQ(*table.Find(4), "x");
    EXPECT_EQ(table.Find(5), nullptr);
    EXPECT_FALSE(table.LoadFile(kFixtures.string())) << "a folder is no table";
}

// Digits are taken up to the limit of their escape and the rest is plain text: "\x414" is 0x41 and
// then "4", "\1011" is octal 101 and then "1". An escape without a digit loses only its backslash.
// Some expected literals are split in two because the compiler would otherwise read the next
// character as a further hexadecimal digit.
TEST(DecodeEscapedStringTest, Table)
{
    const struct {
        const char *text;
        const char *expected;
    } cases[] = {
        {"\\u0041\\x42\\103", "ABC"},
        {"\\q", "q"},
        {"abc\\", "abc"},
        {"\\\\", "\\"},
        {"\\n\\t\\r\\b\\f\\v\\a", "\n\t\r\b\f\v\a"},
        {"\\x", "x"},
        {"\\xg", "xg"},
        {"\\uZ", "uZ"},
        {"\\U", "U"},
        {"\\x414", "A4"},           // at most two hexadecimal digits
        {"\\u00e9t\\u00E9", "été"}, // lower and upper case digits
        {"\\1011", "A1"},           // at most three octal digits
        {"\\18", "\x01"
                 "8"},
        {"\\U0001F600!", "\xF0\x9F\x98\x80!"},
        {"\\U00110000x", "x"},       // above the last code point: adds nothing
        {"\\ud800", "\xEF\xBF\xBD"}, // a lone surrogate
        {"a\\0b", "a"},              // a NUL ends the text
        {"Fran\xC3\xA7"
         "ais",
         "Fran\xC3\xA7"
         "ais"}, // plain UTF-8 passes
        {"\\u4e2d\\u6587", "中文"},
        {"\\x7F\\x80", "\x7F\xC2\x80"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecodeEscapedString(c.text), c.expected) << c.text;
    // The result never holds more bytes than the text has characters.
    EXPECT_EQ(DecodeEscapedString("\\x80\\x80"), "\xC2\x80\xC2\x80");
    // A stray byte is taken as the code point of its value, here U+00FF, which takes two bytes.
    // Two characters of input allow two bytes in all, so the second one is dropped whole.
    EXPECT_EQ(DecodeEscapedString("\xFF\xFF"), "\xC3\xBF") << "two stray bytes need four bytes; one fits";
    EXPECT_EQ(DecodeEscapedString(nullptr), "");
}

TEST_F(ResourceLoaderTest, GetStringFromManyThreadsWhileTheLanguageChanges)
{
    Install({"de_DE", "fr"});
    std::atomic<bool> stop = false;
    // The readers only count; the result is checked once, after they have ended.
    std::atomic<int> unexpected = 0;
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                const std::string text = ResourceLoader::GetString(kPrivateId);
                if (text != "Private" && text != "Privat (de_DE)" && text != "Privé (fr)")
                    ++unexpected;
            }
        });
    for (int i = 0; i < 50; ++i) {
        // Even rounds install the German table. Odd rounds find neither it_IT nor fr_FR and
        // install "fr", so readers may see these two texts or, before the first load, the built-in
        // one.
        ResourceLoader::LoadLanguage(m_modulePath, i % 2 == 0 ? "de_DE" : "it_IT");
        ResourceLoader::LoadLanguage(m_modulePath, "en_US");
    }
    // Has to come before the joins, which would otherwise wait forever. The readers use these
    // locals by reference and must end before the test returns.
    stop = true;
    for (auto &reader : readers)
        reader.join();
    EXPECT_EQ(unexpected, 0);
}
