// Received session, error and system answers go through the message factory with the classes the
// ZRI manager registers: each document becomes the right message, in the right category, with
// its fields read.

#include "connection/XMLMessageProcessor.h"
#include "dataprotocol/ZRIErrorResponse.h"
#include "dataprotocol/ZRILogoutRequest.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIPasswordModifyResponse.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRIUserGetLoginInfoResponse.h"

#include "ZRITestDocuments.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using zri_test::Received;

namespace {

// Documents enter as raw text through Route, so loading, namespace selection and class lookup have
// all run before a test sees the message. A check then reads either the message's own fields or
// the process-wide settings that parsing changed.
class ZRIAnswerRoutingTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        // Only the constructor's effect is wanted. The object is gone when SetUp returns, and the
        // factory calls in Route rely on the registrations it leaves behind.
        CZRIManager registersTheClasses;
        // Both flags are process-wide state. Clearing them here means that a true for 34345 later
        // on can only come from the parsed table.
        SetActivatableFeature34345Active(false);
        SetActivatableFeature51625Active(false);
    }

    // The caller owns the result, which is null when the factory drops the document. Text that
    // fails to load is recorded as a failure, but the call still goes on to the factory.
    static std::unique_ptr<CGenericMessage> Route(const std::string &text)
    {
        XmlDocument document = XmlDocument::Create();
        EXPECT_TRUE(document.loadXML(text)) << text;
        // Binds the prefixes that queries on the document may use, so it has to come before the
        // factory call, which receives the document as it stands.
        document.setSelectionNamespaces(std::string("xmlns:QRVL='C' xmlns:xsi='") + zri_test::kXsi + "'");
        // The member pointer names the parse step for the new message, which is why the checks can
        // read fields without parsing anything themselves.
        return XMLMessageProcessor::CreateZRIMessage(document, &CXMLMessage::ParseXML);
    }
};

// The echo attribute names the request being answered, and it may be empty. A detail goes into
// CDATA because it can hold markup that would not parse, such as the unclosed command tag of the
// login info case.
std::string Error(const std::string &echo, const std::string &summaryEnglish, const std::string &detail = "")
{
    std::string content =
        "<summary>localised</summary><summaryEnglish>" + summaryEnglish + "</summaryEnglish>";
    // Without a detail the element is left out altogether instead of being sent empty.
    if (!detail.empty())
        content += "<detail><![CDATA[" + detail + "]]></detail>";
    return Received("xsi:type=\"c:ErrorResponse\" echo=\"" + echo + "\"", content);
}

// Throws on a wrong class instead of returning null. The exception fails the whole test, so the
// cases after it do not run.
template <typename Message> Message &As(CGenericMessage &message)
{
    auto *typed = dynamic_cast<Message *>(&message);
    if (typed == nullptr)
        throw std::logic_error("message of another class: " + message.GetCommandName());
    return *typed;
}

TEST_F(ZRIAnswerRoutingTest, AnswersBecomeTheirMessagesWithTheirFieldsRead)
{
    const std::string disabled = "[Error 5202] Account is disabled.";
    const std::string validation = "[Error 6004] ZRI XML Request validation error";
    struct Case {
        const char *name;
        std::string document;
        const char *command; // null: the factory drops the document
        // Compared with GetMessageType, and not looked at when command is null.
        int category;
        // Null when the class name and the category say enough.
        std::function<void(CGenericMessage &)> check;
    };
    // The error number is weighed before the echo. With the same PasswordModifyRequest echo, 5202
    // gives an ErrorResponse while 4962 gives a PasswordModifyResponse. 6004 gives a message only
    // for the directory request.
    const Case cases[] = {
        {"5202 to any request", Error("LoginRequest14sp4", disabled), "ErrorResponse", 0,
         [&](CGenericMessage &m) { EXPECT_EQ(As<CZRIErrorResponse>(m).GetSummaryEnglish(), disabled); }},
        {"5202 on a password change stays the change's answer", Error("PasswordModifyRequest", disabled),
         "ErrorResponse", 0, nullptr},
        {"6004 to the directory request", Error("UserPhoneDirectoryGetListRequest", validation),
         "ErrorGroupResponse", 3, nullptr},
        {"6004 to another request", Error("UserGetLoginInfoRequest", validation), nullptr, 0, nullptr},
        {"password change refused", Error("PasswordModifyRequest", "[Error 4962] Invalid password"),
         "PasswordModifyResponse", 0,
         [](CGenericMessage &m) {
             // The code is the number inside the brackets of "[Error 4962]", and the text is what
             // follows the closing bracket, with its leading space kept.
             EXPECT_EQ(As<CZRIPasswordModifyResponse>(m).GetErrorCode(), 4962);
             EXPECT_EQ(As<CZRIPasswordModifyResponse>(m).GetErrorText(), " Invalid password");
         }},
        {"password change done",
         Received("xsi:type=\"c:SuccessResponse\" echo=\"PasswordModifyRequest\"", ""),
         "PasswordModifyResponse", 0,
         [](CGenericMessage &m) {
             EXPECT_EQ(As<CZRIPasswordModifyResponse>(m).GetErrorCode(), 0);
             EXPECT_EQ(As<CZRIPasswordModifyResponse>(m).GetErrorText(), "");
         }},
        {"login info error found by the detail's echo",
         Error("", "[Error 4008] User not found",
               "<command echo=\"UserGetLoginInfoRequest\" xsi:type=\"x\">"),
         "UserGetLoginInfoResponse", 0,
         [](CGenericMessage &m) {
             // The command's own echo is empty here, so the class can only be found from the echo
             // quoted inside the detail text.
             EXPECT_TRUE(As<CZRIUserGetLoginInfoResponse>(m).IsPasswordExpiresDaysMissing());
         }},
        {"detail echo without its closing quote", Error("", "x", "echo=\"UserGetLoginInfoRequest"), nullptr,
         0, nullptr},
        {"server ends the session", Received("xsi:type=\"LogoutRequest\"", "<reason>Forced logout</reason>"),
         "LogoutRequest", 0,
         [](CGenericMessage &m) { EXPECT_EQ(As<CZRILogoutRequest>(m).GetReason(), "Forced logout"); }},
        {"software version",
         Received("xsi:type=\"SystemSoftwareVersionGetResponse\"", "<version>21.sp1</version>"),
         "ZRISystemSoftwareVersionGetResponse", -1,
         [](CGenericMessage &) { EXPECT_EQ(GetServerSoftwareVersion(), "21.sp1"); }},
        {"activatable features",
         Received("xsi:type=\"SystemActivatableFeatureGetListResponse\"",
                  "<activatableFeatureTable><colHeading>Activatable Feature ID</colHeading>"
                  "<colHeading>Description</colHeading><colHeading>Activated</colHeading>"
                  "<row><col>34345</col><col>x</col><col>true</col></row>"
                  "<row><col>51625</col><col>y</col><col>false</col></row></activatableFeatureTable>"),
         "ZRISystemActivatableFeatureGetListResponse", 2,
         [](CGenericMessage &) {
             // The table's values land in process-wide state, so the check ignores its message
             // argument and asks the global getters.
             EXPECT_TRUE(IsActivatableFeature34345Active());
             EXPECT_FALSE(IsActivatableFeature51625Active());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CGenericMessage> message = Route(c.document);
        if (c.command == nullptr) {
            EXPECT_EQ(message, nullptr);
            continue;
        }
        // Must be fatal, because the lines below dereference the pointer.
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->GetCommandName(), c.command);
        EXPECT_EQ(message->GetMessageType(), c.category);
        if (c.check)
            c.check(*message);
    }
}

} // namespace
