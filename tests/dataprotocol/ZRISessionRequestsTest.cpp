// The exact wire text of the session and system requests, filled through the ZRI manager as the
// controllers fill them.

#include "dataprotocol/ZRIAuthenticationRequest.h"
#include "dataprotocol/ZRILoginRequest.h"
#include "dataprotocol/ZRILogoutRequest.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIPasswordModifyRequest.h"
#include "dataprotocol/ZRISystemActivatableFeatureGetListRequest.h"
#include "dataprotocol/ZRISystemSoftwareVersionGetRequest.h"
#include "dataprotocol/ZRIUserGetLoginInfoRequest.h"

#include "ZRITestDocuments.h"
#include "core/SecurityManager.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <functional>

using zri_test::Request;
using zri_test::kXsiAttribute;
using zri_test::Wire;

namespace {

// Checks outgoing requests by comparing their serialised text with text written out here. The
// fixture keeps one manager; StartLogin gives it a session id and server version, a Prepare call
// then fills an empty request, and Wire yields its text, while Request puts the session id around
// the expected command. StartLogin has to come before the Prepare call, since the login name
// depends on the version and the wire text on the session id. The login sends its password only as
// a signature over the nonce, which SignedPassword works out apart from the manager.
std::string SignedPassword(const std::string &password, const std::string &nonce)
{
    // The SHA-1 is joined as hex text, not as raw bytes, after the nonce and a colon, and MD5 runs
    // over the whole string. For nonce N-42 the MD5 input is "N-42:" followed by 40 hex digits.
    return CSecurityManager::GetMD5Hex(nonce + ":" + CSecurityManager::GetSHA1Hex(password));
}

class ZRISessionRequestsTest : public testing_support::StateRootTest {
protected:
    // A manager for a login with the session id and server version given.
    void StartLogin(const std::string &sessionId, const std::string &serverVersion)
    {
        manager.SetSessionId(sessionId);
        manager.SetServerVersion(serverVersion, false);
    }

