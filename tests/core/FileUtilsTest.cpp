/*
 * Renders XML data through XSL templates into HTML pages and checks the files that result.
 * FileUtilsTest gives each test a state folder, a debug log and a small template; Render sends the
 * same data through the narrow variant, which writes a given code page, or the wide one, which
 * writes UTF-8. On success the page holds the transformed text adapted to the user's language; on
 * failure an error page takes its place and the log gets an entry. Further tests cover links,
 * changed templates, data in pieces, the shipped templates and plain text replacement.
 */
#include "core/FileUtils.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "core/Utils.h"
#include "platform/win/TextConversion.h"
#include "platform/xml/XmlDocument.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

using testing_support::ReadFileText;
using testing_support::WriteFileText;

namespace {

const std::string kShippedTemplates = std::string(QX_SOURCE_DIR) + "/server_process/conf/";

// A template that copies each entry's name into a paragraph and keeps the words the page
// writer adapts.
constexpr const char *kNamesTemplate = R"(<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="utf-8"/>
  <xsl:template match="/">
    <html><head><title>utf-8</title></head><body>
      <table><tr><td align="left">Unavailable</td><td align="right">Private</td></tr></table>
      <xsl:for-each select="//Entry"><p><xsl:value-of select="FullName"/></p></xsl:for-each>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
)";

// The text as XML character data.
std::string XmlEscaped(std::string text)
{
    // The ampersand goes first; after the others it would escape their results again, turning
    // "&lt;" into "&amp;lt;".
    ReplaceAll(text, std::string("&"), std::string("&amp;"));
    ReplaceAll(text, std::string("<"), std::string("&lt;"));
    ReplaceAll(text, std::string(">"), std::string("&gt;"));
    return text;
}

// The name is inserted without escaping, so a caller can pass references; text with a bare "<" or
// "&" would need XmlEscaped first.
std::string Document(const std::string &name)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QXGroupDirectory>\n<Entry>\n<FullName>" + name +
           "</FullName>\n</Entry>\n</QXGroupDirectory>\n";
}

// Path puts a test's files under the state folder of the base class. SetUp opens the log and
// writes the names template; TearDown drops loaded strings and closes the log.
class FileUtilsTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        // A log left open elsewhere is closed before the options change and this test's own file
        // is opened.
        CloseLogFile();
        SetLogOptions(LOG_DEBUG, 1 << 20);
        OpenLogFile("FileUtils_Log.txt");
        m_template = Path("Names.xsl");
        WriteFileText(m_template, kNamesTemplate);
    }
    void TearDown() override
    {
        // Strings loaded by one test, such as the French ones, must not reach the pages of the
        // next.
        ResourceLoader::FreeModule();
        CloseLogFile();
    }

    std::string Path(const std::string &name) const { return StateRootPath() + "/" + name; }
    std::string Log() const { return ReadFileText(GetLogFilePath("FileUtils_Log.txt")); }

    // Renders through the narrow variant in the code page `encoding`, or the wide variant
    // (always UTF-8).
    bool Render(bool wide, const std::string &xml, const std::string &xsl, const std::string &page,
                const std::string &encoding)
    {
        if (!wide)
            return CFileUtils::FormHTMLPage(xml, xsl, page, encoding);
        // The BSTR belongs to this function, so the result is kept until the string has been
        // freed.
        BSTR data = Utf8ToBstr(xml);
        const bool produced = CFileUtils::FormHTMLPage(data, xsl, page);
        SysFreeString(data);
        return produced;
    }

    std::string m_template;
};

// Visits every element of an HTML page as a browser would parse it.
void VisitHtml(const std::string &page, const std::function<void(xmlNodePtr)> &visit)
{
    // The HTML parser repairs what it can instead of stopping, as a browser does, and here neither
    // reports problems nor touches the network. A null document ends the visit with a failed
    // assertion.
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    ASSERT_NE(doc, nullptr);
    // Follows siblings in the loop and children by recursion; a std::function, captured by
    // reference, lets the lambda call itself.
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (; node != nullptr; node = node->next) {
            if (node->type == XML_ELEMENT_NODE) {
                visit(node);
                walk(node->children);
            }
        }
    };
    // Nodes belong to the document, so visit must not keep their pointers after this function
    // frees it.
    walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
}

} // namespace

