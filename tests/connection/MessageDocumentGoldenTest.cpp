// The exact wire text of ZRI and KTP documents, built the way the request and message classes
// build them.

#include "connection/KTPXMLMessage.h"
#include "connection/ZRIXMLMessage.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

namespace {

constexpr const char *kXsi = "http://www.w3.org/2001/XMLSchema-instance";
constexpr const char *kDeclaration = "<?xml version='1.0' encoding='ISO-8859-1'?>\n";

// A ZRI change request: flag, an optional number written as nil when empty, and a name.
class TestZRIRequest : public CZRIXMLMessage {
public:
    std::string number;
    // In UTF-8 this holds U+00E9 and U+738B, which the expected text shows as `&#233;` and
    // `&#29579;`. The first is written as a reference too, although ISO-8859-1 has a byte for it.
    std::string name = "Caf\xC3\xA9 \xE7\x8E\x8B";

    // The headers come first because the later steps need the document and the command node they
    // create. The session id is added after them, yet the expected text has it before the command.
    bool CreateXML() override
    {
        CreateCommandHeaders();
        AddSessionId();
        const char *type = "UserCallForwardingAlwaysModifyRequest";
        // Attributes appear in the document in the order they are added here, and the expected
        // text depends on that order.
        AddAttribute(m_pendingCommand, "xsi:type", type);
        AddAttribute(m_pendingCommand, "echo", type);
        AddAttribute(m_pendingCommand, "xmlns:xsi", kXsi);
        // This is called even for an empty user id; the element is then left out, as two of the
        // cases below expect.
        AddUserId(m_pendingCommand);
        AddChildElement(m_pendingCommand, "isActive", "true", "", "");
        // The last two arguments are an attribute's name and value, and an empty name means no
        // attribute. An empty number must become `xsi:nil="true"`, not a bare empty element.
        if (number.empty())
            AddChildElement(m_pendingCommand, "forwardToPhoneNumber", "", "xsi:nil", "true");
        else
            AddChildElement(m_pendingCommand, "forwardToPhoneNumber", number, "", "");
        AddChildElement(m_pendingCommand, "description", name, "", "");
        ReleaseDocument();
        return true;
    }
};

// A KTP registration-style message: user header, its elements and an empty-valued attribute.
class TestKTPMessage : public CKTPXMLMessage {
public:
    std::string GetCommandName() const override { return "registerRequest"; }

