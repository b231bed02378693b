/*
 * Checks the message base class from two sides: reading values out of a received document and
 * choosing which build or parse method runs. The reading tests share a fixture that loads one
 * small answer, registers the selection prefixes and hands the document to the message, after
 * which each test queries it. The variant tests turn a server version into a member function
 * pointer, and ReadXML runs a parse once such a pointer has been set. The remaining tests cover
 * element building with absent input and the plain fields.
 */
#include "connection/ZRIXMLMessage.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

namespace {

// A received ZRI answer, with the selection namespaces the message factory registers.
class ReceivedMessageTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        // The root puts itself in the namespace C, while its children reset the default namespace
        // with xmlns=''. Queries therefore need a prefix for the root but none for command and
        // what lies below it.
        XmlDocument doc = XmlDocument::Create();
        ASSERT_TRUE(doc.loadXML("<?xml version='1.0' encoding='ISO-8859-1'?>"
                                "<QuorvelDocument protocol='ZRI' version='14.0' xmlns='C'>"
                                "<sessionId xmlns=''>S</sessionId>"
                                "<command xmlns='' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                "xsi:type='UserCallForwardingAlwaysGetResponse' echo='e1'>"
                                "<isActive>TRUE</isActive><forwardToPhoneNumber xsi:nil='true'/>"
                                "<group><name kind='outer'>first</name></group></command>"
                                "<command xmlns='' xsi:type='UserDoNotDisturbGetResponse' "
                                "xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'>"
                                "<isActive>1</isActive><name kind='second'>second</name></command>"
                                "</QuorvelDocument>"));
        // XPath 1.0 takes an unprefixed name to mean no namespace, so without this registration
        // the document element could not be addressed by name.
        doc.setSelectionNamespaces("xmlns:QRVL='C' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'");
        m_message.SetDocument(doc);
    }

    XmlDocument Doc() const { return m_message.GetDocument(); }

    CZRIXMLMessage m_message;
};