// Each case breaks one stage: parsing the data, finding the template, loading it, transforming.
// The call returns false, yet an error page is still written under the requested name, with
// message, reason and closing line in that order.
TEST_F(FileUtilsTest, EachFailureLeavesItsErrorPageAndLogEntry)
{
    WriteFileText(Path("Broken.xsl"), "<xsl:stylesheet");
    WriteFileText(Path("Failing.xsl"), R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/"><xsl:message terminate="yes">stop</xsl:message></xsl:template>
</xsl:stylesheet>)");
    struct Case {
        const char *name;
        std::string xml;
        std::string xsl;
        std::string message;
        std::string reason; // a part of the reason
        const char *logSuffix;
    };
    // An empty reason is found in every text, so those two cases leave the reason's wording open.
    const Case cases[] = {
        {"data not well-formed", "<QXGroupDirectory><Entry></QXGroupDirectory>", m_template,
         "The XML file could not be loaded.", "mismatch", ". Load XML data failed."},
        {"template missing", Document("A"), Path("Missing.xsl"), "The XSL file could not be found.",
         Path("Missing.xsl") + " does not exist.", ". XSL file not found."},
        {"template not well-formed", Document("A"), Path("Broken.xsl"), "The XSL file could not be loaded.", "",
         ". XSL file could not be loaded."},
        {"transformation fails", Document("A"), Path("Failing.xsl"),
         "The HTML file could not be generated due to an XSL transformation error.", "",
         ". XSL transformation failed."},
    };
    for (bool wide : {false, true}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + (wide ? ", wide" : ", narrow"));
            const std::string page = Path("Page.html");
            EXPECT_FALSE(Render(wide, c.xml, c.xsl, page, "windows-1252"));
            const std::string text = ReadFileText(page);
            EXPECT_EQ(text.rfind(c.message + "\n<br>\nReason: ", 0), 0u) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
            EXPECT_TRUE(text.ends_with("\n<br>\nPlease contact your service provider.")) << text;
            EXPECT_NE(Log().find("CFileUtils.FormHTMLPage\nCould not form HTML file for: " + page + c.logSuffix),
                      std::string::npos);
        }
    }
}

// The narrow page carries its code page's label, the wide one "utf-8": the label its bytes are in.
TEST_F(FileUtilsTest, PageCarriesTheLabelAndSwapsAlignmentsOnlyForRightToLeftArabic)
{
    struct Case {
        const char *language;
        int rtl;
        bool swapped;
    };
    // Both conditions count: "custom" with rtlSupport 0 and "fr_FR" with rtlSupport 1 keep the
    // template's layout.
    const Case cases[] = {{"custom", 1, true}, {"custom", 0, false}, {"fr_FR", 1, false}, {"", 0, false}};
    for (const Case &c : cases) {
        testing_support::SeedRegistry(std::string("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n") +
                                      "\"langExt\"=\"" + c.language + "\"\n\"rtlSupport\"=dword:" +
                                      std::to_string(c.rtl) + "\n");
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(c.language) + " rtl " + std::to_string(c.rtl) + (wide ? " wide" : " narrow"));
            const std::string page = Path("Page.html");
            ASSERT_TRUE(Render(wide, Document("A"), m_template, page, "windows-1255"));
            const std::string text = ReadFileText(page);
            const std::string label = wide ? "utf-8" : "windows-1255";
            EXPECT_NE(text.find("<title>" + label + "</title>"), std::string::npos) << text;
            // The template has no charset; the HTML serialiser adds it in a meta element.
            EXPECT_NE(text.find("charset=" + label + "\""), std::string::npos) << text;
            // The template itself says utf-8 in its title, so the narrow page passes only if that
            // was replaced; the wide page must not name windows-1255.
            EXPECT_EQ(text.find(wide ? "windows-1255" : "utf-8"), std::string::npos) << text;
            // When swapped, the tag with the dir attribute must be the first html tag; otherwise
            // it must be absent.
            EXPECT_EQ(text.find("<html dir=\"rtl\""), c.swapped ? 0u + text.find("<html") : std::string::npos);
            const std::string cells = c.swapped ? "<td align=\"right\">Unavailable</td>\n<td align=\"left\">Private</td>"
                                                : "<td align=\"left\">Unavailable</td>\n<td align=\"right\">Private</td>";
            EXPECT_NE(text.find(cells), std::string::npos) << text;
        }
    }
}

