// The KTP manager: the build variant chosen by server version, and the values every fill stamps.

#include "connection/KTPManager.h"
#include "connection/KTPAcknowledgementMessage.h"
#include "connection/KTPCallAction.h"
#include "connection/KTPRegisterRequest.h"
#include "connection/KTPServerStatusRequest.h"
#include "connection/KTPUnRegisterMessage.h"

#include "KTPTestDocuments.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <functional>

using ktp_test::Wire;

namespace {

// A status request that records which build variant ran before it builds.
class RecordingStatusRequest : public CKTPServerStatusRequest {
public:
    // Holds the name of the variant that was entered first. It stays empty until the message is
    // built, so it can be checked only after Wire has run.
    std::string ran;

    // The versioned overrides note their name and then share the plain build, so the produced text
    // has the same shape whichever variant was chosen.
    bool BuildXML11_0() override { return Record("11.0"); }
    bool BuildXML11_1() override { return Record("11.1"); }
    bool BuildXML12() override { return Record("12"); }
    bool BuildXML() override
    {
        // Record also ends up here after storing its own name. The empty check keeps that name, so
        // plain is stored only when BuildXML was itself the chosen variant.
        if (ran.empty())
            ran = "plain";
        return CKTPServerStatusRequest::BuildXML();
    }

private:
    bool Record(const char *variant)
    {
        ran = variant;
        return BuildXML();
    }
};

class KTPManagerTest : public testing_support::StateRootTest {
protected:
    // The test framework creates a new fixture for each test, so the manager starts with no
    // version and no user uid.
    CKTPManager m_manager;
};

TEST_F(KTPManagerTest, BuildVariantByServerVersion)
{
    struct Case {
        std::string version;
        CXMLMessage::BuildVariant variant;
        std::string ran;
    };
    // Only the exact strings 11.0 and 11.1 select their own variants, so 11.00 and 11 fall back to
    // the plain build. From 12 upwards the number decides, and 20.0 still uses the 12 variant. An
    // empty version or one that starts with a letter, such as R14.0, is plain too.
    const Case cases[] = {
        {"11.0", &CXMLMessage::BuildXML11_0, "11.0"}, {"11.1", &CXMLMessage::BuildXML11_1, "11.1"},
        {"11.00", &CXMLMessage::BuildXML, "plain"},   {"11", &CXMLMessage::BuildXML, "plain"},
        {"12", &CXMLMessage::BuildXML12, "12"},       {"12.0", &CXMLMessage::BuildXML12, "12"},
        {"20.0", &CXMLMessage::BuildXML12, "12"},     {"", &CXMLMessage::BuildXML, "plain"},
        {"R14.0", &CXMLMessage::BuildXML, "plain"},
    };
    for (const Case &c : cases) {
        m_manager.SetServerVersion(c.version);
        // A new request is needed for each row, because a name left in ran would stop a plain
        // build from being recorded.
        RecordingStatusRequest request;
        ASSERT_TRUE(m_manager.FillServerStatusRequest(&request));
        EXPECT_TRUE(request.GetBuildVariant() == c.variant) << "version '" << c.version << "'";
        const std::string text = Wire(request);
        EXPECT_EQ(request.ran, c.ran) << "version '" << c.version << "'";
        EXPECT_EQ(request.GetVersion(), c.version);
        // The version is written exactly as it was set, with no normalizing, and the attribute is
        // left out when the version is empty.
        const bool hasVersion = text.find(" version=\"" + c.version + "\"") != std::string::npos;
        EXPECT_EQ(hasVersion, !c.version.empty()) << text;
    }
}

TEST_F(KTPManagerTest, BeforeAnyVersionTheFilledMessageStillBuilds)
{
    RecordingStatusRequest request;
    ASSERT_TRUE(m_manager.FillServerStatusRequest(&request));
    EXPECT_TRUE(request.GetBuildVariant() == &CXMLMessage::BuildXML);
    // With no user uid the user element is empty. This call also performs the build, so it must
    // come before the check of ran.
    EXPECT_NE(Wire(request).find("<user/>"), std::string::npos);
    EXPECT_EQ(request.ran, "plain");
}

TEST_F(KTPManagerTest, EveryFillStampsVersionVariantAndUserUid)
{
    CKTPRegisterRequest registerRequest;
    CKTPAcknowledgementMessage acknowledgement;
    CKTPUnRegisterMessage unRegister;
    CKTPServerStatusRequest status;
    CKTPCallAction action;
    // Pairing each message with its own fill lets one loop check all five kinds. The lambdas
    // capture by reference, so running one again refills the same object.
    const std::pair<CKTPXMLMessage *, std::function<bool()>> fills[] = {
        {&registerRequest,
         [&] { return m_manager.FillRegisterRequest(&registerRequest, "a", "p", "n", "X", "1"); }},
        {&acknowledgement, [&] { return m_manager.FillAcknowledgement(&acknowledgement, "a", "X", "m"); }},
        {&unRegister, [&] { return m_manager.FillUnRegister(&unRegister, "X"); }},
        {&status, [&] { return m_manager.FillServerStatusRequest(&status); }},
        {&action, [&] { return m_manager.FillCallAction(&action, "Dial", "X", "100", {}); }},
    };
    m_manager.SetServerVersion("11.1");
    m_manager.SetUserUid("uid-5");
    for (const auto &[message, fill] : fills) {
        // An old uid is planted first, so the check below passes only if the fill overwrites it.
        message->SetUserUid("stale");
        ASSERT_TRUE(fill()) << message->GetCommandName();
        EXPECT_EQ(message->GetVersion(), "11.1") << message->GetCommandName();
        EXPECT_TRUE(message->GetBuildVariant() == &CXMLMessage::BuildXML11_1) << message->GetCommandName();
        const std::string text = Wire(*message);
        EXPECT_NE(text.find("<QuorvelDocument protocol=\"KTP\" version=\"11.1\">"), std::string::npos)
            << text;
        EXPECT_NE(text.find("userUid=\"uid-5\""), std::string::npos) << text;
    }
    // The messages still hold uid-5 from the first loop. Filling them again with an empty manager
    // uid must remove the attribute, not leave the earlier value.
    m_manager.SetUserUid("");
    for (const auto &[message, fill] : fills) {
        ASSERT_TRUE(fill());
        EXPECT_EQ(Wire(*message).find("userUid"), std::string::npos) << "cleared with the manager's uid";
    }
}

TEST_F(KTPManagerTest, NullMessagesAreRefused)
{
    // A null message makes each fill return false without touching anything, so callers can rely
    // on the result.
    EXPECT_FALSE(m_manager.FillRegisterRequest(nullptr, "a", "p", "n", "X", "1"));
    EXPECT_FALSE(m_manager.FillAcknowledgement(nullptr, "a", "X", "m"));
    EXPECT_FALSE(m_manager.FillUnRegister(nullptr, "X"));
    EXPECT_FALSE(m_manager.FillServerStatusRequest(nullptr));
    EXPECT_FALSE(m_manager.FillCallAction(nullptr, "Dial", "X", "100", {"c"}));
    EXPECT_FALSE(m_manager.FillCallActionWithNumbers(nullptr, "Dial", "X", "100", "c", nullptr));
}

} // namespace
