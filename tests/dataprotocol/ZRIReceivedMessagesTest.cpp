// The received session messages and error answers: names and categories they are dispatched by,
// and what their parses read from the documents the server sends.

#include "dataprotocol/ZRIAuthenticationResponse.h"
#include "dataprotocol/ZRIErrorGroupResponse.h"
#include "dataprotocol/ZRIErrorResponse.h"
#include "dataprotocol/ZRILoginResponse.h"
#include "dataprotocol/ZRILoginResponse14sp4.h"
#include "dataprotocol/ZRILogoutRequest.h"
#include "dataprotocol/ZRIPasswordModifyResponse.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRISystemActivatableFeatureGetListResponse.h"
#include "dataprotocol/ZRISystemSoftwareVersionGetResponse.h"
#include "dataprotocol/ZRIUserGetLoginInfoResponse.h"

#include "ZRITestDocuments.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <memory>

using zri_test::Parse;
using zri_test::Received;

namespace {

// Feeds hand-written server documents to the received message classes and checks what their parses
// store. In the parsing tests Received builds the document from attributes and content, Parse runs
// a fresh message object over it, and the getters are compared with the expected values. Results
// stay in the message object with two exceptions: the 14sp4 login answer also sets ids outside it,
// and the error answer writes to the log, so its tests run with a log file open. Missing or
// malformed fields do not fail a parse here; they leave defaults or failure codes.
class ZRIReceivedMessagesTest : public testing_support::StateRootTest {};

TEST_F(ZRIReceivedMessagesTest, ConstructedWithNameAndCategory)
{
    struct Case {
        std::unique_ptr<CZRIXMLMessage> message;
        const char *name;
        int category;
    };
    // The base class pointer lets one table hold different message classes. The two system
    // responses carry a ZRI prefix in their command names that the xsi:type in server documents
    // does not have, and three rows have a category other than 0, so neither value follows from a
    // common pattern.
    Case cases[] = {
        {std::make_unique<CZRIAuthenticationResponse>(), "AuthenticationResponse", 0},
        {std::make_unique<CZRILoginResponse>(), "LoginResponse", 0},
        {std::make_unique<CZRILoginResponse14sp4>(), "LoginResponse14sp4", 0},
        {std::make_unique<CZRIUserGetLoginInfoResponse>(), "UserGetLoginInfoResponse", 0},
        {std::make_unique<CZRILogoutRequest>(), "LogoutRequest", 0},
        {std::make_unique<CZRIPasswordModifyResponse>(), "PasswordModifyResponse", 0},
        {std::make_unique<CZRIErrorResponse>(), "ErrorResponse", 0},
        {std::make_unique<CZRIErrorGroupResponse>(), "ErrorGroupResponse", 3},
        {std::make_unique<CZRISystemSoftwareVersionGetResponse>(), "ZRISystemSoftwareVersionGetResponse", -1},
        {std::make_unique<CZRISystemActivatableFeatureGetListResponse>(),
         "ZRISystemActivatableFeatureGetListResponse", 2},
    };
    // Taken by reference, because a Case owns its message through a unique_ptr and cannot be
    // copied.
    for (Case &c : cases) {
        EXPECT_EQ(c.message->GetCommandName(), c.name);
        EXPECT_EQ(c.message->GetMessageType(), c.category) << c.name;
        EXPECT_EQ(c.message->GetProtocol(), "ZRI") << c.name;
    }
}

TEST_F(ZRIReceivedMessagesTest, AuthenticationResponse)
{
    CZRIAuthenticationResponse response;
    // The version is passed as an attribute in a separate argument, not as an element among the
    // content, so it is read from another place than the three fields.
    ASSERT_TRUE(Parse(response, Received("xsi:type=\"AuthenticationResponse\"",
                                         "<userId>alice</userId><nonce>1234567890</nonce>"
                                         "<passwordAlgorithm>MD5</passwordAlgorithm>",
                                         " version=\"17.0\"")));
    EXPECT_EQ(response.GetVersion(), "17.0");
    EXPECT_EQ(response.GetUserId(), "alice");
    EXPECT_EQ(response.GetNonce(), "1234567890");
    EXPECT_EQ(response.GetPasswordAlgorithm(), "MD5");
}

TEST_F(ZRIReceivedMessagesTest, LoginResponses)
{
    CZRILoginResponse release14;
    ASSERT_TRUE(
        Parse(release14, Received("xsi:type=\"LoginResponse\"", "<userId>u</userId><locale>de_DE</locale>")));
    EXPECT_EQ(release14.GetUserId(), "u");
    EXPECT_EQ(release14.GetLocale(), "de_DE");

    CZRILoginResponse14sp4 later;
    ASSERT_TRUE(
        Parse(later, Received("xsi:type=\"LoginResponse14sp4\"",
                              "<loginType>User</loginType><locale>en_US</locale><encoding>ISO-8859-1"
                              "</encoding><groupId>G1</groupId><serviceProviderId>SP1</serviceProviderId>"
                              "<isEnterprise>TRUE</isEnterprise><passwordExpiresDays>30"
                              "</passwordExpiresDays><userDomain>example.com</userDomain>")));
    EXPECT_EQ(later.GetLoginType(), "User");
    EXPECT_EQ(later.GetLocale(), "en_US");
    EXPECT_EQ(later.GetEncoding(), "ISO-8859-1");
    EXPECT_EQ(later.GetGroupId(), "G1");
    // The parse also leaves the group and service provider ids outside the message. These two
    // calls name no object, so they read what the parse stored there.
    EXPECT_EQ(GetGroupId(), "G1");
    EXPECT_EQ(GetServiceProviderId(), "SP1");
    EXPECT_TRUE(later.IsEnterprise());
    EXPECT_EQ(later.GetPasswordExpiresDays(), 30);
    EXPECT_EQ(later.GetUserDomain(), "example.com");
    // The document has no userId element, and the getter then gives an empty string while the
    // parse still succeeds.
    EXPECT_EQ(later.GetUserId(), "");
}

TEST_F(ZRIReceivedMessagesTest, LoginResponse14sp4FieldEdges)
{
    struct Case {
        std::string content;
        int days;
        bool enterprise;
    };
    // Without a passwordExpiresDays element the days stay at 15, whereas text that is no number,
    // such as never, gives 0. A negative count passes through unchanged, so -1 stays -1. For
    // isEnterprise the value 1 reads as false, while true here and TRUE in the test above read as
    // true.
    const Case cases[] = {
        {"<isEnterprise>1</isEnterprise>", 15, false},
        {"<passwordExpiresDays>never</passwordExpiresDays>", 0, false},
        {"<isEnterprise>true</isEnterprise><passwordExpiresDays>-1</passwordExpiresDays>", -1, true},
    };
    for (const Case &c : cases) {
        CZRILoginResponse14sp4 response;
        ASSERT_TRUE(Parse(response, Received("xsi:type=\"LoginResponse14sp4\"", c.content)));
        EXPECT_EQ(response.GetPasswordExpiresDays(), c.days) << c.content;
        EXPECT_EQ(response.IsEnterprise(), c.enterprise) << c.content;
    }
}

TEST_F(ZRIReceivedMessagesTest, UserGetLoginInfoResponse)
{
    struct Case {
        std::string document;
        int days;
        bool missing;
    };
    // A day count of 0 is ambiguous by itself: an empty passwordExpiresDays element and an error
    // answer without the element both give it. The missing flag tells them apart, false for the
    // first and true for the second.
    const Case cases[] = {
        {Received("xsi:type=\"UserGetLoginInfoResponse\"", "<passwordExpiresDays>7</passwordExpiresDays>"), 7,
         false},
        {Received("xsi:type=\"UserGetLoginInfoResponse\"", "<passwordExpiresDays/>"), 0, false},
        {Received("xsi:type=\"c:ErrorResponse\" echo=\"UserGetLoginInfoRequest\"",
                  "<summaryEnglish>[Error 4008] User not found</summaryEnglish>"),
         0, true},
    };
    for (const Case &c : cases) {
        CZRIUserGetLoginInfoResponse response;
        ASSERT_TRUE(Parse(response, c.document));
        EXPECT_EQ(response.GetPasswordExpiresDays(), c.days) << c.document;
        EXPECT_EQ(response.IsPasswordExpiresDaysMissing(), c.missing) << c.document;
    }
}

TEST_F(ZRIReceivedMessagesTest, ServerSentLogoutReason)
{
    CZRILogoutRequest request;
    // This class serves both directions: here the reason is read from a server document, while the
    // session request tests fill the same class to log a user out.
    ASSERT_TRUE(Parse(request, Received("xsi:type=\"LogoutRequest\"", "<reason>Forced logout</reason>")));
    EXPECT_EQ(request.GetReason(), "Forced logout");
}

TEST_F(ZRIReceivedMessagesTest, PasswordModifyResponseCodesAndTexts)
{
    const std::string error = "xsi:type=\"c:ErrorResponse\" echo=\"PasswordModifyRequest\" type=\"Error\"";
    struct Case {
        std::string document;
        int code;
        std::string text;
    };
    // The code is the number inside the [Error ...] prefix, and the text is what follows the
    // bracket with its blank kept: "[Error 5202] Account is disabled." gives 5202 and a text
    // starting with a space. The plain summary is not used as a substitute, so an answer without
    // an English one keeps -1 and an empty text. Code 0 needs SuccessResponse in this exact case;
    // c:successresponse and an answer without xsi:type stay at -1.
    const Case cases[] = {
        {Received("xsi:type=\"c:SuccessResponse\" echo=\"PasswordModifyRequest\"", ""), 0, ""},
        {Received(error, "<summary>Konto gesperrt</summary><summaryEnglish>[Error 5202] Account is disabled."
                         "</summaryEnglish>"),
         5202, " Account is disabled."},
        {Received(error, "<summary>x</summary><summaryEnglish>[Error 4962] New password too short"
                         "</summaryEnglish>"),
         4962, " New password too short"},
        {Received(error, "<summary>no English summary</summary>"), -1, ""},
        // Summaries of another form keep the failure code and give the whole text.
        {Received(error, "<summaryEnglish>Password rejected</summaryEnglish>"), -1, "Password rejected"},
        {Received(error, "<summaryEnglish>[Error no bracket</summaryEnglish>"), -1, "[Error no bracket"},
        {Received(error, "<summaryEnglish>[Error abc] Not a number</summaryEnglish>"), -1,
         "[Error abc] Not a number"},
        {Received("xsi:type=\"c:successresponse\"", ""), -1, ""},
        {Received("echo=\"PasswordModifyRequest\"", ""), -1, ""},
    };
    for (const Case &c : cases) {
        // A new object for each row keeps a code or text from the previous row from showing
        // through.
        CZRIPasswordModifyResponse response;
        ASSERT_TRUE(Parse(response, c.document));
        EXPECT_EQ(response.GetErrorCode(), c.code) << c.document;
        EXPECT_EQ(response.GetErrorText(), c.text) << c.document;
    }
}

// Error answers with a log file open, for their warning entries.
class ZRIErrorResponseTest : public ZRIReceivedMessagesTest {
protected:
    void SetUp() override
    {
        // The log has to be open, at a level that lets warnings through, before any parse, because
        // the parse itself writes the entry the test looks for.
        SetLogOptions(LOG_DEBUG, 0);
        OpenLogFile("ZRI_Test_Log.txt");
    }
    void TearDown() override { CloseLogFile(); }