// Only the template's own words and layout are adapted to the user; the data a page shows is
// never changed, whatever words it holds.
TEST_F(FileUtilsTest, TheTemplatesWordsAreAdaptedAndTheDataIsShownAsItIs)
{
    testing_support::SeedRegistry("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                                  "\"langExt\"=\"custom\"\n\"rtlSupport\"=dword:00000001\n");
    // Each line pairs a resource number with its text; 10078 replaces the word "Unavailable" and
    // 10133 the word "Private".
    WriteFileText(Path("French.dll"), "10078=Indisponible\n10133=Priv\xC3\xA9\n");
    ASSERT_TRUE(ResourceLoader::_LoadFile(Path("French.dll")));
    // Each name contains something the adaptation replaces in the template: a word, the label, an
    // alignment or the html tag.
    const std::string names[] = {"Unavailable Room", "PrivateBank", "utf-8 Systems",
                                 "Desk align=\"left\" <html>"};
    std::string entries;
    for (const std::string &name : names)
        entries += "<Entry><FullName>" + XmlEscaped(name) + "</FullName></Entry>";
    const std::string xml = "<QXGroupDirectory>" + entries + "</QXGroupDirectory>";
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "wide" : "narrow");
        const std::string page = Path("Page.html");
        ASSERT_TRUE(Render(wide, xml, m_template, page, "windows-1252"));
        // The narrow page is converted back to UTF-8, so one set of expected texts serves both
        // variants.
        const std::string text =
            wide ? ReadFileText(page) : *CodePageToUtf8(ReadFileText(page), "windows-1252");
        const std::string label = wide ? "utf-8" : "windows-1252";
        EXPECT_NE(text.find("<html dir=\"rtl\">"), std::string::npos) << text;
        EXPECT_NE(text.find("<title>" + label + "</title>"), std::string::npos) << text;
        EXPECT_NE(text.find("<td align=\"right\">Indisponible</td>\n<td align=\"left\">Priv\xC3\xA9</td>"),
                  std::string::npos)
            << text;
        // The names come out unchanged apart from HTML escaping, which touches "<" and ">" but not
        // the quotes in text.
        for (const char *shown : {"<p>Unavailable Room</p>", "<p>PrivateBank</p>", "<p>utf-8 Systems</p>",
                                  "<p>Desk align=\"left\" &lt;html&gt;</p>"})
            EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
    }
}

TEST_F(FileUtilsTest, Utf8PageOfChineseTextIsExactlyTheMarkAndTheText)
{
    const std::string name = "中文目录名称测试";
    const std::string page = Path("Page.html");
    ASSERT_TRUE(Render(true, Document(name), m_template, page, "utf-8"));
    const std::string text = ReadFileText(page);
    // EF BB BF is the UTF-8 byte order mark; the html tag follows at once, with no dir attribute.
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF<html>", 0), 0u) << text;
    EXPECT_NE(text.find("<p>" + name + "</p>"), std::string::npos);
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_EQ(text.back(), '\n') << "the transformation's last byte";
}

TEST_F(FileUtilsTest, NarrowPageIsInItsCodePageWithReferencesForTheRest)
{
    const std::string page = Path("Page.html");
    // Windows-1252 has é at E9 and the euro at 80; 中 (U+4E2D, decimal 20013) has no place there
    // and becomes a numeric reference.
    ASSERT_TRUE(Render(false, Document("Café € 中"), m_template, page, "windows-1252"));
    const std::string text = ReadFileText(page);
    EXPECT_NE(text.find("<p>Caf\xE9 \x80 &#20013;</p>"), std::string::npos) << text;
    EXPECT_TRUE(CodePageToUtf8(text, "windows-1252", EUnmappable::Fail).has_value());
}

