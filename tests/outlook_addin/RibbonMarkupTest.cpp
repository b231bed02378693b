// The contact inspector's ribbon markup: the tab, group and three dial buttons with their callbacks,
// and labels of any text (markup characters, quotes, a CDATA end, very long) kept well-formed and
// read back exactly as given.
#include "outlook_addin/RibbonMarkup.h"

#include "platform/office/Ribbon.h"
#include "platform/win/TextConversion.h"
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ribbon_markup_test {
namespace {

// A default-constructed value means nothing was read. wellFormed can be true while the lists are
// empty, so a test has to compare the lists as well.
struct SParsed {
    bool wellFormed = false;
    std::string error;
    std::vector<std::string> labels;       // tab, group, then the buttons'
    std::vector<std::string> buttonFields; // per button: id, size, getEnabled, getImage, onAction
    std::string onLoad;
};

// Goes through a real XML parser rather than comparing text, so a test sees labels after entities
// are resolved. The error text is filled only when loading fails.
SParsed Parse(const std::u16string &markup)
{
    SParsed parsed;
    XmlDocument document = XmlDocument::Create();
    parsed.wellFormed = document.loadXML(Utf16ToUtf8(markup));
    if (!parsed.wellFormed) {
        parsed.error = document.parseError().reason;
        return parsed;
    }
    // XPath 1.0 matches an unprefixed name only in no namespace, so the paths below need a prefix
    // bound to the ribbon's namespace.
    document.setSelectionNamespaces(std::string("xmlns:r='") + kCustomUiNamespace + "'");
    const XmlNode root = document.selectSingleNode("/r:customUI");
    // A root with another name or namespace returns here with empty lists, which fails the label
    // comparison.
    if (!root)
        return parsed;
    parsed.onLoad = root.getAttribute("onLoad").value_or("");
    // The union yields nodes in document order, so a tab comes before its group. A missing
    // attribute reads as "?", which keeps it distinct from an empty label.
    for (const XmlNode &node : root.selectNodes("r:ribbon/r:tabs/r:tab | r:ribbon/r:tabs/r:tab/r:group"))
        parsed.labels.push_back(node.getAttribute("label").value_or("?"));
    for (const XmlNode &button : root.selectNodes("r:ribbon/r:tabs/r:tab/r:group/r:button")) {
        parsed.labels.push_back(button.getAttribute("label").value_or("?"));
        // Each button adds five entries in this order, so three buttons give the fifteen strings
        // the first test expects.
        for (const char *field : {"id", "size", "getEnabled", "getImage", "onAction"})
            parsed.buttonFields.push_back(button.getAttribute(field).value_or("?"));
    }
    return parsed;
}

TEST(RibbonMarkupTest, OneTabOneGroupAndThreeLargeDialButtonsWithTheirCallbacks)
{
    const SParsed parsed =
        Parse(BuildRibbonMarkup({u"Telephony Toolbar", u"Dial", u"Business", u"Home", u"Mobile"}));
    ASSERT_TRUE(parsed.wellFormed) << parsed.error;
    EXPECT_EQ(parsed.onLoad, "Ribbon_OnLoad");
    EXPECT_EQ(parsed.labels,
              (std::vector<std::string>{"Telephony Toolbar", "Dial", "Business", "Home", "Mobile"}));
    const std::vector<std::string> fields{
        "TelephonyToolbarDialBusiness", "large", "GetEnabledBusiness", "GetImageBusiness", "DialBusiness",
        "TelephonyToolbarDialHome",     "large", "GetEnabledHome",     "GetImageHome",     "DialHome",
        "TelephonyToolbarDialMobile",   "large", "GetEnabledMobile",   "GetImageMobile",   "DialMobile"};
    EXPECT_EQ(parsed.buttonFields, fields);
}

// Whatever a translation holds, the markup parses and every label reads back as it was given.
TEST(RibbonMarkupTest, AnyLabelStaysWellFormedAndReadsBackAsGiven)
{
    // The text "&amp;" must come back as those five characters, not as a bare ampersand. The 700
    // ampersands grow to 3500 characters when each is written as "&amp;".
    const std::u16string cases[] = {
        u"R&D <B\u00FCro>",
        u"say \"hi\" & 'bye'",
        u"]]>",
        u"<![CDATA[ x ]]>",
        u"&amp; stays text",
        u"\u4E2D\u6587 \U0001F600",
        std::u16string(2000, u'W'),
        std::u16string(700, u'&') + u"<>\"'",
        u"",
    };
    for (const std::u16string &label : cases) {
        const std::string expected = Utf16ToUtf8(label);
        // Cuts the trace to 40 bytes so the long labels don't flood a failure message; the
        // comparison uses the whole text.
        SCOPED_TRACE(expected.substr(0, 40));
        const SParsed parsed = Parse(BuildRibbonMarkup({label, label, label, label, label}));
        ASSERT_TRUE(parsed.wellFormed) << parsed.error;
        EXPECT_EQ(parsed.labels, std::vector<std::string>(5, expected));
    }
}

TEST(RibbonMarkupTest, AttributeEscapingCoversTheFiveMarkupCharacters)
{
    // An ampersand produced by escaping must not be escaped again: "<" gives "&lt;", not
    // "&amp;lt;".
    EXPECT_EQ(EscapeXmlAttribute(u"a&b<c>d\"e'f"), u"a&amp;b&lt;c&gt;d&quot;e&apos;f");
    EXPECT_EQ(EscapeXmlAttribute(u"plain"), u"plain");
}

} // namespace
} // namespace ribbon_markup_test
