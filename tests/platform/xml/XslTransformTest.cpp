/*
 * Runs stylesheets over small documents and compares the text that comes out, through two routes:
 * a stylesheet document given to transformNode, and a compiled XslTemplate given to
 * transformAndDiscard. The fixture's helpers parse the data from a string but write the stylesheet
 * to page.xsl under the state root, so that includes have a folder to resolve against and FromFile
 * can compile the same file. The tests therefore share that one path, and the latest Stylesheet
 * call decides what it holds. The later tests also cover streaming in pieces, the reuse of
 * compiled templates and edits made before compilation.
 */
#include "platform/xml/XmlDocument.h"
#include "platform/xml/XslTemplate.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

class XslTransformTest : public testing_support::StateRootTest {
protected:
    // The check is an EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value; after a failed parse the test goes on with whatever document is left.
    XmlDocument Data(const std::string &text)
    {
        XmlDocument doc = XmlDocument::Create();
        EXPECT_TRUE(doc.loadXML(text)) << doc.parseError().reason;
        return doc;
    }

    // Writes page.xsl anew on each call, so a template compiled from that path later gets the
    // latest text, while documents returned earlier were already loaded. Both arguments go in as
    // raw markup, output before body, and must be well-formed with their own quotes and escapes.
    XmlDocument Stylesheet(const std::string &body, const std::string &output = "")
    {
        std::string path = StateRootPath() + "/page.xsl";
        testing_support::WriteFileText(
            path, "<?xml version='1.0' encoding='utf-8'?>\n"
                  "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>" +
                      output + body + "</xsl:stylesheet>");
        XmlDocument doc = XmlDocument::Create();
        EXPECT_TRUE(doc.load(path)) << doc.parseError().reason;
        return doc;
    }
};

TEST_F(XslTransformTest, RendersHtmlAsUtf8)
{
    // The names are UTF-8 bytes under a declaration that says ISO-8859-1. The page must show the
    // same bytes, so the declaration must not lead to a second decoding.
    XmlDocument data = Data("<?xml version='1.0' encoding='ISO-8859-1'?>"
                            "<contacts><contact name='\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E'/>"
                            "<contact name='A &amp; B'/></contacts>");
    // The empty head gives the HTML serialiser a place for the meta element that is checked below.
    XmlDocument style =
        Stylesheet("<xsl:template match='/'><html><head/><body><xsl:for-each select='//contact'>"
                   "<p align='left'><xsl:value-of select='@name'/></p></xsl:for-each>"
                   "</body></html></xsl:template>",
                   "<xsl:output method='html' encoding='utf-8'/>");
    std::string page = data.transformNode(style);
    EXPECT_NE(page.find("<p align=\"left\">\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E</p>"), std::string::npos)
        << page;
    // In the parsed tree the name holds a bare ampersand; the serialiser has to escape it again.
    EXPECT_NE(page.find("A &amp; B"), std::string::npos) << page;
    EXPECT_NE(page.find("charset=utf-8"), std::string::npos)
        << "the meta element names the encoding as written";
    EXPECT_EQ(data.documentElement().getAttribute("name"), std::nullopt) << "the data stays unchanged";
}

TEST_F(XslTransformTest, IncludesLocalStylesheets)
{
    testing_support::WriteFileText(
        StateRootPath() + "/part.xsl",
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:template match='a'>[<xsl:value-of select='.'/>]</xsl:template>"
        "</xsl:stylesheet>");
    // The relative href resolves against the place page.xsl was loaded from, which is why part.xsl
    // is written into the same folder.
    XmlDocument style = Stylesheet("<xsl:include href='part.xsl'/>", "<xsl:output method='text'/>");
    // No template matches the root or r, so XSLT's built-in rules walk down to each a in document
    // order: "[1]" and then "[2]".
    EXPECT_EQ(Data("<r><a>1</a><a>2</a></r>").transformNode(style), "[1][2]");
}

