// The registration exchange: the documents the client writes and what it reads from the
// server's answers.

#include "connection/KTPAcknowledgementMessage.h"
#include "connection/KTPManager.h"
#include "connection/KTPRegisterAuthentication.h"
#include "connection/KTPRegisterRequest.h"
#include "connection/KTPRegisterResponse.h"
#include "connection/KTPResponseAuthentication.h"
#include "connection/KTPServerStatusRequest.h"
#include "connection/KTPUnRegisterMessage.h"
#include "core/Folders.h"
#include "core/Logger.h"

#include "KTPTestDocuments.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <set>

using ktp_test::kDeclaration;
using ktp_test::Parse;
using ktp_test::Received;
using ktp_test::Wire;

namespace {

class KTPRegistrationTest : public testing_support::StateRootTest {};

// Digest of nonce "4f2a9c1e" and password "secret": md5("4f2a9c1e:" + sha1("secret")), both in
// lower-case hex; sha1("secret") = e5e9fa1ba31ecd1ae84f75caaa474f3a663f05f4.
constexpr const char *kSecurePassword = "4549837c21ae1db83be4405c5ede05b5";

// The whole text is compared, so the order of attributes and elements counts, not just their
// presence. The test never picks a build variant itself, which means the fill has to leave the
// request ready to serialise.
TEST_F(KTPRegistrationTest, RegisterRequestGoldenText)
{
    CKTPManager manager;
    manager.SetServerVersion("14.0");
    CKTPRegisterRequest request;
    // The password and the nonce go in as plain text, and just their digest may appear in the
    // document. The server version was given to the manager, not to the request, and reaches the
    // root element through this call.
    ASSERT_TRUE(manager.FillRegisterRequest(&request, "alice@example.com", "secret", "4f2a9c1e", "QX-App",
                                            "1234567"));
    EXPECT_EQ(Wire(request), std::string(kDeclaration) +
                                 "<QuorvelDocument protocol=\"KTP\" version=\"14.0\">"
                                 "<command commandType=\"registerRequest\"><commandData>"
                                 "<user userType=\"CallClient\"><id>alice@example.com</id>"
                                 "<securePassword>" +
                                 kSecurePassword +
                                 "</securePassword><applicationId>QX-App</applicationId></user>"
                                 "<sessionKey key=\"1234567\"/></commandData></command></QuorvelDocument>");
}

// Empty input is hashed like any other: the colon alone remains between the two empty parts, so
// the element holds a full 32-digit digest and is not left out or empty. With both arguments
// empty, this case says nothing about their order.
TEST_F(KTPRegistrationTest, SecurePasswordOfEmptyTextsIsStillADigest)
{
    // md5(":" + sha1("")), sha1("") = da39a3ee5e6b4b0d3255bfef95601890afd80709.
    CKTPRegisterRequest request;
    request.SetSecurePassword("", "");
    // No manager fills this request, so the build operation has to be chosen by hand before it is
    // serialised.
    request.SetBuildVariant(&CXMLMessage::BuildXML);
    EXPECT_NE(Wire(request).find("<securePassword>9a59afd03da96b60c559667a7b34af7c</securePassword>"),
              std::string::npos)
        << Wire(request);
}

// Empty values are treated in two ways. An empty id or application id still gives an empty
// element, `<id/>` or `<applicationId/>`, while an empty session key drops its element altogether.
TEST_F(KTPRegistrationTest, RegisterRequestWithoutSessionKeyHasNoSessionKeyElement)
{
    CKTPManager manager;
    manager.SetUserUid("uid-1");
    CKTPRegisterRequest request;
    ASSERT_TRUE(manager.FillRegisterRequest(&request, "", "secret", "n", "", ""));
    const std::string text = Wire(request);
    EXPECT_EQ(text.find("sessionKey"), std::string::npos) << text;
    EXPECT_NE(text.find("<user userType=\"CallClient\" userUid=\"uid-1\"><id/><securePassword>"),
              std::string::npos)
        << text;
    // The closing tag of `user` directly followed by that of `commandData` proves that nothing
    // stands in the place where `sessionKey` would be.
    EXPECT_NE(text.find("<applicationId/></user></commandData>"), std::string::npos) << text;
}

// A key must be a non-negative decimal number that fits in 31 bits, so at most 2147483647.
// Uniqueness is not demanded: a repeat among the eight keys is accepted, and the test fails just
// when all eight are equal.
TEST_F(KTPRegistrationTest, SessionKeysAreRandomDecimalNumbers)
{
    std::set<std::string> keys;
    for (int i = 0; i < 8; ++i) {
        const std::string key = MakeSessionKey();
        ASSERT_FALSE(key.empty());
        // This has to hold before the conversion below, because `std::stoull` throws on text
        // without a leading number and accepts a minus sign, wrapping the value round.
        ASSERT_EQ(key.find_first_not_of("0123456789"), std::string::npos) << key;
        EXPECT_LE(std::stoull(key), 0x7FFFFFFFull);
        keys.insert(key);
    }
    EXPECT_GT(keys.size(), 1u);
}

TEST_F(KTPRegistrationTest, OutgoingRegistrationDocuments)
{
    // The root tag is left open here, so that each expectation can go on with either a version
    // attribute or the closing bracket.
    const std::string head = std::string(kDeclaration) + "<QuorvelDocument protocol=\"KTP\"";
    const std::string tail = "</commandData></command></QuorvelDocument>";

    CKTPRegisterAuthentication authentication; // filled by the session controller alone
    authentication.SetId("alice");
    // The three bytes are the UTF-8 form of U+20AC. The declared encoding, ISO-8859-1, has no such
    // character, so the document carries the decimal reference `&#8364;` (0x20AC = 8364).
    authentication.SetApplicationId("QX \xE2\x82\xAC");
    EXPECT_EQ(Wire(authentication), head +
                                        "><command commandType=\"registerAuthentication\"><commandData>"
                                        "<user userType=\"CallClient\"><id>alice</id>"
                                        "<applicationId>QX &#8364;</applicationId></user>" +
                                        tail);

    // One manager fills the next three messages, which shows that its version and user uid go into
    // each document without being passed again.
    CKTPManager manager;
    manager.SetServerVersion("12.0");
    manager.SetUserUid("uid-9");
    CKTPAcknowledgementMessage acknowledgement;
    // Here the user's id is an attribute of `user`, unlike in the registration documents, where it
    // is a child element. The last argument names the message being acknowledged.
    ASSERT_TRUE(manager.FillAcknowledgement(&acknowledgement, "alice", "QX", "registerResponse"));
    EXPECT_EQ(Wire(acknowledgement),
              head +
                  " version=\"12.0\"><command commandType=\"acknowledgement\"><commandData>"
                  "<user userType=\"CallClient\" userUid=\"uid-9\" id=\"alice\">"
                  "<message messageName=\"registerResponse\"/><applicationId>QX</applicationId></user>" +
                  tail);

    CKTPUnRegisterMessage unRegister;
    // The logout reason `ClientLogout` is not an argument: the fill supplies it. The empty
    // application id again leaves an empty element.
    ASSERT_TRUE(manager.FillUnRegister(&unRegister, ""));
    EXPECT_EQ(Wire(unRegister), head +
                                    " version=\"12.0\"><command commandType=\"unRegister\"><commandData>"
                                    "<user userType=\"CallClient\" userUid=\"uid-9\" "
                                    "userLogoutReason=\"ClientLogout\"><applicationId/></user>" +
                                    tail);

    CKTPServerStatusRequest status;
    ASSERT_TRUE(manager.FillServerStatusRequest(&status));
    EXPECT_EQ(Wire(status), head +
                                " version=\"12.0\"><command commandType=\"serverStatusRequest\">"
                                "<commandData><user userUid=\"uid-9\"/>" +
                                tail);
    // With neither version nor uid set, both attributes are left out instead of being written
    // empty, and `user` shrinks to `<user/>`.
    CKTPManager fresh;
    CKTPServerStatusRequest bare;
    ASSERT_TRUE(fresh.FillServerStatusRequest(&bare));
    EXPECT_EQ(Wire(bare), head + "><command commandType=\"serverStatusRequest\"><commandData><user/>" + tail);
}

// The presence of a `nonce` element decides the result. With it the cause is 0, even if the
// element is empty or a failure stands beside it. Without it, `UnknownID` in exactly this spelling
// gives 1, and everything else, including no failure element, gives 2. The parse itself returns
// true in each case, so callers must look at the cause.
TEST_F(KTPRegistrationTest, ResponseAuthenticationParse)
{
    struct Case {
        std::string data;
        int cause;
        std::string nonce, id;
    };
    // The last row has an id but no nonce: the cause is 2 and the id stays empty, so the id cannot
    // be relied on after a failure.
    const Case cases[] = {
        {"<user><id>alice</id><nonce>n-1</nonce></user><failure failureCause=\"UnknownID\"/>", 0, "n-1",
         "alice"},
        {"<user><nonce/></user>", 0, "", ""},
        {"<failure failureCause=\"UnknownID\"/>", 1, "", ""},
        {"<failure failureCause=\"unknownid\"/>", 2, "", ""},
        {"<failure failureCause=\"UNKNOWNID\"/>", 2, "", ""},
        {"<failure failureCause=\"NetworkServerConnectivityFailure\"/>", 2, "", ""},
        {"<failure failureCause=\"SomethingElse\"/>", 2, "", ""},
        {"<failure/>", 2, "", ""},
        {"<user><id>alice</id></user>", 2, "", ""},
    };
    for (const Case &c : cases) {
        CKTPResponseAuthentication message;
        EXPECT_TRUE(Parse(message, Received("responseAuthentication", c.data)));
        EXPECT_EQ(message.GetFailureCause(), c.cause) << c.data;
        EXPECT_EQ(message.GetNonce(), c.nonce) << c.data;
        EXPECT_EQ(message.GetId(), c.id) << c.data;
    }
}

TEST_F(KTPRegistrationTest, ResponseAuthenticationReadsVersionAndApplication)
{
    CKTPResponseAuthentication message;
    // The attribute text starts with a space because `Received` appends it straight after the
    // protocol attribute.
    Parse(message, Received("responseAuthentication",
                            "<user><nonce>abc</nonce><applicationId OEM=\"Acme\">QX</applicationId></user>",
                            " version=\"17.0\""));
    EXPECT_EQ(message.GetVersion(), "17.0");
    EXPECT_EQ(message.GetApplicationId(), "QX");
    EXPECT_EQ(message.GetOEM(), "Acme");
    EXPECT_EQ(message.GetNonce(), "abc");

    // A missing version, application id or OEM attribute reads as empty text, and the message has
    // no other sign that it was absent.
    CKTPResponseAuthentication bare;
    Parse(bare, Received("responseAuthentication", "<user><nonce>abc</nonce></user>"));
    EXPECT_EQ(bare.GetVersion(), "");
    EXPECT_EQ(bare.GetApplicationId(), "");
    EXPECT_EQ(bare.GetOEM(), "");
}

// Acceptance hangs on the `userUid` attribute being there, not on its value: `userUid=""` is
// accepted, and a failure element next to a uid is ignored. A refusal without a recognised cause
// gives -1.
TEST_F(KTPRegistrationTest, RegisterResponseParse)
{
    struct Case {
        std::string data;
        bool accepted;
        std::string uid;
        int reason;
    };
    // An unknown id and a wrong password share reason 1, so the two cannot be told apart
    // afterwards. `INCORRECTPASSWORD` matches as well as `IncorrectPassword`, whereas the
    // authentication response above compares its cause by exact case.
    const Case cases[] = {
        {"<user userUid=\"u-42\"><id>alice</id></user>", true, "u-42", 0},
        {"<user userUid=\"\"/>", true, "", 0},
        {"<user userUid=\"u-42\"/><failure failureCause=\"UnknownID\"/>", true, "u-42", 0},
        {"<user/><failure failureCause=\"UnknownID\"/>", false, "", 1},
        {"<user/><failure failureCause=\"INCORRECTPASSWORD\"/>", false, "", 1},
        {"<user/><failure failureCause=\"IncorrectPassword\"/>", false, "", 1},
        {"<user/><failure failureCause=\"UnsupportedVersion\"/>", false, "", 6},
        {"<user/><failure failureCause=\"UnauthorizedClientCallControl\"/>", false, "", 3},
        {"<user/><failure failureCause=\"Busy\"/>", false, "", -1},
        {"<user/><failure failureCause=\"\"/>", false, "", -1},
        {"<user/><failure/>", false, "", -1},
        {"<user/>", false, "", -1},
    };
    for (const Case &c : cases) {
        CKTPRegisterResponse message;
        EXPECT_TRUE(Parse(message, Received("registerResponse", c.data)));
        EXPECT_EQ(message.IsSuccess(), c.accepted) << c.data;
        EXPECT_EQ(message.GetUserUid(), c.uid) << c.data;
        EXPECT_EQ(message.GetFailureReason(), c.reason) << c.data;
    }

    CKTPRegisterResponse message;
    Parse(message, Received("registerResponse", "<user userUid=\"u\"><id>alice</id>"
                                                "<applicationId OEM=\"Acme\">QX</applicationId></user>"));
    EXPECT_EQ(message.GetId(), "alice");
    EXPECT_EQ(message.GetApplicationId(), "QX");
    EXPECT_EQ(message.GetOEM(), "Acme");
}

// Each reason text yields two numbers, and the logout reason alone is ambiguous: 0 stands for
// `ClientLogout`, for an unknown text and for a missing attribute. The session reason separates
// the unknown text with -1.
TEST_F(KTPRegistrationTest, UnRegisterParse)
{
    struct Case {
        std::string data;
        int logoutReason;
        int sessionReason;
        std::string text;
    };
    // Case is ignored: `forcelogoutd` gives 2 and 7. `ForceLogoutL` and `ForceLogoutC` differ in
    // the first number but share session reason 4. An empty attribute counts as unknown (-1), a
    // missing one does not (0). The text is kept just for unknown reasons, in lower case.
    const Case cases[] = {
        {"<user userLogoutReason=\"ClientLogout\"/>", 0, 0, ""},
        {"<user userLogoutReason=\"ForceLogoutR\"/>", 1, 0, ""},
        {"<user userLogoutReason=\"forcelogoutd\"/>", 2, 7, ""},
        {"<user userLogoutReason=\"FORCELOGOUTU\"/>", 3, 3, ""},
        {"<user userLogoutReason=\"ForceLogoutL\"/>", 4, 4, ""},
        {"<user userLogoutReason=\"ForceLogoutC\"/>", 5, 4, ""},
        {"<user userLogoutReason=\"ServerShutdown\"/>", 0, -1, "servershutdown"},
        {"<user userLogoutReason=\"\"/>", 0, -1, ""},
        {"<user/>", 0, 0, ""},
    };
    for (const Case &c : cases) {
        CKTPUnRegisterMessage message;
        EXPECT_TRUE(Parse(message, Received("unRegister", c.data)));
        EXPECT_EQ(message.GetLogoutReason(), c.logoutReason) << c.data;
        EXPECT_EQ(message.GetSessionStateReason(), c.sessionReason) << c.data;
        EXPECT_EQ(message.GetLogoutReasonText(), c.text) << c.data;
    }

    CKTPUnRegisterMessage withUid;
    Parse(withUid, Received("unRegister", "<user userUid=\"u-7\" userLogoutReason=\"ClientLogout\"/>"));
    EXPECT_EQ(withUid.GetUserUid(), "u-7");
}

TEST_F(KTPRegistrationTest, UnknownLogoutReasonIsLogged)
{
    CloseLogFile(); // a file another test of this process opened
    // The options are set before the file is opened, so that they are in force for the entry this
    // test looks for.
    SetLogOptions(LOG_DEBUG, 1 << 20);
    OpenLogFile("KTP_Log.txt");
    CKTPUnRegisterMessage message;
    Parse(message, Received("unRegister", "<user userLogoutReason=\"MaintenanceWindow\"/>"));
    // The log is closed before it is read back, so the result does not depend on when written text
    // reaches the file.
    CloseLogFile();
    const std::string log = testing_support::ReadFileText(GetLogFilePath("KTP_Log.txt"));
    // The entry shows the reason in lower case, although the document says `MaintenanceWindow`; a
    // search of the log for the server's own spelling would miss it.
    EXPECT_NE(log.find("CKTPUnRegisterMessage.ParseXML\nUnknown client logout reason: maintenancewindow"),
              std::string::npos)
        << log;
}

} // namespace
