// The ZRI manager's fill of the directory, speed-dial, call-log, server LDAP, Anywhere and voice
// portal requests: the header values every request gets and the request's own arguments, seen
// in the document each request then builds.

#include "dataprotocol/ZRIAnywhereGetPhoneNumberRequest.h"
#include "dataprotocol/ZRIAnywhereGetPortalListRequest.h"
#include "dataprotocol/ZRIGetSpeedDialRequest.h"
#include "dataprotocol/ZRIGroupDirectoryRequest.h"
#include "dataprotocol/ZRIGroupVoiceMessagingGroupGetVoicePortalRequest.h"
#include "dataprotocol/ZRILDAPDirectoryRequest.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIPersonalDirectoryRequest.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRIUserCallLogsClearRequest.h"
#include "dataprotocol/ZRIUserCallLogsRequest.h"
#include "dataprotocol/ZRIUserEnhancedCallLogsRequest.h"

#include "ZRITestDocuments.h"
#include "core/ServiceConfig.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using zri_test::Wire;

namespace {

using Prepare = std::function<std::unique_ptr<CZRIXMLMessage>(CZRIManager &)>;

// Makes a request of its class, lets `fill` prepare it and requires the fill to succeed.
template <typename Request, typename Fill> Prepare Make(Fill fill)
{
    return [fill](CZRIManager &manager) -> std::unique_ptr<CZRIXMLMessage> {
        auto request = std::make_unique<Request>();
        EXPECT_TRUE(fill(manager, *request));
        return request;
    };
}

class ZRIManagerDirectoryTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SetServiceProviderId("SP1");
        SetGroupId("G1");
    }
    void TearDown() override
    {
        SetServiceProviderId("");
        SetGroupId("");
        SetServerVersionValue("");
        SetServerSoftwareVersion("");
    }
};

TEST_F(ZRIManagerDirectoryTest, EachPrepareHandsOnTheHeaderValuesAndItsArguments)
{
    CServiceConfig config;
    {
        CSingleLock lock(&config.GetLock());
        config.GetVYConfig().AddLocation("5551", SVYLocation("5551", "Car", true, false, false, false, ""));
    }
    CZRIManager manager;
    manager.SetSessionId("127,0,0,1,7");
    manager.SetServerVersion("16.0", true);

    struct Case {
        const char *what;
        Prepare prepare;
        std::string body; // the document's text from the user id on
        std::string userId = "ann";
    };
    const Case cases[] = {
        {"Anywhere locations", Make<CZRIAnywhereGetPhoneNumberRequest>([&](CZRIManager &m, auto &r) {
             return m.PrepareAnywhereGetPhoneNumberRequest(r, "ann", &config);
         }),
         "<userId>ann</userId><phoneNumber>5551</phoneNumber></command>"},
        {"Anywhere portals", Make<CZRIAnywhereGetPortalListRequest>([&](CZRIManager &m, auto &r) {
             return m.PrepareAnywhereGetPortalListRequest(r, "ann", &config);
         }),
         "<userId>ann</userId></command>"},
        {"basic call logs", Make<CZRIUserCallLogsRequest>([](CZRIManager &m, auto &r) {
             return m.PrepareCallLogsRequest(r, "ann");
         }),
         "<userId>ann</userId></command>"},
        {"enhanced call logs, 16 form for release 16",
         Make<CZRIUserEnhancedCallLogsRequest>(
             [](CZRIManager &m, auto &r) { return m.PrepareEnhancedCallLogsRequest(r, "ann"); }),
         "<userId>ann</userId><responsePagingControl><responseStartIndex>1</responseStartIndex>"
         "<responsePageSize>20</responsePageSize></responsePagingControl></command>"},
        {"group directory, group level, with the manager's group-directory-only flag",
         Make<CZRIGroupDirectoryRequest>(
             [](CZRIManager &m, auto &r) { return m.PrepareGroupDirectoryRequest(r, "ann", false); }),
         "<serviceProviderId>SP1</serviceProviderId><groupId>G1</groupId>"
         "<isExtendedInfoRequested>false</isExtendedInfoRequested><searchCriteriaExactUserGroup>"
         "<serviceProviderId>SP1</serviceProviderId><groupId>G1</groupId></searchCriteriaExactUserGroup>"
         "</command>"},
        {"personal directory", Make<CZRIPersonalDirectoryRequest>([](CZRIManager &m, auto &r) {
             return m.PreparePersonalDirectoryRequest(r, "ann");
         }),
         "<userId>ann</userId></command>"},
        {"speed dials", Make<CZRIGetSpeedDialRequest>([](CZRIManager &m, auto &r) {
             return m.PrepareSpeedDialRequest(r, "ann");
         }),
         "<userId>ann</userId></command>"},
        {"server LDAP page", Make<CZRILDAPDirectoryRequest>([](CZRIManager &m, auto &r) {
             return m.PrepareLDAPDirectoryRequest(r, "ann", "smith", 3, 1);
         }),
         "<userId>ann</userId><searchKey>smith</searchKey><page><lastPage>true</lastPage><number>3</number>"
         "</page></command>"},
        {"voice portal: the ids it is given, not the login's",
         Make<CZRIGroupVoiceMessagingGroupGetVoicePortalRequest>(
             [](CZRIManager &m, auto &r) { return m.PrepareVoicePortalRequest(r, "ann", "SP9", "G9"); }),
         "<serviceProviderId>SP9</serviceProviderId><groupId>G9</groupId></command>", ""},
        {"call log clearing: missed, received and placed ids go to their own kinds",
         Make<CZRIUserCallLogsClearRequest>([](CZRIManager &m, auto &r) {
             return m.PrepareCallLogsClearRequest(r, "ann", false, "7", "5", "101");
         }),
         "<userId>ann</userId><deleteSpecifiedCallLogs><placedCallLogId>101</placedCallLogId>"
         "<receivedCallLogId>5</receivedCallLogId><missedCallLogId>7</missedCallLogId>"
         "</deleteSpecifiedCallLogs></command>"},
        {"call log clearing, all", Make<CZRIUserCallLogsClearRequest>([](CZRIManager &m, auto &r) {
             return m.PrepareCallLogsClearRequest(r, "ann", true, "7", "5", "101");
         }),
         "<userId>ann</userId><deleteAllCallLogs>true</deleteAllCallLogs></command>"},
    };
    for (const Case &c : cases) {
        const std::unique_ptr<CZRIXMLMessage> request = c.prepare(manager);
        EXPECT_EQ(request->GetUserId(), c.userId) << c.what;
        EXPECT_EQ(request->GetVersion(), "16.0") << c.what;
        EXPECT_EQ(request->GetSessionId(), "127,0,0,1,7") << c.what;
        const std::string wire = Wire(*request);
        EXPECT_NE(wire.find("<sessionId xmlns=\"\">127,0,0,1,7</sessionId>"), std::string::npos) << c.what;
        const std::size_t body = wire.find(c.body.substr(0, c.body.find('>') + 1));
        ASSERT_NE(body, std::string::npos) << c.what << "\n" << wire;
        EXPECT_EQ(wire.substr(body, c.body.size()), c.body) << c.what;
    }
}