    // Reads the file while the log is still open, so the checks depend on entries reaching the
    // file as they are written.
    static std::string LogText() { return testing_support::ReadFileText(GetLogFilePath("ZRI_Test_Log.txt")); }
};

TEST_F(ZRIErrorResponseTest, SeverityAndWarning)
{
    struct Case {
        std::string typeAttribute;
        int severity;
        std::string summary, summaryEnglish;
        bool logged;
    };
    // Error gives severity 0, WARNING 1 and info 2 in the mixed spellings used here; an unknown
    // type or none gives -1 and is still logged. The invalid password row is the one that must
    // leave no entry. The English summaries differ from row to row because all rows share one log
    // file, where a repeated text would be found from an earlier row.
    const Case cases[] = {
        {" type=\"Error\"", 0, "Account is disabled.", "[Error 5202] Account is disabled.", true},
        {" type=\"WARNING\"", 1, "Invalid password for user", "[Error 4962] Invalid password", false},
        {" type=\"info\"", 2, "Something else", "", true},
        {" type=\"fatal\"", -1, "x", "[Error 1] fatal-case", true},
        {"", -1, "y", "[Error 2] no-type-case", true},
    };
    for (const Case &c : cases) {
        CZRIErrorResponse response;
        std::string content = "<summary>" + c.summary + "</summary>";
        if (!c.summaryEnglish.empty())
            content += "<summaryEnglish>" + c.summaryEnglish + "</summaryEnglish>";
        ASSERT_TRUE(Parse(response, Received("xsi:type=\"c:ErrorResponse\"" + c.typeAttribute, content)));
        EXPECT_EQ(response.GetSeverity(), c.severity) << c.summary;
        EXPECT_EQ(response.GetSummary(), c.summary);
        EXPECT_EQ(response.GetSummaryEnglish(), c.summaryEnglish);
        // Severity and category are separate: whatever severity was parsed, the category used for
        // dispatch stays 0.
        EXPECT_EQ(response.GetMessageType(), 0);
        // An empty text is skipped because find with an empty string succeeds at position 0
        // whatever the log holds, so the comparison would prove nothing.
        if (!c.summaryEnglish.empty()) {
            EXPECT_EQ(LogText().find(c.summaryEnglish) != std::string::npos, c.logged) << c.summary;
        }
    }
}

} // namespace