TEST_F(FileUtilsTest, DataReachesThePageAsTextOnly)
{
    // The names are XML-escaped once, so parsing yields the raw characters; the third and fourth
    // are escaped twice, leaving a character reference that is decoded in a further step.
    const char *names[] = {
        "&lt;script&gt;alert(1)&lt;/script&gt;",     "x&quot; onmouseover=&quot;alert(1)",
        "&amp;#39;);alert(1);//",                     "javascript&amp;#58;alert(1)",
        "&lt;a href=&quot;javascript:alert(1)&quot;&gt;x&lt;/a&gt;",
    };
    for (bool wide : {false, true}) {
        for (const char *name : names) {
            SCOPED_TRACE(name);
            const std::string page = Path("Page.html");
            ASSERT_TRUE(Render(wide, Document(name), kShippedTemplates + "GroupDirectory.xsl", page, "utf-8"));
            // Looks at elements and attributes, not at the page's text, where these words may well
            // appear. The checks cover the template's own markup too, so GroupDirectory.xsl itself
            // can put no script element, no attribute starting with "on" and no javascript value
            // into this page.
            VisitHtml(ReadFileText(page), [](xmlNodePtr element) {
                EXPECT_STRNE(reinterpret_cast<const char *>(element->name), "script");
                for (xmlAttrPtr attribute = element->properties; attribute; attribute = attribute->next) {
                    const std::string attributeName = reinterpret_cast<const char *>(attribute->name);
                    EXPECT_NE(attributeName.rfind("on", 0), 0u) << attributeName;
                    xmlChar *value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attribute));
                    EXPECT_EQ(std::string(reinterpret_cast<char *>(value)).find("javascript"), std::string::npos);
                    xmlFree(value);
                }
            });
        }
    }
}

TEST_F(FileUtilsTest, DataReferencesAreDecodedOnceSoADoubleEscapeLosesOneLevel)
{
    const std::string page = Path("Page.html");
    // XML parsing takes one level off, to "A &amp;amp; B &#233;"; the single decoding then gives
    // "A &amp; B é", and writing HTML escapes the ampersand, to "A &amp;amp; B é".
    ASSERT_TRUE(Render(false, Document("A &amp;amp;amp; B &amp;#233;"), m_template, page, "utf-8"));
    EXPECT_NE(ReadFileText(page).find("<p>A &amp;amp; B \xC3\xA9</p>"), std::string::npos) << ReadFileText(page);
}