    // `AddUserHeader` hangs the user on `commandData`, which exists only once the headers are
    // created, so these two calls cannot change places.
    bool BuildXML() override
    {
        CreateCommandHeaders();
        XmlNode user = AddUserHeader();
        AddChildElement(user, "id", GetId(), "", "");
        AddChildElement(user, "applicationId", GetApplicationId(), "", "");
        // An empty value under a given attribute name is still written, as `messageName=""`. The
        // user attributes behave differently: the header leaves out empty ones.
        AddChildElement(user, "message", "", "messageName", "");
        // The parent is the command data and not `user`, so the key follows the closed `user`
        // element as its sibling.
        AddChildElement(m_commandData, "sessionKey", "", "key", "12345");
        ReleaseDocument();
        return true;
    }
};

class MessageDocumentGoldenTest : public testing_support::StateRootTest {};

// The cases combine a present and an absent session id with a present and an absent user id; each
// absent one removes its element and changes nothing else.
TEST_F(MessageDocumentGoldenTest, ZRIRequests)
{
    const std::string command = "<command xsi:type=\"UserCallForwardingAlwaysModifyRequest\" "
                                "echo=\"UserCallForwardingAlwaysModifyRequest\" xmlns:xsi=\"" +
                                std::string(kXsi) + "\">";
    const std::string body = "<isActive>true</isActive><forwardToPhoneNumber xsi:nil=\"true\"/>"
                             "<description>Caf&#233; &#29579;</description></command></QuorvelDocument>";
    struct Case {
        std::string sessionId, userId, expected;
    };
    // The root sets the default namespace `C`. `sessionId` steps out of it with `xmlns=""`, while
    // `command` has no such attribute and so inherits it, which matters to whoever selects these
    // nodes by namespace.
    const Case cases[] = {
        {"S-1", "alice@example.com",
         std::string(kDeclaration) +
             "<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\"><sessionId xmlns=\"\">S-1"
             "</sessionId>" +
             command + "<userId>alice@example.com</userId>" + body},
        {"", "alice@example.com",
         std::string(kDeclaration) + "<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\">" + command +
             "<userId>alice@example.com</userId>" + body},
        {"S-1", "",
         std::string(kDeclaration) +
             "<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\"><sessionId xmlns=\"\">S-1"
             "</sessionId>" +
             command + body},
        {"", "",
         std::string(kDeclaration) + "<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\">" + command + body},
    };
    for (const Case &c : cases) {
        TestZRIRequest request;
        request.SetSessionId(c.sessionId);
        request.SetUserId(c.userId);
        request.SetVersion("14.0"); // never written into a ZRI document
        std::string text;
        request.ToString(text);
        EXPECT_EQ(text, c.expected);
        std::string again;
        // Since the document is rebuilt on each call, a builder that added to the earlier document
        // would show up here with doubled elements.
        request.ToString(again);
        EXPECT_EQ(again, text) << "each serialisation builds the same document again";
    }
}

TEST_F(MessageDocumentGoldenTest, ZRIRequestWithNumberAndBaseWithoutBuilder)
{
    TestZRIRequest request;
    request.number = "+41 44 123";
    std::string text;
    request.ToString(text);
    EXPECT_NE(text.find("<forwardToPhoneNumber>+41 44 123</forwardToPhoneNumber>"), std::string::npos)
        << text;

    CZRIXMLMessage base; // builds nothing: no document, the text stays
    std::string untouched = "before";
    base.ToString(untouched);
    EXPECT_EQ(untouched, "before");
    ASSERT_TRUE(base.CreateCommandHeaders());
    base.ReleaseDocument();
    // The same string is passed again: once there is a document, its text replaces the earlier
    // content instead of being appended to it.
    base.ToString(untouched);
    EXPECT_EQ(untouched, std::string(kDeclaration) +
                             "<QuorvelDocument protocol=\"ZRI\" xmlns=\"C\"><command/>"
                             "</QuorvelDocument>");
}

TEST_F(MessageDocumentGoldenTest, KTPMessages)
{
    struct Case {
        std::string version, userType, userUid, expectedHead;
    };
    // Version, user type and uid are each left out on their own when empty; with both user values
    // empty a plain `<user>` remains.
    const Case cases[] = {
        {"14.0", "CallClient", "uid-7",
         "<QuorvelDocument protocol=\"KTP\" version=\"14.0\"><command "
         "commandType=\"registerRequest\"><commandData>"
         "<user userType=\"CallClient\" userUid=\"uid-7\">"},
        {"", "CallClient", "",
         "<QuorvelDocument protocol=\"KTP\"><command commandType=\"registerRequest\"><commandData>"
         "<user userType=\"CallClient\">"},
        {"20.0", "", "uid-7",
         "<QuorvelDocument protocol=\"KTP\" version=\"20.0\"><command "
         "commandType=\"registerRequest\"><commandData>"
         "<user userUid=\"uid-7\">"},
        {"", "", "",
         "<QuorvelDocument protocol=\"KTP\"><command commandType=\"registerRequest\"><commandData><user>"},
    };
    const std::string tail =
        "<id>alice</id><applicationId>QX \xE2\x82\xAC</applicationId><message messageName=\"\"/>"
        "</user><sessionKey key=\"12345\"/></commandData></command></QuorvelDocument>";
    for (const Case &c : cases) {
        TestKTPMessage message;
        message.SetVersion(c.version);
        message.SetUserType(c.userType);
        message.SetUserUid(c.userUid);
        message.SetId("alice");
        message.SetApplicationId("QX \xE2\x82\xAC");
        // Without a variant `ToString` leaves the text alone, as the next test shows. An empty
        // version must also yield a usable variant, since two of the cases have none.
        message.SetBuildVariant(CXMLMessage::BuildVariantForVersion(c.version));
        std::string text;
        message.ToString(text);
        std::string expectedTail = tail;
        // The three UTF-8 bytes of U+20AC are swapped for the reference the wire carries. Were
        // they not in the tail, `find` would return `npos` and `replace` would throw.
        expectedTail.replace(expectedTail.find("\xE2\x82\xAC"), 3, "&#8364;");
        EXPECT_EQ(text, kDeclaration + c.expectedHead + expectedTail);
    }
}

TEST_F(MessageDocumentGoldenTest, KTPMessageWithoutBuildVariantYieldsNoText)
{
    TestKTPMessage message;
    std::string text = "before";
    message.ToString(text);
    EXPECT_EQ(text, "before");
    EXPECT_FALSE(message.AddUserHeader()) << "no commandData before the headers";
}

// The name goes out as character references and must come back unchanged in both forms, UTF-16
// from the wide lookup and UTF-8 from the narrow one.
TEST_F(MessageDocumentGoldenTest, NamesOutsideLatin1SurviveTheWire)
{
    TestKTPMessage sent;
    const std::string name = "\xE5\xBC\xA0\xE4\xBC\x9F M\xC3\xBCller";
    sent.SetId(name);
    sent.SetBuildVariant(&CXMLMessage::BuildXML);
    std::string text;
    sent.ToString(text);

    XmlDocument received = XmlDocument::Create();
    ASSERT_TRUE(received.loadXML(text));
    TestKTPMessage parsed;
    // Setting the document is enough for the lookups; no parse variant is chosen and `ReadXML` is
    // not run.
    parsed.SetDocument(received);
    std::u16string wide;
    std::string narrow;
    ASSERT_TRUE(parsed.FindElementWide("id", &wide, nullptr, nullptr, nullptr));
    ASSERT_TRUE(parsed.FindElement("id", &narrow, nullptr, nullptr, nullptr));
    EXPECT_EQ(wide, u"\u5F20\u4F1F M\u00FCller");
    EXPECT_EQ(narrow, name);
}

} // namespace
