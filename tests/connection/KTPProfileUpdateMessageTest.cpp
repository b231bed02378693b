// profileUpdate: the user's profile, voice messaging, assigned services and call features.

#include "connection/KTPProfileUpdateMessage.h"

#include "KTPTestDocuments.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

using ktp_test::Parse;
using ktp_test::Received;

namespace {

// Profile updates are parsed and the resulting getters compared, with the document version
// deciding how some call features are read. Table tests use a new message per row, while the
// others feed one shared message, sometimes several times, to show what survives a later update.
// Profile fields and assigned services are kept when an update leaves them out. Voice messaging is
// worked out again on each parse, and the waiting-message state changes only when an update
// mentions it.
class KTPProfileUpdateTest : public testing_support::StateRootTest {
protected:
    // Parses a profileUpdate with the data and, when not empty, the document version.
    void ParseProfile(const std::string &data, const std::string &version = "")
    {
        // The version is passed as a ready-made attribute with a leading space, because it is
        // placed inside a tag. An empty version passes nothing, so the document then has no such
        // attribute.
        EXPECT_TRUE(Parse(m_message, Received("profileUpdate", data,
                                              version.empty() ? "" : " version=\"" + version + "\"")));
    }

    // Shared by the ParseProfile calls within one test, so a second call updates the same message
    // and does not start again.
    CKTPProfileUpdateMessage m_message;
};

TEST_F(KTPProfileUpdateTest, ProfileFields)
{
    ParseProfile("<user><profile><firstName>Ren&#233;</firstName><lastName>M&#252;ller</lastName>"
                 "<phone>+41441234567</phone><extension>4567</extension><email>rene@example.com</email>"
                 "<groupName>Sales</groupName><serviceProviderName>CalVora</serviceProviderName>"
                 "<nationalPrefix>0</nationalPrefix></profile></user>",
                 "14.0");
    // This is a copy, so the second parse below does not change it. The later checks must fetch
    // the profile again.
    const SUserProfile profile = m_message.GetUserProfile();
    // Profile names come back as UTF-8 bytes, so the reference &#233; turns into the two bytes C3
    // A9.
    EXPECT_EQ(profile.GetFirstName(), "Ren\xC3\xA9");
    EXPECT_EQ(profile.GetLastName(), "M\xC3\xBCller");
    EXPECT_EQ(profile.GetPhone(), "+41441234567");
    EXPECT_EQ(profile.extension, "4567");
    EXPECT_EQ(profile.GetEmail(), "rene@example.com");
    EXPECT_EQ(profile.GetGroupName(), "Sales");
    EXPECT_EQ(profile.GetServiceProviderName(), "CalVora");
    EXPECT_EQ(profile.nationalPrefix, "0");
    EXPECT_EQ(m_message.GetVersion(), "14.0");

    // A later update without some elements keeps what the earlier one said.
    ParseProfile("<lastName>Meier</lastName>");
    EXPECT_EQ(m_message.GetUserProfile().GetFirstName(), "Ren\xC3\xA9");
    EXPECT_EQ(m_message.GetUserProfile().GetLastName(), "Meier");
}

TEST_F(KTPProfileUpdateTest, CallFeaturesByServerVersion)
{
    struct Case {
        std::string version;
        std::string data;
        bool callLogs, threeWay, nWay;
    };
    // The version decides which elements are believed. For 11.0, and with no version, call logs
    // are on even when the element says Off. For 12.0, three-way calling is on regardless, while
    // call logs follow their element. The 13 rows take both from their elements, with a missing
    // one counting as off. The 14.0 rows also show nWayCall being read. Where an element is read,
    // only the exact text On counts, so on, ON and True all give false.
    const Case cases[] = {
        {"11.0", "", true, false, false},
        {"11.0", "<callLogs>Off</callLogs><threeWayCall>On</threeWayCall>", true, true, false},
        {"12.0", "<threeWayCall>Off</threeWayCall><callLogs>On</callLogs>", true, true, false},
        {"12.0", "<callLogs>Off</callLogs>", false, true, false},
        {"13", "<threeWayCall>Off</threeWayCall>", false, false, false},
        {"13", "<threeWayCall>On</threeWayCall><callLogs>On</callLogs>", true, true, false},
        {"14.0", "", false, false, false},
        {"14.0", "<callLogs>On</callLogs><nWayCall>On</nWayCall>", true, false, true},
        {"14.0", "<callLogs>on</callLogs><threeWayCall>ON</threeWayCall><nWayCall>True</nWayCall>", false,
         false, false},
        {"", "", true, false, false},
    };
    for (const Case &c : cases) {
        CKTPProfileUpdateMessage message;
        EXPECT_TRUE(Parse(message, Received("profileUpdate", c.data,
                                            c.version.empty() ? "" : " version=\"" + c.version + "\"")));
        const std::string label = c.version + " " + c.data;
        EXPECT_EQ(message.HasCallLogs(), c.callLogs) << label;
        EXPECT_EQ(message.HasThreeWayCall(), c.threeWay) << label;
        EXPECT_EQ(message.HasNWayCall(), c.nWay) << label;
        EXPECT_EQ(message.GetVersion(), c.version);
    }
}

TEST_F(KTPProfileUpdateTest, VoiceMessaging)
{
    struct Case {
        std::string data;
        bool enabled, messages;
    };
    // Either source is enough for each result. Messaging is enabled if voiceMessagingGroup or
    // thirdPartyVMGroup is exactly On, so Off in one does not cancel On in the other. Messages are
    // waiting if hasVMMessages or hasThirdPartyVMMessages is true, and here letter case does not
    // matter: tRuE counts, while yes and 1 do not.
    const Case cases[] = {
        {"", false, false},
        {"<voiceMessagingGroup>On</voiceMessagingGroup><hasVMMessages>true</hasVMMessages>", true, true},
        {"<voiceMessagingGroup>on</voiceMessagingGroup><hasVMMessages>True</hasVMMessages>", false, true},
        {"<voiceMessagingGroup>Off</voiceMessagingGroup><thirdPartyVMGroup>On</thirdPartyVMGroup>", true,
         false},
        {"<voiceMessagingGroup>On</voiceMessagingGroup><thirdPartyVMGroup>Off</thirdPartyVMGroup>", true,
         false},
        {"<thirdPartyVMGroup>on</thirdPartyVMGroup>", false, false},
        {"<hasVMMessages>false</hasVMMessages><hasThirdPartyVMMessages>TRUE</hasThirdPartyVMMessages>", false,
         true},
        {"<hasVMMessages>TRUE</hasVMMessages><hasThirdPartyVMMessages>false</hasThirdPartyVMMessages>", false,
         true},
        {"<hasThirdPartyVMMessages>tRuE</hasThirdPartyVMMessages>", false, true},
        {"<hasVMMessages>yes</hasVMMessages><hasThirdPartyVMMessages>1</hasThirdPartyVMMessages>", false,
         false},
    };
    for (const Case &c : cases) {
        CKTPProfileUpdateMessage message;
        EXPECT_TRUE(Parse(message, Received("profileUpdate", c.data)));
        EXPECT_EQ(message.IsVoiceMessagingEnabled(), c.enabled) << c.data;
        EXPECT_EQ(message.HasVoiceMessages(), c.messages) << c.data;
    }
}

TEST_F(KTPProfileUpdateTest, VoiceMessagingIsReadAfreshButWaitingMessagesNeedANewAnswer)
{
    ParseProfile("<voiceMessagingGroup>On</voiceMessagingGroup><hasVMMessages>true</hasVMMessages>");
    // This update names neither element, which separates the two rules: the enabled state is
    // recomputed and the waiting state is left alone.
    ParseProfile("<user/>");
    EXPECT_FALSE(m_message.IsVoiceMessagingEnabled()) << "switched off when the group is not On";
    EXPECT_TRUE(m_message.HasVoiceMessages()) << "kept without a new hasVMMessages";
    ParseProfile("<hasVMMessages>false</hasVMMessages>");
    EXPECT_FALSE(m_message.HasVoiceMessages());
}

TEST_F(KTPProfileUpdateTest, AssignedServicesArePresenceFlagsThatAreNeverReset)
{
    ParseProfile("<services><cfa/><dnd>Off</dnd></services>");
    EXPECT_TRUE(m_message.HasCFA()) << "an empty element counts";
    EXPECT_TRUE(m_message.HasDND()) << "whatever its text";
    EXPECT_FALSE(m_message.HasTPX());
    EXPECT_FALSE(m_message.HasRO());
    EXPECT_FALSE(m_message.HasSimRing());

    // The second update leaves out cfa and dnd, yet both stay set while the three new services are
    // added. Flags therefore collect over the life of the message.
    ParseProfile("<services><tpx/><ro/><simring/></services>");
    EXPECT_TRUE(m_message.HasCFA());
    EXPECT_TRUE(m_message.HasDND());
    EXPECT_TRUE(m_message.HasTPX());
    EXPECT_TRUE(m_message.HasRO());
    EXPECT_TRUE(m_message.HasSimRing());
}

TEST_F(KTPProfileUpdateTest, IsElementOnNeedsExactlyOn)
{
    // The element a appears twice, and the first one decides, so the later Off has no effect. The
    // space before On in c is not trimmed and makes the comparison fail. Empty and absent elements
    // both count as not on.
    ParseProfile("<a>On</a><b>on</b><c> On</c><d/><a>Off</a>");
    EXPECT_TRUE(m_message.IsElementOn("a"));
    EXPECT_FALSE(m_message.IsElementOn("b"));
    EXPECT_FALSE(m_message.IsElementOn("c"));
    EXPECT_FALSE(m_message.IsElementOn("d"));
    EXPECT_FALSE(m_message.IsElementOn("missing"));
}

} // namespace