    // Google Test builds a new fixture for each test, so ids do not carry over between tests.
    // Within a test the manager is reused, and the loops call StartLogin again to overwrite both
    // values.
    CZRIManager manager;
};

TEST_F(ZRISessionRequestsTest, LoginRequestNameByServerVersion)
{
    const std::string signedPassword = SignedPassword("secret", "N-42");
    struct Case {
        std::string serverVersion, commandName;
    };
    // Of these versions only plain 14.0 gets the older name. An empty version gets the 14sp4 name,
    // so a server whose version is not known is treated like the later ones.
    const Case cases[] = {
        {"14.0", "LoginRequest"},
        {"14.0sp4", "LoginRequest14sp4"},
        {"17.0", "LoginRequest14sp4"},
        {"", "LoginRequest14sp4"},
    };
    for (const Case &c : cases) {
        StartLogin("10,0,0,1,77", c.serverVersion);
        CZRILoginRequest request;
        ASSERT_TRUE(manager.PrepareLoginRequest(request, "alice@example.com", "secret", "N-42"));
        EXPECT_EQ(Wire(request),
                  Request("10,0,0,1,77", "<command xsi:type=\"" + c.commandName + "\"" + kXsiAttribute +
                                             "><userId>alice@example.com</userId><signedPassword>" +
                                             signedPassword + "</signedPassword></command>"))
            << c.serverVersion;
    }
}

TEST_F(ZRISessionRequestsTest, EmptyPasswordIsStillSigned)
{
    StartLogin("S", "14.0");
    CZRILoginRequest request;
    // An empty password must neither make the call fail nor drop the signedPassword element.
    ASSERT_TRUE(manager.PrepareLoginRequest(request, "bob", "", "abc"));
    // MD5 of "abc:" followed by the SHA-1 of no bytes.
    const std::string expected = CSecurityManager::GetMD5Hex("abc:da39a3ee5e6b4b0d3255bfef95601890afd80709");
    // The digest literal is in lower case, so a match also fixes lower-case hex digits as input to
    // the outer MD5; upper-case digits would change the signature.
    EXPECT_NE(Wire(request).find("<signedPassword>" + expected + "</signedPassword>"), std::string::npos);
}

TEST_F(ZRISessionRequestsTest, RequestsWithAndWithoutUserIdAndSessionId)
{
    // Each lambda fixes the remaining arguments so that the five requests share one call signature
    // in the table. EXPECT_TRUE is used because ASSERT_TRUE returns without a value, which does
    // not compile in a lambda returning a string.
    auto login = [](CZRIManager &m, const std::string &user) {
        CZRILoginRequest r;
        EXPECT_TRUE(m.PrepareLoginRequest(r, user, "pw", "n"));
        return Wire(r);
    };
    auto logout = [](CZRIManager &m, const std::string &user) {
        CZRILogoutRequest r;
        EXPECT_TRUE(m.PrepareLogoutRequest(r, user));
        return Wire(r);
    };
    auto authentication = [](CZRIManager &m, const std::string &user) {
        CZRIAuthenticationRequest r;
        EXPECT_TRUE(m.PrepareAuthenticationRequest(r, user));
        return Wire(r);
    };
    auto loginInfo = [](CZRIManager &m, const std::string &user) {
        ZRIUserGetLoginInfoRequest r;
        EXPECT_TRUE(m.PrepareUserGetLoginInfoRequest(r, user));
        return Wire(r);
    };
    auto passwordModify = [](CZRIManager &m, const std::string &user) {
        CZRIPasswordModifyRequest r;
        // Covers two kinds of escaping: the angle brackets become named entities, and the UTF-8
        // bytes C3 A9 form the one character U+00E9, which is sent as the decimal reference 233
        // and not as two bytes.
        EXPECT_TRUE(m.PreparePasswordModifyRequest(r, user, "old<1>", "n\xC3\xA9w"));
        return Wire(r);
    };
    const std::string signature = "<signedPassword>" + SignedPassword("pw", "n") + "</signedPassword>";
    struct Row {
        const char *name;
        std::function<std::string(CZRIManager &, const std::string &)> build;
        std::string withUser, withoutUser;
    };
    // An empty user id has different effects. Login and logout keep their type and leave out the
    // userId element. Authentication, login info and password change shrink to a bare command
    // without type or passwords, although their Prepare calls still return true, so the return
    // value does not tell whether a user id was given.
    const Row rows[] = {
        {"login", login,
         "<command xsi:type=\"LoginRequest14sp4\"" + kXsiAttribute + "><userId>u1</userId>" + signature +
             "</command>",
         "<command xsi:type=\"LoginRequest14sp4\"" + kXsiAttribute + ">" + signature + "</command>"},
        {"logout", logout,
         "<command xsi:type=\"LogoutRequest\"" + kXsiAttribute + "><userId>u1</userId></command>",
         "<command xsi:type=\"LogoutRequest\"" + kXsiAttribute + "/>"},
        {"authentication", authentication,
         "<command xsi:type=\"AuthenticationRequest\" xmlns=\"\"" + kXsiAttribute +
             "><userId>u1</userId></command>",
         "<command/>"},
        {"login info", loginInfo,
         "<command xsi:type=\"UserGetLoginInfoRequest\" echo=\"UserGetLoginInfoRequest\"" + kXsiAttribute +
             "><userId>u1</userId></command>",
         "<command/>"},
        {"password change", passwordModify,
         "<command xsi:type=\"PasswordModifyRequest\" echo=\"PasswordModifyRequest\"" + kXsiAttribute +
             "><userId>u1</userId><oldPassword>old&lt;1&gt;</oldPassword><newPassword>n&#233;w</newPassword>"
             "</command>",
         "<command/>"},
    };
    for (const Row &row : rows) {
        // The same command text is expected with and without a session id, so the id may affect
        // only what Request adds around the command.
        for (const std::string sessionId : {"", "S-9"}) {
            // The empty version is why the login row expects LoginRequest14sp4.
            StartLogin(sessionId, "");
            EXPECT_EQ(row.build(manager, "u1"), Request(sessionId, row.withUser)) << row.name;
            EXPECT_EQ(row.build(manager, ""), Request(sessionId, row.withoutUser)) << row.name;
        }
    }
}

TEST_F(ZRISessionRequestsTest, SystemQueriesCarryNoUserId)
{
    StartLogin("S-2", "14.0");
    CZRISystemSoftwareVersionGetRequest software;
    ASSERT_TRUE(manager.PrepareSoftwareVersionRequest(software));
    // This request keeps no version although the manager holds 14.0, while the feature list
    // request below does keep it. Neither puts it in the command text, so the difference shows
    // only in the getter.
    EXPECT_EQ(software.GetVersion(), "");
    EXPECT_EQ(Wire(software), Request("S-2", "<command xsi:type=\"SystemSoftwareVersionGetRequest\" "
                                             "echo=\"SystemSoftwareVersionGetRequest\"" +
                                                 kXsiAttribute + "/>"));

    CZRISystemActivatableFeatureGetListRequest features;
    ASSERT_TRUE(manager.PrepareActivatableFeatureListRequest(features));
    EXPECT_EQ(features.GetVersion(), "14.0");
    EXPECT_EQ(features.GetUserId(), "");
    EXPECT_EQ(Wire(features), Request("S-2", "<command xsi:type=\"SystemActivatableFeatureGetListRequest\" "
                                             "echo=\"SystemActivatableFeatureGetListRequest\"" +
                                                 kXsiAttribute + "/>"));
}

TEST_F(ZRISessionRequestsTest, OutgoingLogoutCarriesItsDispatchNames)
{
    // No manager is involved: name and category must be there straight after construction.
    CZRILogoutRequest request;
    EXPECT_EQ(request.GetCommandName(), "LogoutRequest");
    EXPECT_EQ(request.GetMessageType(), 0);
}

} // namespace