TEST_F(XslTransformTest, NeverWritesFiles)
{
    std::string target = StateRootPath() + "/written.html";
    // Two spellings of the same request, the xsl:document element and the EXSLT extension element,
    // each with an absolute path as its target.
    const std::string writers[] = {
        "<xsl:template match='/'><xsl:document href='" + target + "'><x/></xsl:document></xsl:template>",
        "<xsl:template match='/' xmlns:exsl='http://exslt.org/common' extension-element-prefixes='exsl'>"
        "<exsl:document href='" +
            target + "'><x/></exsl:document></xsl:template>",
    };
    for (const std::string &body : writers) {
        SCOPED_TRACE(body);
        XmlDocument style = Stylesheet(body);
        // Raising and finishing quietly are both accepted here; what counts for each writer is
        // that the target does not exist afterwards.
        try {
            Data("<r/>").transformNode(style);
        } catch (const XmlError &) {
            // refused by the security preferences
        }
        EXPECT_FALSE(std::filesystem::exists(target));
    }
    // For the xsl:document form the refusal must also reach the caller as an XmlError, not just
    // leave the file unwritten.
    XmlDocument style = Stylesheet(writers[0]);
    EXPECT_THROW(Data("<r/>").transformNode(style), XmlError);
}

TEST_F(XslTransformTest, BrokenStylesheetsRaiseWithAReason)
{
    // Well-formed XML whose root is no stylesheet element: it loads, and the error has to come
    // from the transformation.
    XmlDocument notXsl = Data("<notAStylesheet/>");
    EXPECT_THROW(Data("<r/>").transformNode(notXsl), XmlError);
    // The faulty XPath sits in a well-formed attribute, so the load inside Stylesheet succeeds and
    // the expression is rejected later, when transformNode uses the stylesheet.
    XmlDocument style = Stylesheet("<xsl:template match='/'><xsl:value-of select='//['/></xsl:template>");
    try {
        Data("<r/>").transformNode(style);
        FAIL();
    } catch (const XmlError &error) {
        EXPECT_STRNE(error.what(), "");
    }
}

} // namespace

