/*
 * Exercises the XML document through its DOM, its parser, its serialiser and its XPath queries.
 * Documents are either built node by node or parsed from text, then read back through handles or
 * written out and compared with exact strings, so a change in quoting, escaping or attribute order
 * shows up here. Text passes through the interface as UTF-8 whatever encoding the document
 * declares; the declaration decides how bytes are read and which characters are written as
 * references. Failed parses are reported by a false result and an error record, while misuse of
 * nodes or queries throws XmlError.
 */
#include "platform/xml/XmlDocument.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr const char *kLatin1Declaration = "version='1.0' encoding='ISO-8859-1'";

// <?xml ...?><root a="" b="x"><child>text</child><empty/></root>, built through the DOM.
XmlDocument BuildSample(const char *declaration, const std::string &childText)
{
    XmlDocument doc = XmlDocument::Create();
    // A null declaration leaves the document without an <?xml?> node, and it is then written as
    // UTF-8.
    if (declaration != nullptr)
        doc.appendChild(doc.createProcessingInstruction("xml", declaration));
    XmlNode root = doc.createElement("root");
    // The attribute is never given a value, which covers the a="" that the expected texts contain.
    XmlNode empty = doc.createAttribute("a");
    root.setAttributeNode(empty);
    root.setAttribute("b", "x");
    doc.appendChild(root);
    XmlNode child = doc.createElement("child");
    // Setting empty text has to leave the element without content, since the last serialisation
    // case expects <child/>.
    child.setText(childText);
    root.appendChild(child);
    root.appendChild(doc.createElement("empty"));
    return doc;
}

