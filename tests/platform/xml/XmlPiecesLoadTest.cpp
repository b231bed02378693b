#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What a load gave: its result, the document's text and the first error.
struct SLoaded {
    bool loaded;
    std::string xml;
    XmlParseError error;
};

SLoaded LoadWhole(const std::string &text)
{
    XmlDocument doc = XmlDocument::Create();
    const bool loaded = doc.loadXML(text);
    return {loaded, doc.xml(), doc.parseError()};
}

SLoaded LoadPieces(const std::vector<std::string_view> &pieces)
{
    XmlDocument doc = XmlDocument::Create();
    const bool loaded = doc.loadXML(std::span<const std::string_view>(pieces));
    return {loaded, doc.xml(), doc.parseError()};
}

void ExpectSame(const SLoaded &pieces, const SLoaded &whole)
{
    EXPECT_EQ(pieces.loaded, whole.loaded);
    EXPECT_EQ(pieces.xml, whole.xml);
    EXPECT_EQ(pieces.error.errorCode, whole.error.errorCode);
    EXPECT_EQ(pieces.error.reason, whole.error.reason);
    EXPECT_EQ(pieces.error.line, whole.error.line);
    EXPECT_EQ(pieces.error.linepos, whole.error.linepos);
}

// The text cut into pieces `size` bytes long (the last one shorter).
std::vector<std::string_view> Cut(std::string_view text, std::size_t size)
{
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < text.size(); at += size)
        pieces.push_back(text.substr(at, size));
    return pieces;
}

const std::string kDocuments[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<r a=\"1\">t\xC3\xA9xt<b/></r>",
    "<?xml version='1.0' encoding='ISO-8859-1'?><r>Caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80</r>",
    "<?xml version='1.0' encoding='UTF-16'?><r/>",
    "\xEF\xBB\xBF<?xml version='1.0'?>\n<r><![CDATA[<not markup> \xE4\xB8\xAD]]><!-- c --><?pi data?></r>",
    "\xEF\xBB\xBF<r/>",
    "<r>&amp;&#233;&#x4E2D;&lt;x&gt;<e>&custom;</e></r>",
    "<!DOCTYPE r [<!ENTITY custom 'x'>]><r>&custom;</r>",
    "<r>\n  <s>not UTF-8: \xE9 and \xC3</s>\n</r>",
    "<?xml-stylesheet href='a.xsl'?><r/>",
    "no markup at all",
    "",
    "<r>\n<a>\n</b>\n</r>",
    "<r><a></r>",
    "<r/><extra/>",
    "<?xml version='1.0'?>",
    "<r>unclosed",
};

} // namespace

// Text in pieces cut anywhere (inside a character too) loads as the whole text does: the same
// document, the same declaration node, the same first error.
TEST(XmlPiecesLoad, PiecesCutAnywhereLoadAsTheWholeTextDoes)
{
    for (const std::string &text : kDocuments) {
        SCOPED_TRACE(text);
        const SLoaded whole = LoadWhole(text);
        for (std::size_t size = 1; size <= text.size(); ++size) {
            SCOPED_TRACE("pieces of " + std::to_string(size));
            ExpectSame(LoadPieces(Cut(text, size)), whole);
        }
        // Two pieces cut at every place, with empty pieces around the cut.
        for (std::size_t at = 0; at <= text.size(); ++at) {
            SCOPED_TRACE("cut at " + std::to_string(at));
            const std::string_view view = text;
            ExpectSame(LoadPieces({"", view.substr(0, at), "", view.substr(at), ""}), whole);
        }
    }
}

// A large text goes to the parser a batch at a time: characters of two, three and four bytes and
// errors far into it come out as from the whole text, whichever byte a batch ends on.
TEST(XmlPiecesLoad, LargeTextsLoadAsTheWholeTextDoes)
{
    for (std::size_t shift = 0; shift < 4; ++shift) {
        std::string text = "<?xml version='1.0'?>\n<r>" + std::string(shift, 'x');
        for (int entry = 0; text.size() < 200000; ++entry)
            text += "<e n='" + std::to_string(entry) + "'>\xF0\x9F\x98\x80\xC3\xA9\xE4\xB8\xAD</e>\n";
        const std::string broken = text + "<e></r>";
        text += "</r>";
        for (const std::string *document : {static_cast<const std::string *>(&text), &broken}) {
            SCOPED_TRACE(std::to_string(shift) + (document == &text ? " well-formed" : " broken"));
            const SLoaded whole = LoadWhole(*document);
            ExpectSame(LoadPieces({*document}), whole);
            ExpectSame(LoadPieces(Cut(*document, 7919)), whole);
        }
    }
}

// The texts that a visit may replace: text, CDATA and attribute values below the node, in
// document order; comments, processing instructions and the node's own attributes are not
// visited, and a value the visitor declines keeps its node.
TEST(XmlReplaceTexts, VisitsTextsCDataAndAttributesInDocumentOrder)
{
    XmlDocument doc = XmlDocument::Create();
    ASSERT_TRUE(doc.loadXML("<r top='t'><a x='1' y='2'>one<!-- c --><?p d?><b z='3'>two</b>"
                            "<![CDATA[three]]></a>four</r>"));
    std::vector<std::string> visited;
    doc.documentElement().replaceTexts([&](std::string_view value, std::string &replacement) {
        visited.emplace_back(value);
        if (value == "two" || value == "2")
            return false;
        replacement = "[" + std::string(value) + "]";
        return true;
    });
    EXPECT_EQ(visited, (std::vector<std::string>{"1", "2", "one", "3", "two", "three", "four"}));
    EXPECT_EQ(doc.xml(), "<r top=\"t\"><a x=\"[1]\" y=\"2\">[one]<!-- c --><?p d?><b z=\"[3]\">two</b>"
                         "<![CDATA[[three]]]></a>[four]</r>");
}