// The group-directory-only setting reaches the request as its exact-user-group criterion; before
// the server version (and the setting with it) is known, no criterion is asked for.
TEST_F(ZRIManagerDirectoryTest, GroupDirectoryCriterionFollowsTheSetting)
{
    struct Case {
        const char *what;
        std::function<void(CZRIManager &)> setUp;
        bool userLevel;
        const char *command;
        bool criterion;
    };
    const Case cases[] = {
        {"before the server version", [](CZRIManager &) {}, true, "UserPhoneDirectoryGetListRequest", false},
        {"setting on", [](CZRIManager &m) { m.SetServerVersion("17.0", true); }, true,
         "UserPhoneDirectoryGetListRequest", true},
        {"setting off", [](CZRIManager &m) { m.SetServerVersion("17.0", false); }, false,
         "GroupPhoneDirectoryGetListRequest18", false},
        {"setting on then off at the next login",
         [](CZRIManager &m) {
             m.SetServerVersion("17.0", true);
             m.SetServerVersion("17.0", false);
         },
         true, "UserPhoneDirectoryGetListRequest", false},
    };
    for (const Case &c : cases) {
        CZRIManager manager;
        c.setUp(manager);
        CZRIGroupDirectoryRequest request;
        ASSERT_TRUE(manager.PrepareGroupDirectoryRequest(request, "ann", c.userLevel));
        const std::string wire = Wire(request);
        EXPECT_NE(wire.find(zri_test::EchoCommand(c.command)), std::string::npos) << c.what << "\n" << wire;
        EXPECT_EQ(wire.find("searchCriteriaExactUserGroup") != std::string::npos, c.criterion) << c.what;
    }
}

// Requests prepared one after another by the same manager share its values; the enhanced call
// log request picks its form from the process-wide server version the manager stored.
TEST_F(ZRIManagerDirectoryTest, EnhancedCallLogFormFollowsTheStoredServerVersion)
{
    CZRIManager manager;
    SetServerSoftwareVersion("17sp4");
    for (const auto &[version, command] : {std::pair{"16.0", "UserEnhancedCallLogsGetListRequest16"},
                                           std::pair{"17.0", "UserEnhancedCallLogsGetListRequest17sp4"}}) {
        manager.SetServerVersion(version, false);
        CZRIUserEnhancedCallLogsRequest request;
        ASSERT_TRUE(manager.PrepareEnhancedCallLogsRequest(request, "ann"));
        EXPECT_NE(Wire(request).find(zri_test::EchoCommand(command)), std::string::npos) << version;
    }
}

} // namespace
