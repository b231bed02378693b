#include "platform/xml/XmlDocument.h"

#include "platform/win/TextConversion.h"

#include <gtest/gtest.h>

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

SLoaded LoadNarrow(const std::u16string &text)
{
    XmlDocument doc = XmlDocument::Create();
    const bool loaded = doc.loadXML(Utf16ToUtf8(text));
    return {loaded, doc.xml(), doc.parseError()};
}

SLoaded LoadPieces(const std::vector<std::u16string_view> &pieces)
{
    XmlDocument doc = XmlDocument::Create();
    const bool loaded = doc.loadXML(std::span<const std::u16string_view>(pieces));
    return {loaded, doc.xml(), doc.parseError()};
}

void ExpectSame(const SLoaded &wide, const SLoaded &narrow)
{
    EXPECT_EQ(wide.loaded, narrow.loaded);
    EXPECT_EQ(wide.xml, narrow.xml);
    EXPECT_EQ(wide.error.errorCode, narrow.error.errorCode);
    EXPECT_EQ(wide.error.reason, narrow.error.reason);
    EXPECT_EQ(wide.error.line, narrow.error.line);
    EXPECT_EQ(wide.error.linepos, narrow.error.linepos);
}

// The text cut into pieces `size` units long (the last one shorter).
std::vector<std::u16string_view> Cut(std::u16string_view text, std::size_t size)
{
    std::vector<std::u16string_view> pieces;
    for (std::size_t at = 0; at < text.size(); at += size)
        pieces.push_back(text.substr(at, size));
    return pieces;
}

const std::u16string kDocuments[] = {
    u"<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<r a=\"1\">t\u00e9xt<b/></r>",
    u"<?xml version='1.0' encoding='ISO-8859-1'?><r>Caf\u00e9 \u4e2d \U0001F600</r>",
    u"<?xml version='1.0' encoding='UTF-16'?><r/>",
    u"\uFEFF<?xml version='1.0'?>\n<r><![CDATA[<not markup> \u4e2d]]><!-- c --><?pi data?></r>",
    u"<r>&amp;&#233;&#x4E2D;&lt;x&gt;<e>&custom;</e></r>",
    u"<!DOCTYPE r [<!ENTITY custom 'x'>]><r>&custom;</r>",
    u"<r>\n  <s>lone \xD800 high and \xDC00 low</s>\n</r>",
    u"<?xml-stylesheet href='a.xsl'?><r/>",
    u"no markup at all",
    u"",
    u"<r>\n<a>\n</b>\n</r>",
    u"<r><a></r>",
    u"<r/><extra/>",
    u"<?xml version='1.0'?>",
    u"<r>unclosed",
};

} // namespace

// Wide text, whole or in pieces cut anywhere (between the units of a surrogate pair too), loads
// as its UTF-8 form does: the same document, the same declaration node, the same first error.
TEST(XmlWideLoad, PiecesCutAnywhereLoadAsTheUtf8TextDoes)
{
    for (const std::u16string &text : kDocuments) {
        SCOPED_TRACE(Utf16ToUtf8(text));
        const SLoaded narrow = LoadNarrow(text);
        {
            XmlDocument doc = XmlDocument::Create();
            const bool loaded = doc.loadXML(std::u16string_view(text));
            ExpectSame({loaded, doc.xml(), doc.parseError()}, narrow);
        }
        for (std::size_t size = 1; size <= text.size(); ++size) {
            SCOPED_TRACE("pieces of " + std::to_string(size));
            ExpectSame(LoadPieces(Cut(text, size)), narrow);
        }
        // Two pieces cut at every place, with empty pieces around the cut.
        for (std::size_t at = 0; at <= text.size(); ++at) {
            SCOPED_TRACE("cut at " + std::to_string(at));
            const std::u16string_view view = text;
            ExpectSame(LoadPieces({u"", view.substr(0, at), u"", view.substr(at), u""}), narrow);
        }
    }
}

// A large text goes to the parser a batch at a time: characters outside the basic plane and
// errors far into it come out as from the whole UTF-8 text, whichever unit a batch ends on.
TEST(XmlWideLoad, LargeTextsLoadAsTheirUtf8Form)
{
    for (std::size_t shift = 0; shift < 3; ++shift) {
        std::u16string text = u"<?xml version='1.0'?>\n<r>" + std::u16string(shift, u'x');
        for (int entry = 0; text.size() < 150000; ++entry)
            text += u"<e n='" + Utf8ToUtf16(std::to_string(entry)) + u"'>\U0001F600\u00e9\u4e2d</e>\n";
        const std::u16string broken = text + u"<e></r>";
        text += u"</r>";
        for (const std::u16string *document : {static_cast<const std::u16string *>(&text), &broken}) {
            SCOPED_TRACE(std::to_string(shift) + (document == &text ? " well-formed" : " broken"));
            const SLoaded narrow = LoadNarrow(*document);
            ExpectSame(LoadPieces({*document}), narrow);
            ExpectSame(LoadPieces(Cut(*document, 7919)), narrow);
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