// Transforming a document's own content, without the copy, gives the very same text, hides the
// declaration node the same way, raises the same way, and leaves the document empty.
TEST_F(XslTransformTest, TransformingWithoutACopyGivesTheSameTextAndEmptiesTheDocument)
{
    const std::string data =
        "<?xml version='1.0' encoding='UTF-8'?>\n<!-- list -->\n<r><a n='1'>x &amp; y</a>"
        "<?go now?><a n='2'>\xE4\xB8\xAD</a></r>";
    struct Case {
        const char *what;
        std::string body, output;
    };
    // The expected text is not written out: transformNode's result on a fresh copy of the data is
    // the measure. In the last case the sheet gives "[go]21", the instruction's name and then the
    // n values in descending order; a declaration node that showed through as an instruction would
    // add "[xml]".
    const Case cases[] = {
        {"html, indented",
         "<xsl:template match='/'><html><body><xsl:for-each select='//a'><td align='left'><b>"
         "<xsl:value-of select='local-name()'/></b>: <xsl:value-of "
         "select='.'/></td></xsl:for-each></body></html>"
         "</xsl:template>",
         "<xsl:output method='html' encoding='utf-8' indent='yes'/>"},
        {"every top-level node, as copies",
         "<xsl:template match='/'><all><xsl:copy-of select='node()'/></all></xsl:template>",
         "<xsl:output method='xml'/>"},
        {"processing instructions and sorting",
         "<xsl:template match='/'><xsl:for-each select='//processing-instruction()'>[<xsl:value-of "
         "select='name()'/>]"
         "</xsl:for-each><xsl:for-each select='//a'><xsl:sort select='@n' order='descending'/><xsl:value-of "
         "select='@n'/></xsl:for-each></xsl:template>",
         "<xsl:output method='text'/>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const XmlDocument style = Stylesheet(c.body, c.output);
        const std::string copied = Data(data).transformNode(style);
        // A second parse of the same text, because this call uses up the document's content while
        // the one above works on a copy.
        XmlDocument own = Data(data);
        // Taken before the transformation, so that it points into the content about to be
        // discarded and shows that the node outlives its removal from the document.
        const XmlNode kept = own.documentElement();
        EXPECT_EQ(own.transformAndDiscard(style), copied);
        EXPECT_FALSE(own.documentElement());
        EXPECT_FALSE(own.firstChild());
        EXPECT_EQ(kept.getAttribute("n"), std::nullopt) << "a handle into the old content stays usable";
        EXPECT_EQ(kept.nodeName(), "r");
    }
    XmlDocument own = Data(data);
    // The call to an unknown function is valid XPath syntax, so this failure arises when the
    // expression is evaluated, unlike the malformed path in the broken stylesheet test.
    EXPECT_THROW(
        own.transformAndDiscard(Stylesheet("<xsl:template match='/'><xsl:value-of select='nosuch(1)'/>"
                                           "</xsl:template>")),
        XmlError);
}

// The result handed over in pieces as it is serialised is the text a transformation returns; a
// piece refused ends the serialisation, and a transformation that fails hands over nothing.
TEST_F(XslTransformTest, TheResultInPiecesIsTheTextAndARefusedPieceEndsIt)
{
    std::string data = "<r>";
    // Each entry yields a cell of at least 35 bytes, so the page exceeds 100,000 bytes, enough
    // that a serialiser working in steps hands over several pieces.
    for (int entry = 0; entry < 3000; ++entry)
        data += "<a n='" + std::to_string(entry) + "'>x &amp; \xE4\xB8\xAD " + std::to_string(entry) + "</a>";
    data += "</r>";
    const XmlDocument style = Stylesheet("<xsl:template match='/'><html><body><xsl:for-each select='//a'>"
                                         "<td align='left'><xsl:value-of select='.'/></td></xsl:for-each>"
                                         "</body></html></xsl:template>",
                                         "<xsl:output method='html' encoding='utf-8' indent='yes'/>");
    XmlParseError error;
    // Compiles the file that the Stylesheet call above has just written, so the template and the
    // style document hold the same stylesheet and their results can be compared.
    const std::shared_ptr<XslTemplate> compiled = XslTemplate::FromFile(StateRootPath() + "/page.xsl", error);
    ASSERT_TRUE(compiled);
    const std::string whole = Data(data).transformNode(style);

    std::vector<std::string> pieces;
    XmlDocument streamed = Data(data);
    EXPECT_TRUE(streamed.transformAndDiscard(*compiled, [&](std::string_view piece) {
        // The piece is copied into a string because a view does not own the text it shows.
        pieces.emplace_back(piece);
        return true;
    }));
    std::string joined;
    for (const std::string &piece : pieces)
        joined += piece;
    EXPECT_EQ(joined, whole);
    // One single piece holding the whole page would pass the comparison above too; the count shows
    // that the text came in steps.
    EXPECT_GT(pieces.size(), 3u) << "a page of " << whole.size() << " bytes is handed over as it is made";

    int offered = 0;
    XmlDocument refused = Data(data);
    // The first piece makes offered 1 and is accepted, the second makes it 2 and is refused. The
    // refusal comes back as false, not as an exception.
    EXPECT_FALSE(refused.transformAndDiscard(*compiled, [&](std::string_view) { return ++offered < 2; }));
    EXPECT_EQ(offered, 2) << "nothing is offered after the refused piece";

    // Called for the file it writes: page.xsl is replaced, and the next FromFile must compile the
    // new text although the same path was compiled above. The message ends the run inside the html
    // element, when part of a result already exists, and even that part must not be handed over.
    Stylesheet("<xsl:template match='/'><html><xsl:message terminate='yes'>stop</xsl:message></html>"
               "</xsl:template>");
    const std::shared_ptr<XslTemplate> failing = XslTemplate::FromFile(StateRootPath() + "/page.xsl", error);
    ASSERT_TRUE(failing);
    bool written = false;
    XmlDocument failed = Data(data);
    EXPECT_THROW(failed.transformAndDiscard(*failing,
                                            [&](std::string_view) {
                                                written = true;
                                                return true;
                                            }),
                 XmlError);
    EXPECT_FALSE(written);
}

namespace {

// A stylesheet in `folder` that includes its neighbour "part.xsl" and reads its neighbour
// "data.xml" with document(): "[title:name]" for the data "<r><a>name</a></r>".
std::string WriteNeighbours(const std::string &folder)
{
    // All three files share one folder and are named by bare relative names. The page has no
    // template of its own, so the output depends on part.xsl being found, and "title" on data.xml
    // being found from there.
    std::filesystem::create_directories(folder);
    testing_support::WriteFileText(
        folder + "/part.xsl",
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:template match='a'>[<xsl:value-of select=\"document('data.xml')/t\"/>:"
        "<xsl:value-of select='.'/>]</xsl:template></xsl:stylesheet>");
    testing_support::WriteFileText(folder + "/data.xml", "<t>title</t>");
    const std::string path = folder + "/page.xsl";
    testing_support::WriteFileText(
        path, "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
              "<xsl:include href='part.xsl'/><xsl:output method='text'/></xsl:stylesheet>");
    return path;
}

} // namespace

// A stylesheet finds the files it names next to it whatever its folder's name holds, and a kept
// template is compiled again only when one of them changes.
TEST_F(XslTransformTest, StylesheetsReadTheirNeighboursWhateverTheirFoldersNamesHold)
{
    // The names hold characters that mean something in a URI: '#' starts a fragment, '?' a query,
    // and "%20" and "%41" decode to a space and "A". A path used as a URI without escaping, or
    // decoded once too often, would lead to another folder.
    const char *const names[] = {"with space", "install\xC3\xA9", "a#b%20c?d[e]%", "%41"};
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const std::string path = WriteNeighbours(StateRootPath() + "/" + name + "/conf");
        XmlDocument style = XmlDocument::Create();
        ASSERT_TRUE(style.load(path)) << style.parseError().reason;
        EXPECT_EQ(Data("<r><a>name</a></r>").transformNode(style), "[title:name]");

        int edits = 0;
        // Counts the calls of the edit, which changes nothing, so the count tells how many files
        // were prepared for compilation.
        const SXslAdaptation counted{"counted", [&](XmlNode) { ++edits; }, ""};
        XmlParseError error;
        const auto compiled = XslTemplate::FromFile(path, error, counted);
        ASSERT_TRUE(compiled) << error.reason;
        XmlDocument data = Data("<r><a>name</a></r>");
        EXPECT_EQ(data.transformAndDiscard(*compiled), "[title:name]");
        // Checked after the transformation, so data.xml, which document() reads, is shown not to
        // pass through the edit.
        EXPECT_EQ(edits, 2) << "the stylesheet and the one it includes";
        // Compares pointers: the second call must return the very same template, not an equal one
        // compiled anew.
        EXPECT_EQ(XslTemplate::FromFile(path, error, counted), compiled)
            << "kept while its files are unchanged";
        // The included file changes while page.xsl stays as it was, so checking the main file
        // alone would return the outdated template.
        testing_support::WriteFileText(std::filesystem::path(path).replace_filename("part.xsl"),
                                       "<xsl:stylesheet version='1.0' "
                                       "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                       "<xsl:template match='a'>changed</xsl:template></xsl:stylesheet>");
        const auto recompiled = XslTemplate::FromFile(path, error, counted);
        ASSERT_TRUE(recompiled);
        XmlDocument again = Data("<r><a>name</a></r>");
        EXPECT_EQ(again.transformAndDiscard(*recompiled), "changed");
    }
}

// An adaptation edits every file of the template before it is compiled and names the output's
// encoding; the template compiled without it, or with another, stays as it was.
TEST_F(XslTransformTest, AnAdaptationEditsEveryFileAndDeclaresTheOutputsEncoding)
{
    testing_support::WriteFileText(
        StateRootPath() + "/part.xsl",
        "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
        "<xsl:template match='a'><p>part</p></xsl:template></xsl:stylesheet>");
    Stylesheet("<xsl:include href='part.xsl'/><xsl:template match='/'><html><head/><body><h1>page</h1>"
               "<xsl:apply-templates select='//a'/></body></html></xsl:template>",
               "<xsl:output method='html' encoding='utf-8'/>");
    const std::string path = StateRootPath() + "/page.xsl";
    // Builds an adaptation that appends its name to each text node. The inner lambda captures the
    // name by value, since it outlives this call. The only text nodes in the two files are "page"
    // and "part", so "one" turns them into "page!one" and "part!one".
    const auto shouting = [](const std::string &name) {
        return SXslAdaptation{name,
                              [name](XmlNode stylesheet) {
                                  for (XmlNode text : stylesheet.selectNodes("//text()"))
                                      text.setText(text.text() + "!" + name);
                              },
                              "gb2312"};
    };
    XmlParseError error;
    // A failed compilation gives an empty string, so the searches below fail with a message
    // instead of a null template being used.
    const auto render = [&](const SXslAdaptation &adaptation) {
        const auto compiled = XslTemplate::FromFile(path, error, adaptation);
        XmlDocument data = Data("<r><a>x</a></r>");
        return compiled ? data.transformAndDiscard(*compiled) : std::string();
    };
    // The three variants come from the same unchanged files, so a template kept for one must not
    // be returned for another.
    const std::string plain = render({}), one = render(shouting("one")), two = render(shouting("two"));
    EXPECT_NE(plain.find("<h1>page</h1>\n<p>part</p>"), std::string::npos) << plain;
    EXPECT_NE(plain.find("charset=utf-8"), std::string::npos) << plain;
    EXPECT_NE(one.find("<h1>page!one</h1>\n<p>part!one</p>"), std::string::npos) << one;
    // The stylesheet itself still asks for utf-8; the encoding named by the adaptation takes its
    // place.
    EXPECT_NE(one.find("charset=gb2312"), std::string::npos) << one;
    EXPECT_NE(two.find("<h1>page!two</h1>\n<p>part!two</p>"), std::string::npos) << two;
    // Rendered again after both adaptations: their edits must not have reached the template
    // compiled without one.
    EXPECT_EQ(render({}), plain);

    // An edit that raises, on the stylesheet or on one it includes, fails the compilation with
    // its error.
    for (const char *refused : {"page", "part"}) {
        // The name differs in each round, as the edit does, so the two adaptations stay distinct.
        const SXslAdaptation raising{std::string("raising at ") + refused,
                                     [refused](XmlNode stylesheet) {
                                         // The text "page" occurs in page.xsl and "part" in
                                         // part.xsl, so the first round raises on the main
                                         // stylesheet and the second on the included one.
                                         const std::string text =
                                             std::string("//text()[. = '") + refused + "']";
                                         if (stylesheet.selectNodes(text).length() > 0)
                                             throw XmlError(E_FAIL, "refused");
                                     },
                                     ""};
        try {
            // The error thrown by the edit must pass out through FromFile with its message intact,
            // rather than end in a null result.
            XslTemplate::FromFile(path, error, raising);
            ADD_FAILURE() << refused << ": compiled";
        } catch (const XmlError &raised) {
            EXPECT_STREQ(raised.what(), "refused") << refused;
        }
    }
}