TEST_F(ReceivedMessageTest, DocumentElementIsFoundThroughRegisteredPrefixes)
{
    std::string version;
    bool found = false;
    // Fails although the element is there, because its name without a prefix does not cover the
    // namespace C.
    EXPECT_FALSE(m_message.SelectNode(Doc(), "//QuorvelDocument", nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(m_message.SelectNode(Doc(), "//QRVL:QuorvelDocument", nullptr, "version", &version, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(version, "14.0");
    EXPECT_TRUE(m_message.SelectNode(Doc(), "QRVL:QuorvelDocument", nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ReceivedMessageTest, AttributesAreReadByQualifiedName)
{
    XmlNode command = Doc().selectSingleNode("//command");
    std::string type;
    EXPECT_TRUE(m_message.GetAttributeText(command, "xsi:type", type));
    EXPECT_EQ(type, "UserCallForwardingAlwaysGetResponse");
    // The local name alone does not find xsi:type. On failure the output is emptied, also for a
    // null node below, so a caller cannot mistake an old value for the attribute.
    EXPECT_FALSE(m_message.GetAttributeText(command, "type", type));
    EXPECT_EQ(type, "");
    type = "old";
    EXPECT_FALSE(m_message.GetAttributeText(XmlNode(), "xsi:type", type));
    EXPECT_EQ(type, "");
    std::string nil;
    bool found = false;
    EXPECT_TRUE(m_message.FindElement("forwardToPhoneNumber", nullptr, "xsi:nil", &nil, &found));
    EXPECT_TRUE(found);
    EXPECT_EQ(nil, "true");
}

TEST_F(ReceivedMessageTest, SelectNodeKeepsFoundFlagAndValueWhenTheAttributeIsMissing)
{
    std::string text = "old text";
    std::string value = "earlier";
    bool found = true;
    // The return value speaks for the element and the flag for the attribute: the element is
    // found, so the result is true and the text is filled, while the missing attribute leaves
    // value as it was.
    EXPECT_TRUE(m_message.SelectNode(Doc(), "//isActive", &text, "missing", &value, &found));
    EXPECT_EQ(text, "TRUE");
    EXPECT_FALSE(found) << "reset before the search";
    EXPECT_EQ(value, "earlier");

    found = true;
    text = "old text";
    // When no element matches, the flag is still reset but the text keeps its old content, unlike
    // GetAttributeText, which empties its output.
    EXPECT_FALSE(m_message.SelectNode(Doc(), "//nothing", &text, "kind", &value, &found));
    EXPECT_FALSE(found);
    EXPECT_EQ(text, "old text");
    found = true;
    EXPECT_FALSE(m_message.SelectNode(XmlNode(), "//isActive", &text, nullptr, nullptr, &found));
    EXPECT_FALSE(m_message.SelectNode(Doc(), nullptr, &text, nullptr, nullptr, &found));
    EXPECT_TRUE(found) << "null input returns before touching the flag";
    EXPECT_TRUE(m_message.SelectNode(Doc(), "//isActive", nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ReceivedMessageTest, FindElementReadsTheFirstMatchAnywhere)
{
    std::string text, kind;
    bool found = false;
    // Two elements are called name. The nested one in the first command comes earlier in document
    // order and wins, even though the other sits higher in the tree.
    EXPECT_TRUE(m_message.FindElement("name", &text, "kind", &kind, &found));
    EXPECT_EQ(text, "first");
    EXPECT_EQ(kind, "outer");
    EXPECT_TRUE(found);
    EXPECT_FALSE(m_message.FindElement(nullptr, &text, nullptr, nullptr, nullptr));
    std::u16string wide;
    EXPECT_TRUE(m_message.FindElementWide("sessionId", &wide, nullptr, nullptr, nullptr));
    EXPECT_EQ(wide, u"S");
    EXPECT_FALSE(m_message.FindElement("absent", &text, nullptr, nullptr, nullptr));
}

TEST_F(ReceivedMessageTest, SelectTextAndIsTextTrue)
{
    std::string text = "old";
    XmlNodeList commands = Doc().selectNodes("//command");
    ASSERT_EQ(commands.length(), 2);
    // The search starts at the given node, so the second command yields its own name and not the
    // first one in the document.
    EXPECT_TRUE(m_message.SelectText(commands.item(1), "name", text));
    EXPECT_EQ(text, "second");
    // A search without a match empties the text, whereas the empty name and the null node below
    // return before touching it.
    EXPECT_FALSE(m_message.SelectText(commands.item(1), "absent", text));
    EXPECT_EQ(text, "");
    text = "old";
    EXPECT_FALSE(m_message.SelectText(commands.item(1), "", text));
    EXPECT_FALSE(m_message.SelectText(XmlNode(), "name", text));
    EXPECT_EQ(text, "old");

    XmlDocument doc = XmlDocument::Create();
    // Letter case is ignored, but the text must otherwise be exactly true: 1, an empty element, a
    // leading space and a longer word all count as false.
    ASSERT_TRUE(doc.loadXML("<r><a>TRUE</a><a>True</a><a>true</a><a>1</a><a/><a> true</a><a>truex</a></r>"));
    std::vector<bool> results;
    for (const XmlNode &node : doc.selectNodes("//a"))
        results.push_back(m_message.IsTextTrue(node));
    EXPECT_EQ(results, (std::vector<bool>{true, true, true, false, false, false, false}));
    EXPECT_FALSE(m_message.IsTextTrue(XmlNode()));
}

TEST(XMLMessageElements, AbsentInputAddsNothing)
{
    CZRIXMLMessage message;
    EXPECT_FALSE(message.AddAttribute(XmlNode(), "a", "b"));
    EXPECT_FALSE(message.CreateChildElement(XmlNode(), "a", "", "", ""));
    // Returns true where CreateChildElement returns false for the same null parent, so a true
    // result does not prove that an element was added.
    EXPECT_TRUE(message.AddChildElement(XmlNode(), "a", "", "", ""));
    XmlDocument doc = XmlDocument::Create();
    XmlNode root = doc.appendChild(doc.createElement("r"));
    EXPECT_FALSE(message.AddAttribute(root, "", "b"));
    EXPECT_FALSE(message.CreateChildElement(root, "", "t", "", ""));
    // A space is not allowed in an XML name, so the element cannot be created.
    EXPECT_FALSE(message.CreateChildElement(root, "bad name", "t", "", ""));
    message.AddUserId(root); // empty user id
    message.AddUserId(XmlNode());
    // Shows that the refused calls left nothing half done on the root, and that an empty user id
    // adds no element.
    EXPECT_EQ(root.xml(), "<r/>");
}

TEST(XMLMessageVariants, ChosenByServerVersion)
{
    struct Case {
        const char *version;
        CXMLMessage::BuildVariant build;
        CXMLMessage::ParseVariant parse;
    };
    // 11.0 and 11.1 are matched as exact text, so 11.00 falls back to the plain variant. Otherwise
    // the leading number counts: 14.sp4 reads as 14 and, like 12 and above, gets the 12 variant.
    // Text without leading digits gets the plain one, and a number too large for 64 bits still
    // counts as 12 or more.
    const Case cases[] = {
        {"11.0", &CXMLMessage::BuildXML11_0, &CXMLMessage::ParseXML11_0},
        {"11.1", &CXMLMessage::BuildXML11_1, &CXMLMessage::ParseXML11_1},
        {"11.00", &CXMLMessage::BuildXML, &CXMLMessage::ParseXML},
        {"11", &CXMLMessage::BuildXML, &CXMLMessage::ParseXML},
        {"12", &CXMLMessage::BuildXML12, &CXMLMessage::ParseXML12},
        {"20.0", &CXMLMessage::BuildXML12, &CXMLMessage::ParseXML12},
        {"14.sp4", &CXMLMessage::BuildXML12, &CXMLMessage::ParseXML12},
        {"", &CXMLMessage::BuildXML, &CXMLMessage::ParseXML},
        {"R20", &CXMLMessage::BuildXML, &CXMLMessage::ParseXML},
        {"99999999999999999999", &CXMLMessage::BuildXML12, &CXMLMessage::ParseXML12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_TRUE(CXMLMessage::BuildVariantForVersion(c.version) == c.build);
        EXPECT_TRUE(CXMLMessage::ParseVariantForVersion(c.version) == c.parse);
    }
}

// Every variant ends in the class's own BuildXML / ParseXML.
class RecordingMessage : public CZRIXMLMessage {
public:
    int parses = 0;
    bool ParseXML() override
    {
        ++parses;
        // False is also what ReadXML gives when no variant is set, so the counter is what tells a
        // parse that ran from one that did not.
        return false;
    }
};

TEST(XMLMessageVariants, ReadXMLRunsTheChosenVariant)
{
    RecordingMessage message;
    EXPECT_FALSE(message.ReadXML()) << "no variant chosen";
    EXPECT_EQ(message.parses, 0);
    // These four versions select four different variants: 11_0, 11_1, 12 and the plain one. A
    // count of 4 afterwards means that each of them ended in the override exactly once.
    for (const char *version : {"11.0", "11.1", "14.0", "9"}) {
        message.SetParseVariant(CXMLMessage::ParseVariantForVersion(version));
        EXPECT_FALSE(message.ReadXML());
    }
    EXPECT_EQ(message.parses, 4);
}

TEST(GenericMessage, FieldsAndDefaults)
{
    CZRIXMLMessage message;
    CGenericMessage &generic = message;
    EXPECT_EQ(generic.GetProtocol(), "ZRI");
    // The type is -1 until it is set, which keeps an unset message apart from the categories 0 and
    // 1 that the KTP messages report.
    EXPECT_EQ(generic.GetMessageType(), -1);
    generic.SetMessageName("LoginResponse");
    // The name set through SetMessageName is read back through GetCommandName.
    EXPECT_EQ(generic.GetCommandName(), "LoginResponse");
    generic.SetUserUid("u");
    generic.ClearUserUid();
    EXPECT_EQ(generic.GetUserUid(), "");
    generic.SetMessageType(2);
    EXPECT_EQ(generic.GetMessageType(), 2);
}

} // namespace