TEST(XmlSerialisation, WritesTheDocumentedTextForEachEncoding)
{
    struct Case {
        const char *declaration;
        std::string text;
        std::string expected;
    };
    // Under the Latin-1 declaration everything above ASCII becomes a decimal reference, even é
    // (U+00E9, 233), which Latin-1 itself could hold. In element text a carriage return is written
    // as &#13; because a parser would turn a raw one into a line feed, while quotes, tabs and line
    // feeds stay as they are. The invalid byte FF and the control character 01 are each replaced
    // by U+FFFD, written as &#65533;.
    const Case cases[] = {
        {kLatin1Declaration, "plain",
         "<?xml version='1.0' encoding='ISO-8859-1'?>\n<root a=\"\" "
         "b=\"x\"><child>plain</child><empty/></root>"},
        {kLatin1Declaration, "Caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80",
         "<?xml version='1.0' encoding='ISO-8859-1'?>\n<root a=\"\" b=\"x\"><child>Caf&#233; "
         "&#20013;&#25991; "
         "&#128512;</child><empty/></root>"},
        {"version=\"1.0\" encoding=\"UTF-8\"", "Caf\xC3\xA9 \xE4\xB8\xAD",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root a=\"\" b=\"x\"><child>Caf\xC3\xA9 "
         "\xE4\xB8\xAD</child><empty/></root>"},
        {nullptr, "\xE4\xB8\xAD", "<root a=\"\" b=\"x\"><child>\xE4\xB8\xAD</child><empty/></root>"},
        {kLatin1Declaration, "a<b>&\"'\r\n\t",
         "<?xml version='1.0' encoding='ISO-8859-1'?>\n<root a=\"\" "
         "b=\"x\"><child>a&lt;b&gt;&amp;\"'&#13;\n\t"
         "</child><empty/></root>"},
        {kLatin1Declaration, "bad\xFFutf8\x01",
         "<?xml version='1.0' encoding='ISO-8859-1'?>\n<root a=\"\" b=\"x\"><child>bad&#65533;utf8&#65533;"
         "</child><empty/></root>"},
        {kLatin1Declaration, "",
         "<?xml version='1.0' encoding='ISO-8859-1'?>\n<root a=\"\" b=\"x\"><child/><empty/></root>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(BuildSample(c.declaration, c.text).xml(), c.expected);
    }
}

TEST(XmlSerialisation, EscapesAttributeValuesAndKeepsTheirOrder)
{
    XmlDocument doc = XmlDocument::Create();
    XmlNode root = doc.createElement("r");
    doc.appendChild(root);
    root.setAttribute("z", "1");
    // Raw tabs and line breaks in an attribute would be read back as spaces, so all three are
    // written as references here, unlike in element text. Only the double quote is escaped, since
    // it delimits the value. The xsi prefix is used before the line that declares it.
    root.setAttribute("xsi:type", "a<&>\"'\t\n\r\xC3\xA9");
    root.setAttribute("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
    root.setAttribute("z", "2"); // replacing keeps the place
    EXPECT_EQ(root.xml(), "<r z=\"2\" xsi:type=\"a&lt;&amp;&gt;&quot;'&#9;&#10;&#13;\xC3\xA9\" "
                          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>");
}

TEST(XmlSerialisation, MarkupOutsideAsciiCannotBeWrittenInLatin1)
{
    XmlDocument doc = BuildSample(kLatin1Declaration, "x");
    // XML has no character references inside names, so this element has no ASCII form and writing
    // must fail instead of altering the name.
    doc.documentElement().appendChild(doc.createElement("\xC3\xA9l\xC3\xA9ment"));
    EXPECT_THROW(doc.xml(), XmlError);
    XmlDocument utf8 = BuildSample(nullptr, "x");
    utf8.documentElement().appendChild(utf8.createElement("\xC3\xA9l"));
    EXPECT_NE(utf8.xml().find("<\xC3\xA9l/>"), std::string::npos);
}

TEST(XmlSerialisation, CDataOutsideAsciiIsSplitAroundReferences)
{
    XmlDocument doc = XmlDocument::Create();
    ASSERT_TRUE(doc.loadXML("<?xml version='1.0' encoding='ISO-8859-1'?><a><![CDATA[x<\xE4\xB8\xADy]]></a>"));
    // A reference is not recognised inside CDATA, so the section is closed before the character,
    // the reference is written as ordinary text, and a new section is opened for the rest. The
    // element alone is written by the encoding of its document, although its own text shows no
    // declaration.
    EXPECT_EQ(doc.documentElement().xml(), "<a><![CDATA[x<]]>&#20013;<![CDATA[y]]></a>");
    XmlDocument again = XmlDocument::Create();
    ASSERT_TRUE(again.loadXML(doc.xml()));
    // Parsed again, the three pieces must read as the one original text.
    EXPECT_EQ(again.documentElement().text(), "x<\xE4\xB8\xADy");
}

TEST(XmlRoundTrip, TextOutsideLatin1SurvivesSerialiseAndParse)
{
    // Mixes characters of two, three and four bytes with markup characters, so that escaping and
    // encoding are tested together, as text and as an attribute value.
    const std::string name = "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E M\xC3\xBCller \xF0\x9F\x98\x80 <&>";
    XmlDocument built = BuildSample(kLatin1Declaration, name);
    built.documentElement().setAttribute("name", name);
    std::string text = built.xml();
    // The loop variable is unsigned because a plain char may be negative for bytes from 80 up, and
    // would then pass the comparison.
    for (unsigned char c : text)
        ASSERT_LT(c, 0x80) << "a Latin-1 document is written as plain ASCII";

    XmlDocument parsed = XmlDocument::Create();
    ASSERT_TRUE(parsed.loadXML(text)) << parsed.parseError().reason;
    EXPECT_EQ(parsed.selectSingleNode("//child").text(), name);
    EXPECT_EQ(parsed.documentElement().getAttribute("name"), name);
    // Writing the parsed document must reproduce the text exactly, so repeated saving and loading
    // does not drift.
    EXPECT_EQ(parsed.xml(), text);
    EXPECT_EQ(parsed.selectSingleNode("//child").textWide(),
              u"\u738B\u5C0F\u660E M\u00FCller \U0001F600 <&>");
}

class XmlFileTest : public testing_support::StateRootTest {
protected:
    std::string Path(const std::string &name) const { return StateRootPath() + "/" + name; }
};

TEST_F(XmlFileTest, LoadAndLoadBytesReadTheDeclaredEncoding)
{
    // "é" as the single Latin-1 byte E9, and a character reference outside Latin-1.
    const std::string bytes = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                              "<doc n=\"\xE9\">caf\xE9 &#20013;</doc>";
    testing_support::WriteFileText(Path("in.xml"), bytes);
    // Reading from a file and from memory must give the same results, so both go through the same
    // checks.
    for (const bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "load" : "loadBytes");
        XmlDocument doc = XmlDocument::Create();
        ASSERT_TRUE(fromFile ? doc.load(Path("in.xml")) : doc.loadBytes(bytes, Path("in.xml")))
            << doc.parseError().reason;
        EXPECT_EQ(doc.documentElement().text(), "caf\xC3\xA9 \xE4\xB8\xAD");
        EXPECT_EQ(doc.documentElement().getAttribute("n"), "\xC3\xA9");
        XmlNode declaration = doc.firstChild();
        // The declaration is exposed as an ordinary first child, so code that looks for the root
        // element must not take firstChild for it.
        EXPECT_EQ(declaration.nodeType(), XmlNodeType::ProcessingInstruction);
        EXPECT_EQ(declaration.nodeName(), "xml");
        EXPECT_EQ(declaration.text(), "version=\"1.0\" encoding=\"ISO-8859-1\"");
        // The raw byte E9 from the input comes back as &#233;, so the output is equivalent to the
        // input but not identical byte for byte.
        EXPECT_EQ(
            doc.xml(),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<doc n=\"&#233;\">caf&#233; &#20013;</doc>");
    }
}

TEST_F(XmlFileTest, FailedLoadsReportAndLeaveAnEmptyDocument)
{
    XmlDocument doc = XmlDocument::Create();
    EXPECT_FALSE(doc.load(Path("missing.xml")));
    EXPECT_NE(doc.parseError().errorCode, 0);

    // A successful load clears the error left by the missing file, and gives the next failure some
    // content to lose.
    ASSERT_TRUE(doc.loadXML("<a/>"));
    EXPECT_EQ(doc.parseError().errorCode, 0);
    EXPECT_FALSE(doc.loadXML("<a>\n<b></a>"));
    XmlParseError error = doc.parseError();
    EXPECT_NE(error.errorCode, 0);
    EXPECT_FALSE(error.reason.empty());
    // Lines count from one: the closing tag that does not match <b> stands after the first line
    // break.
    EXPECT_EQ(error.line, 2);
    // The <a/> loaded before is gone as well, so a caller cannot fall back on the earlier content
    // after a failed load.
    EXPECT_FALSE(doc.documentElement());
    EXPECT_EQ(doc.xml(), "");
    EXPECT_FALSE(doc.load("http://127.0.0.1:9/x.xml")) << "only local files are read";
}

TEST(XmlDom, NullHandlesAndBadInputRaise)
{
    XmlNode none;
    EXPECT_FALSE(none);
    // Written out instead of using EXPECT_THROW because the result code inside the exception is
    // checked too.
    try {
        none.text();
        FAIL();
    } catch (const XmlError &error) {
        EXPECT_EQ(error.Result(), E_POINTER);
    }
    XmlDocument doc = XmlDocument::Create();
    EXPECT_THROW(doc.createElement(""), XmlError);
    EXPECT_THROW(doc.createElement("a b"), XmlError);
    EXPECT_THROW(doc.createAttribute("1x"), XmlError);
    XmlNode root = doc.appendChild(doc.createElement("root"));
    // A document takes one root element and no text beside it, so both of these appends are
    // refused.
    EXPECT_THROW(doc.appendChild(doc.createElement("second")), XmlError);
    EXPECT_THROW(doc.appendChild(doc.createTextNode("t")), XmlError);
    XmlNode child = root.appendChild(doc.createElement("child"));
    // Putting an ancestor under its own descendant would make a cycle in the tree.
    EXPECT_THROW(child.appendChild(root), XmlError);
    EXPECT_THROW(root.selectSingleNode("//["), XmlError);
    // This expression is valid XPath but yields a number, and selectNodes accepts only a set of
    // nodes.
    EXPECT_THROW(root.selectNodes("count(//child)"), XmlError);
    EXPECT_THROW(doc.setSelectionNamespaces("xmlns:a='x' garbage"), XmlError);
    EXPECT_THROW(doc.setSelectionNamespaces("xmlns:a='unterminated"), XmlError);
    XmlDocument other = XmlDocument::Create();
    // Nodes belong to the document that created them and are not imported silently by an append.
    EXPECT_THROW(root.appendChild(other.createElement("x")), XmlError);
}

TEST(XmlDom, HandlesStayValidWhenNodesMoveOrAreReplaced)
{
    XmlDocument doc = XmlDocument::Create();
    XmlNode root = doc.appendChild(doc.createElement("root"));
    XmlNode a = root.appendChild(doc.createElement("a"));
    XmlNode b = root.appendChild(doc.createElement("b"));
    XmlNode text = a.appendChild(doc.createTextNode("one"));
    b.appendChild(a); // moves
    EXPECT_EQ(root.xml(), "<root><b><a>one</a></b></root>");
    a.setText("two"); // the old text node is dropped from the tree, not freed
    EXPECT_EQ(text.text(), "one");
    EXPECT_FALSE(text.parentNode());
    // This small tree is never attached, so it has to stay manageable through its handles alone
    // until they go out of scope.
    XmlNode unattached = doc.createElement("pending");
    unattached.appendChild(doc.createElement("inner"));
    XmlNode attribute = doc.createAttribute("k");
    root.setAttributeNode(attribute);
    root.setAttributeNode(doc.createAttribute("k")); // replaces the first, which stays usable
    EXPECT_EQ(attribute.nodeName(), "k");
    EXPECT_TRUE(doc.loadXML("<new/>")); // earlier nodes outlive the content they came from
    // The handle still sees the earlier changes: a was moved under b and its text was replaced,
    // although the document now holds other content.
    EXPECT_EQ(b.xml(), "<b><a>two</a></b>");
    EXPECT_EQ(doc.xml(), "<new/>");
}

TEST(XmlDom, ChildrenAttributesAndTextOfParsedDocuments)
{
    XmlDocument doc = XmlDocument::Create();
    ASSERT_TRUE(doc.loadXML("<r xmlns='C' xmlns:p='P'><a p:x='1' y='2'>t1<b>t2</b><!--c--><?pi d?>t3</a>"
                            "<e xmlns=''> \n </e></r>"));
    XmlNode a = doc.documentElement().firstChild();
    EXPECT_EQ(a.nodeName(), "a");
    // Text is gathered from all descendants in document order, leaving out the comment and the
    // processing instruction: "t1", then "t2" from inside b, then "t3".
    EXPECT_EQ(a.text(), "t1t2t3");
    std::vector<std::string> names;
    for (const XmlNode &child : a.childNodes())
        names.push_back(child.nodeName());
    EXPECT_EQ(names, (std::vector<std::string>{"#text", "b", "#comment", "pi", "#text"}));
    EXPECT_EQ(a.getAttribute("p:x"), "1");
    // Attributes are looked up by their full written name, so the local part of p:x alone finds
    // nothing.
    EXPECT_FALSE(a.getAttribute("x"));
    EXPECT_EQ(a.attributes().length(), 2);
    // Namespace declarations can be read like attributes, although XPath and many XML libraries
    // keep them apart.
    EXPECT_EQ(doc.documentElement().getAttribute("xmlns"), "C");
    EXPECT_EQ(doc.documentElement().getAttribute("xmlns:p"), "P");
    EXPECT_EQ(a.nextSibling().text(), " \n ") << "white space is kept";
    // Single quotes in the input come out as double quotes. The empty xmlns on e must be kept,
    // since dropping it would put e into the namespace 'C' of its parent.
    EXPECT_EQ(doc.documentElement().xml(),
              "<r xmlns=\"C\" xmlns:p=\"P\"><a p:x=\"1\" y=\"2\">t1<b>t2</b><!--c-->"
              "<?pi d?>t3</a><e xmlns=\"\"> \n </e></r>");
}

TEST(XmlXPath, RegisteredPrefixesSelectNamespacedNodes)
{
    XmlDocument doc = XmlDocument::Create();
    ASSERT_TRUE(doc.loadXML("<?xml version='1.0' encoding='ISO-8859-1'?>"
                            "<QuorvelDocument protocol='ZRI' xmlns='C'><sessionId xmlns=''>s</sessionId>"
                            "<command xmlns='' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                            "xsi:type='AuthenticationResponse' echo='e'><nonce>1</nonce></command>"
                            "<command xmlns=''><nonce>2</nonce></command></QuorvelDocument>"));
    EXPECT_FALSE(doc.selectSingleNode("//QuorvelDocument")) << "a name without prefix has no namespace";
    EXPECT_THROW(doc.selectSingleNode("QRVL:QuorvelDocument"), XmlError) << "prefix not registered yet";
    doc.setSelectionNamespaces("xmlns:QRVL='C' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'");
    // A relative path on the document starts above the root element, so its first step names the
    // root itself.
    XmlNode element = doc.selectSingleNode("QRVL:QuorvelDocument");
    ASSERT_TRUE(element);
    EXPECT_EQ(element.getAttribute("protocol"), "ZRI");
    EXPECT_TRUE(doc.selectSingleNode("//QRVL:QuorvelDocument"));
    // Found without a prefix because xmlns='' takes the command elements out of the root's default
    // namespace.
    XmlNode command = doc.selectSingleNode("//command");
    EXPECT_EQ(command.getAttribute("xsi:type"), "AuthenticationResponse");
    EXPECT_EQ(doc.selectSingleNode("//command/@xsi:type").text(), "AuthenticationResponse");
    // Both results come in document order, and the index past the end gives a null handle instead
    // of throwing.
    XmlNodeList nonces = doc.selectNodes("//command//nonce");
    ASSERT_EQ(nonces.length(), 2);
    EXPECT_EQ(nonces.item(0).text(), "1");
    EXPECT_EQ(nonces.item(1).text(), "2");
    EXPECT_FALSE(nonces.item(2));
    EXPECT_EQ(command.selectSingleNode("nonce").text(), "1");
    EXPECT_FALSE(doc.selectSingleNode("//missing"));
}

TEST(XmlDom, NamesMatchWithoutLetterCaseAndSiblingsAreWalkedInPlace)
{
    XmlDocument doc = XmlDocument::Create();
    ASSERT_TRUE(doc.loadXML("<r xmlns:p='P'><Col a='1'/><p:Row/>text<col\xC3\xA9/></r>"));
    struct Case {
        XmlNode node;
        const char *name;
        bool equal;
    };
    XmlNode col = doc.documentElement().firstChild();
    XmlNode row = col.nextSibling();
    XmlNode text = row.nextSibling();
    XmlNode accented = text.nextSibling();
    // The whole written name is compared, prefix and colon included, so "row" does not match
    // p:Row. A text node matches nothing, not even the "#text" that nodeName gives for it. The
    // letters é and É differ only in their second byte, A9 and 89, and must stay different.
    const Case cases[] = {
        {col, "col", true},
        {col, "COL", true},
        {col, "Col", true},
        {col, "co", false},
        {col, "colx", false},
        {col, "", false},
        {row, "p:row", true},
        {row, "P:ROW", true},
        {row, "row", false},
        {row, "p:Ro", false},
        {row, "q:row", false},
        {row, "p;row", false},
        {text, "#text", false},
        {col.getAttributeNode("a"), "A", true},
        // Only ASCII letters fold: other bytes must be the same.
        {accented, "COL\xC3\xA9", true},
        {accented, "COL\xC3\x89", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.node.nameEqualsNoCase(c.name), c.equal) << c.node.nodeName() << " / " << c.name;

    std::vector<std::string> names;
    XmlNode walker = doc.documentElement().firstChild();
    // The handle itself is moved along and becomes null after the last sibling, which ends the
    // loop.
    for (; walker; walker.toNextSibling())
        names.push_back(walker.nodeName());
    EXPECT_EQ(names, (std::vector<std::string>{"Col", "p:Row", "#text", "col\xC3\xA9"}));
    EXPECT_FALSE(walker);
    XmlNode attribute = col.getAttributeNode("a");
    attribute.toNextSibling();
    EXPECT_FALSE(attribute) << "an attribute has no siblings";
    EXPECT_EQ(col.nodeName(), "Col") << "the walk moved its own handle only";
}

TEST(XmlDom, ALoadReplacesAnEmptyDocumentThatWasAlreadyQueried)
{
    XmlDocument doc = XmlDocument::Create();
    doc.setSelectionNamespaces("xmlns:q='Q'");
    // This handle refers to the document and not to its content at this moment, so it must show
    // what a later load brings in.
    XmlNode sameDocument = doc;
    // Querying before the load makes sure that whatever a query keeps about the empty content is
    // not used for the new one. The prefix registered above has to survive the load.
    EXPECT_FALSE(doc.selectSingleNode("/q:a")) << "a query of the empty document";
    ASSERT_TRUE(doc.loadXML("<q:a xmlns:q='Q'><b/></q:a>"));
    EXPECT_TRUE(doc.selectSingleNode("/q:a/b"));
    EXPECT_EQ(sameDocument.xml(), "<q:a xmlns:q=\"Q\"><b/></q:a>");
    ASSERT_TRUE(doc.loadXML("<c/>")); // content with nodes is kept for the handles into it
    EXPECT_TRUE(doc.selectSingleNode("/c"));
}

TEST(XmlXPath, EachDocumentKeepsItsOwnSelectionPrefixes)
{
    XmlDocument first = XmlDocument::Create(), second = XmlDocument::Create(), third = XmlDocument::Create();
    ASSERT_TRUE(first.loadXML("<a xmlns='A'/>"));
    ASSERT_TRUE(second.loadXML("<a xmlns='B'/>"));
    ASSERT_TRUE(third.loadXML("<a xmlns='B'/>"));
    // The same prefix means 'A' in one document and 'B' in the other two. Setting the first text
    // again after the second, and the second text on a third document, would show any mix-up if
    // parsed prefix lists were reused by text.
    first.setSelectionNamespaces("xmlns:n='A'");
    second.setSelectionNamespaces("xmlns:n='B'");
    first.setSelectionNamespaces("xmlns:n='A'"); // the same text again, after another
    EXPECT_TRUE(first.selectSingleNode("n:a"));
    EXPECT_TRUE(second.selectSingleNode("n:a"));
    // The new text is refused as a whole, so the query after it still resolves n to 'B'.
    EXPECT_THROW(second.setSelectionNamespaces("xmlns:n='broken"), XmlError);
    EXPECT_TRUE(second.selectSingleNode("n:a")) << "a malformed text keeps the earlier prefixes";
    third.setSelectionNamespaces("xmlns:n='B'");
    EXPECT_TRUE(third.selectSingleNode("n:a"));
    EXPECT_FALSE(first.selectSingleNode("n:b"));
}

TEST(XmlXPath, APathIsReadWithinItsOwnText)
{
    XmlDocument doc = XmlDocument::Create();
    ASSERT_TRUE(doc.loadXML("<r><commandData/><command>c</command></r>"));
    const std::string longer = "//commandData";
    // The view covers the nine characters of "//command" and has no NUL after them. Reading on
    // would select commandData, whose text is empty, instead of "c".
    EXPECT_EQ(doc.selectSingleNode(std::string_view(longer).substr(0, 9)).text(), "c");
    // The first 14 characters end at the closing bracket; what follows would not be a valid path.
    EXPECT_EQ(doc.selectSingleNode(std::string_view("//r/command[1]extra").substr(0, 14)).text(), "c");
}

TEST(XmlParsing, InternalEntitiesAreNeitherExpandedNorWritten)
{
    XmlDocument doc = XmlDocument::Create();
    // The reference to x vanishes, while the predefined &amp; and the numeric &#65; are still
    // resolved, which leaves "12&A".
    ASSERT_TRUE(doc.loadXML("<!DOCTYPE a [<!ENTITY x 'expanded'>]><a>1&x;2&amp;&#65;</a>"))
        << doc.parseError().reason;
    EXPECT_EQ(doc.documentElement().text(), "12&A");
    // The document type is not written either, so the output holds neither the entity's definition
    // nor a reference to it.
    EXPECT_EQ(doc.xml(), "<a>12&amp;A</a>");
}

} // namespace
