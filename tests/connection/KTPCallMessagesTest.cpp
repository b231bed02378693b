// Call control: the callAction document and the three call events the server sends.

#include "connection/KTPCallAction.h"
#include "connection/KTPCallControlInfoMsg.h"
#include "connection/KTPCallUpdateMessage.h"
#include "connection/KTPManager.h"
#include "connection/KTPSessionUpdateMessage.h"

#include "KTPTestDocuments.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

using ktp_test::kDeclaration;
using ktp_test::Parse;
using ktp_test::Received;
using ktp_test::Wire;

namespace {

// These tests check call control in both directions. Outgoing, a callAction is filled by the
// manager or by hand, serialized through Wire and compared as text. Incoming, callUpdate,
// sessionUpdate and callControlInfo documents are parsed into a message whose getters are then
// compared with the expected values. The table tests build a new message for each row so that no
// row inherits state from the one before. Tests that keep one message across calls do so to show
// what accumulates and what is replaced.
class KTPCallMessagesTest : public testing_support::StateRootTest {};

TEST_F(KTPCallMessagesTest, CallActionWritesCallIdsThenNumberThenApplicationId)
{
    // The version and user uid live on the manager and reach the action only while it is being
    // filled, so both must be set before FillCallAction.
    CKTPManager manager;
    manager.SetServerVersion("14.0");
    manager.SetUserUid("uid-3");
    CKTPCallAction action;
    // The ids are passed as call-2 then call-1 to show that they are written in the order given
    // and not sorted.
    ASSERT_TRUE(manager.FillCallAction(&action, "XferConsult", "QX", "+41 44 123", {"call-2", "call-1"}));
    // Comparing the whole document fixes the order of elements and attributes as well as their
    // values. Call ids come first, Number follows them inside the action, and applicationId is a
    // sibling after the action.
    EXPECT_EQ(Wire(action), std::string(kDeclaration) +
                                "<QuorvelDocument protocol=\"KTP\" version=\"14.0\">"
                                "<command commandType=\"callAction\"><commandData>"
                                "<user userType=\"CallClient\" userUid=\"uid-3\">"
                                "<action actionType=\"XferConsult\">"
                                "<actionParam actionParamName=\"CallId\">call-2</actionParam>"
                                "<actionParam actionParamName=\"CallId\">call-1</actionParam>"
                                "<actionParam actionParamName=\"Number\">+41 44 123</actionParam>"
                                "</action><applicationId>QX</applicationId></user>"
                                "</commandData></command></QuorvelDocument>");
}

TEST_F(KTPCallMessagesTest, CallActionParameters)
{
    struct Case {
        const char *first;
        const char *second;
        std::string number;
        std::string applicationId;
        std::string expected; // from <action ...> to the end of user
    };
    // A null call id is skipped whichever position it holds, and an empty number writes no Number
    // parameter. An empty application id is treated differently, as its element stays as
    // <applicationId/>. With nothing to write at all, the action collapses to a self-closed
    // element.
    const Case cases[] = {
        {nullptr, nullptr, "100", "",
         "<action actionType=\"A\"><actionParam actionParamName=\"Number\">100</actionParam></action>"
         "<applicationId/></user>"},
        {nullptr, "c-2", "", "QX",
         "<action actionType=\"A\"><actionParam actionParamName=\"CallId\">c-2</actionParam></action>"
         "<applicationId>QX</applicationId></user>"},
        {"c-1", nullptr, "", "QX",
         "<action actionType=\"A\"><actionParam actionParamName=\"CallId\">c-1</actionParam></action>"
         "<applicationId>QX</applicationId></user>"},
        {"c-1", "c-2", "200", "QX",
         "<action actionType=\"A\"><actionParam actionParamName=\"CallId\">c-1</actionParam>"
         "<actionParam actionParamName=\"CallId\">c-2</actionParam>"
         "<actionParam actionParamName=\"Number\">200</actionParam></action>"
         "<applicationId>QX</applicationId></user>"},
        {nullptr, nullptr, "", "", "<action actionType=\"A\"/><applicationId/></user>"},
    };
    // No user uid is set here, so the user element carries only userType. The search text below
    // relies on that, because it expects the tag to close right after that attribute.
    CKTPManager manager;
    for (const Case &c : cases) {
        // The action must be new for each row because call ids add up in one object. Reusing it
        // would carry c-2 from the second row into the third.
        CKTPCallAction action;
        ASSERT_TRUE(
            manager.FillCallActionWithNumbers(&action, "A", c.applicationId, c.number, c.first, c.second));
        const std::string text = Wire(action);
        // The match runs unbroken from the opening user tag to its closing tag, so an extra or
        // reordered parameter would make it fail.
        EXPECT_NE(text.find("<user userType=\"CallClient\">" + c.expected), std::string::npos) << text;
    }
}

TEST_F(KTPCallMessagesTest, CallIdsAccumulateAcrossCalls)
{
    CKTPCallAction action;
    action.AddCallIds({"a"});
    action.AddCallIds({"b", "c"});
    // The manager normally picks the build variant during a fill. This action is assembled by
    // hand, so the variant has to be set before Wire can build it.
    action.SetBuildVariant(&CXMLMessage::BuildXML);
    const std::string text = Wire(action);
    // The search text starts at the value a and ends at the closing action tag. It therefore
    // proves that b and c follow a directly, in order, and that nothing comes after c.
    EXPECT_NE(text.find(">a</actionParam><actionParam actionParamName=\"CallId\">b</actionParam>"
                        "<actionParam actionParamName=\"CallId\">c</actionParam></action>"),
              std::string::npos)
        << text;
}

TEST_F(KTPCallMessagesTest, CallUpdateParse)
{
    struct Case {
        std::string data;
        int state, releaseCause, personality;
        std::string callId, number, countryCode;
        std::u16string name;
    };
    // Missing elements leave 0 or an empty string. Numbers are read from their leading digits, so
    // 7x gives 7 and abc gives 0. When an element is repeated the first one wins, so states 3 and
    // 5 give 3. The rows without user or call wrappers show that the values are found wherever
    // they sit. Character references are decoded, for example &#20013; to U+4E2D.
    const Case cases[] = {
        {"<user><call callId=\"c-9\"><state>2</state><releaseCause>16</releaseCause>"
         "<personality>1</personality><remoteParty><remoteNumber>+4144123</remoteNumber>"
         "<remoteCountryCode>41</remoteCountryCode><remoteName>Z&#252;rich &#20013;</remoteName>"
         "</remoteParty></call></user>",
         2, 16, 1, "c-9", "+4144123", "41", u"Z\u00FCrich \u4E2D"},
        {"<user><call/></user>", 0, 0, 0, "", "", "", u""},
        {"<state>7x</state><releaseCause>abc</releaseCause><personality></personality>", 7, 0, 0, "", "", "",
         u""},
        {"<state>3</state><state>5</state><remoteName>first</remoteName><remoteName>second</remoteName>", 3,
         0, 0, "", "", "", u"first"},
    };
    for (const Case &c : cases) {
        CKTPCallUpdateMessage message;
        // The parse succeeds for each row, including those with unreadable numbers. A bad value
        // falls back to its default and does not fail the message.
        EXPECT_TRUE(Parse(message, Received("callUpdate", c.data)));
        EXPECT_EQ(message.GetState(), c.state) << c.data;
        EXPECT_EQ(message.GetReleaseCause(), c.releaseCause) << c.data;
        EXPECT_EQ(message.GetPersonality(), c.personality) << c.data;
        EXPECT_EQ(message.GetCallId(), c.callId) << c.data;
        EXPECT_EQ(message.GetRemoteNumber(), c.number) << c.data;
        EXPECT_EQ(message.GetRemoteCountryCode(), c.countryCode) << c.data;
        EXPECT_EQ(message.GetRemoteName(), c.name) << c.data;
    }
}

TEST_F(KTPCallMessagesTest, RemoteNameOfALatin1FileIsReadWide)
{
    const std::string path = StateRootPath() + "/callUpdate.xml";
    // The raw byte E9 followed by a space is not valid UTF-8, so it yields U+00E9 only if the file
    // is decoded as Latin-1. The reference &#937; lies outside Latin-1 and shows that the name is
    // kept in a wide string.
    testing_support::WriteFileText(path, Received("callUpdate", "<remoteName>Ren\xE9 &#937;</remoteName>"));
    XmlDocument document = XmlDocument::Create();
    ASSERT_TRUE(document.load(path));
    CKTPCallUpdateMessage message;
    // The document is loaded from disk here and not through the Parse helper, so the document and
    // the parse variant must both be handed over before ReadXML.
    message.SetDocument(document);
    message.SetParseVariant(CXMLMessage::ParseVariantForVersion("14.0"));
    EXPECT_TRUE(message.ReadXML());
    EXPECT_EQ(message.GetRemoteName(), u"Ren\u00E9 \u03A9");
}

TEST_F(KTPCallMessagesTest, SessionUpdateParse)
{
    struct Case {
        std::string data;
        bool hasEpControl, epControl;
        int conferenceState;
        std::vector<std::string> calls; // empty: no list
    };
    // Only the exact text True switches epControl on, while its mere presence sets HasEpControl.
    // Active, Held and Released map to 2, 3 and 5; a missing or differently cased state gives 0
    // but still keeps the calls. A callIn without an id is skipped and a callOut is ignored. Only
    // the first conference counts, so the last row gives 0 and c-1 although the second conference
    // is Held.
    const Case cases[] = {
        {"<epControl>True</epControl>", true, true, 0, {}},
        {"<epControl>true</epControl>", true, false, 0, {}},
        {"<epControl>TRUE</epControl>", true, false, 0, {}},
        {"<epControl/>", true, false, 0, {}},
        {"<user/>", false, false, 0, {}},
        {"<conference conferenceState=\"Active\"><callIn callInId=\"c-1\"/><callIn callInId=\"c-2\"/>"
         "</conference>",
         false,
         false,
         2,
         {"c-1", "c-2"}},
        {"<conference conferenceState=\"Held\"><callIn callInId=\"c-1\"/><callIn/>"
         "<callOut callInId=\"x\"/><callIn callInId=\"c-3\">text</callIn></conference>",
         false,
         false,
         3,
         {"c-1", "c-3"}},
        {"<conference conferenceState=\"Released\"/>", false, false, 5, {}},
        {"<conference conferenceState=\"active\"><callIn callInId=\"c-1\"/></conference>",
         false,
         false,
         0,
         {"c-1"}},
        {"<conference><callIn callInId=\"c-1\"/></conference>"
         "<conference conferenceState=\"Held\"><callIn callInId=\"c-2\"/></conference>",
         false,
         false,
         0,
         {"c-1"}},
    };
    for (const Case &c : cases) {
        CKTPSessionUpdateMessage message;
        EXPECT_TRUE(Parse(message, Received("sessionUpdate", c.data)));
        EXPECT_EQ(message.HasEpControl(), c.hasEpControl) << c.data;
        EXPECT_EQ(message.GetEpControl(), c.epControl) << c.data;
        EXPECT_EQ(message.GetConferenceState(), c.conferenceState) << c.data;
        // The getter returns a pointer that is null when no call was listed, not a pointer to an
        // empty vector. Callers must test it before dereferencing, as the assertion in the other
        // branch does.
        if (c.calls.empty()) {
            EXPECT_EQ(message.GetConferenceCalls(), nullptr) << c.data;
        } else {
            ASSERT_NE(message.GetConferenceCalls(), nullptr) << c.data;
            EXPECT_EQ(*message.GetConferenceCalls(), c.calls) << c.data;
        }
    }
}

TEST_F(KTPCallMessagesTest, SessionUpdateResetsTheConferenceOnEveryParse)
{
    // One message takes all three updates, since the point is what a later parse does to the
    // values left by an earlier one.
    CKTPSessionUpdateMessage message;
    Parse(message, Received("sessionUpdate", "<conference conferenceState=\"Active\">"
                                             "<callIn callInId=\"c-1\"/></conference>"));
    ASSERT_NE(message.GetConferenceCalls(), nullptr);
    ASSERT_EQ(message.GetConferenceState(), 2);

    Parse(message, Received("sessionUpdate", "<conference conferenceState=\"Held\"><callIn callInId=\"c-5\"/>"
                                             "</conference>"));
    ASSERT_NE(message.GetConferenceCalls(), nullptr);
    EXPECT_EQ(*message.GetConferenceCalls(), std::vector<std::string>{"c-5"}) << "not appended to the old";
    EXPECT_EQ(message.GetConferenceState(), 3);

    // An update with no conference at all still clears the old one: the list goes back to null and
    // the state from 3 to 0.
    Parse(message, Received("sessionUpdate", "<epControl>True</epControl>"));
    EXPECT_EQ(message.GetConferenceCalls(), nullptr);
    EXPECT_EQ(message.GetConferenceState(), 0);
}

TEST_F(KTPCallMessagesTest, CallControlInfoParse)
{
    struct Case {
        std::string data;
        std::string callId;
        int flags;
    };
    // Each control whose text is exactly True adds one bit: Answer 2, Hold 4, Retrieve 8. The
    // first row has Answer and Hold, so 2 + 4 = 6, and Retrieve adds nothing because it is False.
    // Unknown, missing or differently cased control types set no bit. A repeated Hold counts once,
    // so the fifth row gives 14 and not 18.
    const Case cases[] = {
        {"<call callId=\"c-4\"><control controlType=\"Answer\">True</control>"
         "<control controlType=\"Hold\">True</control><control "
         "controlType=\"Retrieve\">False</control></call>",
         "c-4", 6},
        {"<control controlType=\"Retrieve\">True</control>", "", 8},
        {"<control controlType=\"Answer\">true</control><control controlType=\"Hold\">TRUE</control>", "", 0},
        {"<control controlType=\"Transfer\">True</control><control>True</control>"
         "<control controlType=\"answer\">True</control>",
         "", 0},
        {"<call callId=\"c-1\"/><control controlType=\"Hold\">True</control>"
         "<control controlType=\"Hold\">True</control><control controlType=\"Answer\">True</control>"
         "<control controlType=\"Retrieve\">True</control>",
         "c-1", 14},
        {"<call callId=\"c-1\"/>", "c-1", 0},
    };
    for (const Case &c : cases) {
        CKTPCallControlInfoMsg message;
        EXPECT_TRUE(Parse(message, Received("callControlInfo", c.data)));
        EXPECT_EQ(message.GetCallId(), c.callId) << c.data;
        EXPECT_EQ(message.GetControlFlags(), c.flags) << c.data;
    }

    // The parse variant is set but no document is, so the false result comes from the absent
    // document. The flags keep their initial 0.
    CKTPCallControlInfoMsg withoutDocument;
    withoutDocument.SetParseVariant(&CXMLMessage::ParseXML);
    EXPECT_FALSE(withoutDocument.ReadXML());
    EXPECT_EQ(withoutDocument.GetControlFlags(), 0);
}

} // namespace