TEST_F(FileUtilsTest, PagesArePrivateAndNeverWrittenThroughALink)
{
    const std::string target = Path("Target.txt");
    WriteFileText(target, "keep");
    const std::string page = Path("Page.html");
    // The page's path is a link to Target.txt before the render; writing through it would
    // overwrite "keep".
    std::filesystem::create_symlink(target, page);
    ASSERT_TRUE(Render(false, Document("A"), m_template, page, "utf-8"));
    EXPECT_EQ(ReadFileText(target), "keep");
    struct stat info {};
    // lstat looks at the path itself, not at what a link points to, so this shows that a regular
    // file has taken the link's place, readable and writable by its owner alone.
    ASSERT_EQ(::lstat(page.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    std::filesystem::remove(page);
    std::filesystem::create_symlink(target, page);
    CFileUtils::ClobberFile(page);
    // symlink_status does not follow the link, so a link left behind would still count as
    // existing.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(page)));
    EXPECT_EQ(ReadFileText(target), "keep");
}

TEST_F(FileUtilsTest, AChangedTemplateOrIncludedFileTakesEffectInTheNextPage)
{
    // A template that takes its title from a file it includes.
    const std::string outer = Path("Outer.xsl"), included = Path("Title.xsl"), page = Path("Page.html");
    // The title sits in a file of its own, so the test can change it while Outer.xsl stays as it
    // was.
    auto writeTitle = [&](const std::string &title) {
        WriteFileText(included, R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:variable name="title">)" + title + R"(</xsl:variable>
</xsl:stylesheet>)");
    };
    auto writeOuter = [&](const std::string &paragraph) {
        WriteFileText(outer, R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:include href="Title.xsl"/>
  <xsl:output method="html" encoding="utf-8"/>
  <xsl:template match="/"><html><body><h1><xsl:value-of select="$title"/></h1>)" + paragraph +
                                R"(</body></html></xsl:template>
</xsl:stylesheet>)");
    };
    // The page shows the title and the paragraph.
    auto renders = [&](const std::string &title, const std::string &paragraph) {
        EXPECT_TRUE(Render(true, Document("A"), outer, page, "utf-8"));
        const std::string text = ReadFileText(page);
        return text.find("<h1>" + title + "</h1>") != std::string::npos && text.find(paragraph) != std::string::npos;
    };
    writeTitle("First");
    writeOuter("<p>one</p>");
    EXPECT_TRUE(renders("First", "<p>one</p>"));
    EXPECT_TRUE(renders("First", "<p>one</p>")) << "the kept template";

    // Only the included file changes here, so comparing Outer.xsl alone with its kept form would
    // miss it.
    writeTitle("Second title");
    EXPECT_TRUE(renders("Second title", "<p>one</p>")) << ReadFileText(page);
    writeOuter("<p>two, longer</p>");
    EXPECT_TRUE(renders("Second title", "<p>two, longer</p>")) << ReadFileText(page);

    // A template that breaks, or goes, after it was kept gives its error page.
    WriteFileText(outer, "<xsl:stylesheet");
    // The last working form of the template must not be used in place of the broken file.
    EXPECT_FALSE(Render(true, Document("A"), outer, page, "utf-8"));
    EXPECT_EQ(ReadFileText(page).rfind("The XSL file could not be loaded.", 0), 0u) << ReadFileText(page);
    writeOuter("<p>three</p>");
    EXPECT_TRUE(renders("Second title", "<p>three</p>"));
    // The absence of the included file is reported as a failure of transformation, not of loading,
    // although Outer.xsl itself is unchanged.
    std::filesystem::remove(included);
    EXPECT_FALSE(Render(true, Document("A"), outer, page, "utf-8"));
    EXPECT_EQ(ReadFileText(page).rfind("The HTML file could not be generated due to an XSL transformation error.", 0),
              0u)
        << ReadFileText(page);
    std::filesystem::remove(outer);
    EXPECT_FALSE(Render(true, Document("A"), outer, page, "utf-8"));
    EXPECT_EQ(ReadFileText(page).rfind("The XSL file could not be found.", 0), 0u) << ReadFileText(page);
}

TEST_F(FileUtilsTest, ThePageIsTheOnlyFileAPageLeaves)
{
    const std::string page = Path("Page.html");
    // Lists regular files directly in the state folder, sorted because directory order is
    // unspecified; the log does not appear, so it lies elsewhere.
    const auto files = [&] {
        std::vector<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(StateRootPath()))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    for (bool wide : {false, true})
        ASSERT_TRUE(Render(wide, Document("A"), m_template, page, "windows-1252"));
    EXPECT_EQ(files(), (std::vector<std::string>{"Names.xsl", "Page.html"}));
    // A transformation that fails after its page was begun leaves its error page alone.
    WriteFileText(Path("Failing.xsl"),
                  R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/"><html><body><xsl:message terminate="yes">stop</xsl:message></body></html></xsl:template>
</xsl:stylesheet>)");
    for (bool wide : {false, true})
        EXPECT_FALSE(Render(wide, Document("A"), Path("Failing.xsl"), page, "windows-1252"));
    EXPECT_EQ(files(), (std::vector<std::string>{"Failing.xsl", "Names.xsl", "Page.html"}));
}

// A page far larger than the pieces the serialiser hands over is its whole text, adapted to the
// user: each of its template's words and alignments replaced once, in turn.
TEST_F(FileUtilsTest, ALargePageIsAdaptedAsItsWholeTextWouldBe)
{
    testing_support::SeedRegistry("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
                                  "\"langExt\"=\"custom\"\n\"rtlSupport\"=dword:00000001\n");
    // Words, alignments and data sit side by side in every row, so replacements are spread over
    // the whole page.
    WriteFileText(Path("Cells.xsl"),
                  R"(<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="utf-8"/>
  <xsl:template match="/"><html><head><title>utf-8</title></head><body><table>
    <xsl:for-each select="//Entry"><tr><td align="left"><xsl:value-of select="FullName"/>Unavailable</td>
      <td align="right">Private<xsl:value-of select="FullName"/>utf-8</td></tr></xsl:for-each>
  </table></body></html></xsl:template>
</xsl:stylesheet>)");
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<QXGroupDirectory>\n";
    // Name lengths run from 0 to 22, so the replaced words drift against any fixed piece boundary
    // and can fall across one.
    for (int entry = 0; entry < 3000; ++entry)
        xml += "<Entry>\n<FullName>" + std::string(entry % 23, 'n') + "</FullName>\n</Entry>\n";
    xml += "</QXGroupDirectory>\n";
    XmlDocument data = XmlDocument::Create();
    ASSERT_TRUE(data.loadXML(xml));
    XmlDocument style = XmlDocument::Create();
    ASSERT_TRUE(style.load(Path("Cells.xsl")));
    // The same transformation in one piece and without adaptation, as the base for the expected
    // page.
    const std::string plain = data.transformNode(style);
    // The data holds none of the words, so the page is the plain page with each of them replaced.
    const auto adapted = [&](const std::string &label) {
        std::string expected = plain;
        // Applied in this order. The last three swap the alignments through a temporary value:
        // without it, left turned into right would be turned back by the next replacement. The
        // words come from ResourceLoader, so they match whatever strings are loaded.
        const std::pair<std::string, std::string> replacements[] = {
            {"utf-8", label},
            {"Unavailable", ResourceLoader::GetString(10078)},
            {"Private", ResourceLoader::GetString(10133)},
            {"<html", "<html dir=\"rtl\""},
            {"align=\"left", "align=\"fix"},
            {"align=\"right", "align=\"left"},
            {"align=\"fix", "align=\"right"},
        };
        for (const auto &[from, to] : replacements)
            ReplaceAll(expected, from, to);
        return expected;
    };
    ASSERT_GT(plain.size(), 100000u);
    const std::string page = Path("Page.html");
    ASSERT_TRUE(Render(true, xml, Path("Cells.xsl"), page, "windows-1255"));
    // Compared inside EXPECT_TRUE, so a difference prints the short message instead of two pages
    // of over 100000 bytes.
    EXPECT_TRUE(ReadFileText(page) == "\xEF\xBB\xBF" + adapted("utf-8")) << "the wide variant's page differs";
    ASSERT_TRUE(Render(false, xml, Path("Cells.xsl"), page, "windows-1255"));
    EXPECT_TRUE(ReadFileText(page) ==
                Utf8ToCodePage(adapted("windows-1255"), "windows-1255", EUnmappable::CharacterReference))
        << "the narrow variant's page differs";
}

// Data held in pieces, cut anywhere (inside a character too), makes the page (or the error page)
// of the whole text.
TEST_F(FileUtilsTest, DataInPiecesMakesThePageOfTheWholeText)
{
    // One document has characters of two, three and four bytes and a reference escaped twice; the
    // other is not well-formed and yields the error page.
    const std::string documents[] = {Document("Caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 &amp;#233;"),
                                     "<QXGroupDirectory><Entry></QXGroupDirectory>"};
    for (const std::string &document : documents) {
        const std::string page = Path("Page.html");
        const bool whole = Render(true, document, m_template, page, "utf-8");
        const std::string expected = ReadFileText(page);
        // Pieces of one byte split each multi-byte character, and the reference as well.
        for (std::size_t size : {1, 2, 5, 64}) {
            SCOPED_TRACE(document + ", pieces of " + std::to_string(size));
            std::vector<std::string_view> pieces;
            // The pieces are views into document, which outlives them; substr shortens the last
            // one.
            for (std::size_t at = 0; at < document.size(); at += size)
                pieces.push_back(std::string_view(document).substr(at, size));
            // Without this, the page of the previous size would satisfy the comparison even if
            // nothing was written.
            std::filesystem::remove(page);
            EXPECT_EQ(CFileUtils::FormPiecesHTMLPage(pieces, m_template, page), whole);
            EXPECT_EQ(ReadFileText(page), expected);
        }
    }
}

TEST_F(FileUtilsTest, ShippedTemplatesShowEveryField)
{
    struct Case {
        const char *file;
        std::string xml;
        std::vector<std::string> shown;
    };
    const std::string entry = "<Entry>\n<DefaultPhone>5551234</DefaultPhone><Department>Sales</Department>"
                              "<ExtensionNumber>1234</ExtensionNumber><FullName>Ann Lee</FullName>\n</Entry>\n";
    // The expected texts are listed in page order. For the call history that differs from the
    // data: the dialled call comes second in the XML but first on the page, under "Placed Calls",
    // and "Received Calls" appears though the data has no such entry.
    const Case cases[] = {
        {"GroupDirectory.xsl", "<QXGroupDirectory>\n" + entry + "</QXGroupDirectory>",
         {"5551234", "Sales", "1234", "Ann Lee"}},
        {"PersonalDirectory.xsl", "<QXPersonalDirectory>\n" + entry + "</QXPersonalDirectory>", {"5551234", "Ann Lee"}},
        {"SpeedDials.xsl",
         "<QXSpeedDial>\n<SpeedDial8>\n<Entry>\n<Description>Boss</Description><SpeedDial8>2</SpeedDial8>\n"
         "</Entry>\n</SpeedDial8>\n</QXSpeedDial>",
         {"Boss", "2"}},
        {"SearchResults.xsl",
         "<SearchResults>\n" + entry +
             "<Entry>\n<Message>Search timeout exceeded.</Message>\n</Entry>\n</SearchResults>",
         {"Ann Lee", "Search timeout exceeded."}},
        {"CallHistory.xsl",
         "<QXCallHistory>\n<Entry>\n<CallTime>2026-12-01, 10:00:00</CallTime><CallType>MissedCalls</CallType>"
         "<DefaultPhone>5559876</DefaultPhone><FullName>Bo</FullName>\n</Entry>\n<Entry>\n"
         "<CallType>DialedCalls</CallType><DefaultPhone>5550000</DefaultPhone><FullName>Cy</FullName>\n</Entry>\n"
         "</QXCallHistory>",
         {"Placed Calls", "5550000", "Missed Calls", "2026-12-01, 10:00:00", "5559876", "Received Calls"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const std::string page = Path("Page.html");
        ASSERT_TRUE(Render(true, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n" + c.xml, kShippedTemplates + c.file,
                           page, "utf-8"));
        const std::string text = ReadFileText(page);
        EXPECT_NE(text.find("charset=utf-8"), std::string::npos) << text;
        std::size_t after = 0;
        // Each search starts at the previous match, so "1234" has to follow "Sales" and is not
        // satisfied by the earlier 5551234. After a miss the start stays, and the remaining texts
        // are still checked.
        for (const std::string &shown : c.shown) {
            const std::size_t at = text.find(shown, after);
            EXPECT_NE(at, std::string::npos) << shown << " in order in\n" << text;
            after = at == std::string::npos ? after : at;
        }
    }
}

TEST(FileUtilsReplaceTest, ReplacesLeftToRightWithoutRescanningTheInsertedText)
{
    struct Case {
        std::u16string text, oldText, newText, expected;
    };
    // A search resumes after the inserted text. "&amp;amp;" therefore becomes "&amp;", and
    // replacing "aa" by "a" in "xaaa" gives "xaa", not "xa". The replacement that contains its own
    // search word ends for the same reason, and an empty search text changes nothing.
    const Case cases[] = {
        {u"a-b-c", u"-", u"+", u"a+b+c"},
        {u"Unavailable, Unavailable", u"Unavailable", u"Not Unavailable", u"Not Unavailable, Not Unavailable"},
        {u"&amp;amp;", u"&amp;", u"&", u"&amp;"},
        {u"same", u"same", u"same", u"same"},
        {u"text", u"", u"x", u"text"},
        {u"no match", u"x", u"y", u"no match"},
        {u"aaaa", u"aa", u"b", u"bb"},
        {u"xaaa", u"aa", u"a", u"xaa"},
        {u"align=\"left\" align=\"left\"", u"align=\"left", u"align=\"fix", u"align=\"fix\" align=\"fix\""},
    };
    for (const Case &c : cases) {
        std::u16string text = c.text;
        CFileUtils::ReplaceAllWide(text, c.oldText, c.newText);
        EXPECT_EQ(text, c.expected);
    }
}

TEST_F(FileUtilsTest, NullFilesAreRefused)
{
    EXPECT_FALSE(CFileUtils::WriteText(nullptr, "x"));
    EXPECT_FALSE(CFileUtils::WriteUtf8Text(nullptr, nullptr));
    EXPECT_FALSE(CFileUtils::FlushFile(nullptr));
    EXPECT_FALSE(CFileUtils::CloseFile(nullptr));
    // The folder "none" does not exist, so opening fails: OpenFile gives null and SaveTextFile
    // false.
    EXPECT_EQ(CFileUtils::OpenFile(Path("none/x"), "r"), nullptr);
    EXPECT_FALSE(CFileUtils::SaveTextFile(Path("none/x"), "x"));
}
