// The exact wire text of the directory, speed-dial, server LDAP, Anywhere and voice portal requests.

#include "dataprotocol/ZRIAnywhereGetPhoneNumberRequest.h"
#include "dataprotocol/ZRIAnywhereGetPortalListRequest.h"
#include "dataprotocol/ZRIGetSpeedDialRequest.h"
#include "dataprotocol/ZRIGroupDirectoryRequest.h"
#include "dataprotocol/ZRIGroupVoiceMessagingGroupGetVoicePortalRequest.h"
#include "dataprotocol/ZRILDAPDirectoryRequest.h"
#include "dataprotocol/ZRIPersonalDirectoryRequest.h"
#include "dataprotocol/ZRIProtocolValues.h"

#include "ZRITestDocuments.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/ServiceConfig.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

using zri_test::Request;
using zri_test::EchoCommand;
using zri_test::kXsiAttribute;
using zri_test::Wire;

namespace {

// Fills each request class through SetHeaderValues, takes its text through Wire and compares that
// with a document that Request builds from the session id and the expected commands. The service
// provider and group ids are not passed to the group directory request; they are set beforehand
// through SetIds, and the request picks them up from there. The Anywhere request likewise takes
// its phone numbers from a CServiceConfig handed to it before Wire is called. Comparison is on the
// whole text, so element order, empty elements and self-closed commands all count.
class ZRIDirectoryRequestsTest : public testing_support::StateRootTest {
protected:
    void SetIds(const std::string &serviceProviderId, const std::string &groupId)
    {
        SetServiceProviderId(serviceProviderId);
        SetGroupId(groupId);
    }
    // The ids live outside the request objects, so they are emptied here or the next test would
    // start with SP1 and G1.
    void TearDown() override { SetIds("", ""); }
};

// Two switches shape the request: userLevel picks the command type, and exactUserGroup appends the
// search criterion as the last child. At the user level the ids show up only inside that
// criterion; at the group level they are also sent as plain children.
TEST_F(ZRIDirectoryRequestsTest, GroupDirectoryForms)
{
    SetIds("SP1", "G1");
    struct Case {
        std::string userId;
        bool exactUserGroup, userLevel;
        std::string body;
    };
    // Built once for both levels, since the criterion has the same text wherever it is appended.
    const std::string criterion =
        "<searchCriteriaExactUserGroup><serviceProviderId>SP1</serviceProviderId><groupId>G1</groupId>"
        "</searchCriteriaExactUserGroup>";
    const Case cases[] = {
        {"ann", false, true,
         EchoCommand("UserPhoneDirectoryGetListRequest") +
             "<userId>ann</userId><includeCommonPhoneList>true</includeCommonPhoneList></command>"},
        {"", false, true, // an empty user id still gives the element
         EchoCommand("UserPhoneDirectoryGetListRequest") +
             "<userId/><includeCommonPhoneList>true</includeCommonPhoneList></command>"},
        {"ann", true, true,
         EchoCommand("UserPhoneDirectoryGetListRequest") +
             "<userId>ann</userId><includeCommonPhoneList>true</includeCommonPhoneList>" + criterion +
             "</command>"},
        {"ann", false, false,
         EchoCommand("GroupPhoneDirectoryGetListRequest18") +
             "<serviceProviderId>SP1</serviceProviderId><groupId>G1</groupId>"
             "<isExtendedInfoRequested>false</isExtendedInfoRequested></command>"},
        {"ann", true, false,
         EchoCommand("GroupPhoneDirectoryGetListRequest18") +
             "<serviceProviderId>SP1</serviceProviderId><groupId>G1</groupId>"
             "<isExtendedInfoRequested>false</isExtendedInfoRequested>" +
             criterion + "</command>"},
    };
    for (const Case &c : cases) {
        CZRIGroupDirectoryRequest request;
        request.SetHeaderValues(c.userId, "17.0", "S-9", c.exactUserGroup, c.userLevel);
        EXPECT_EQ(Wire(request), Request("S-9", c.body)) << c.exactUserGroup << c.userLevel;
    }
}

// One missing id is enough to stop the request at either level, even though a user id is given.
// The criterion is asked for in all four combinations, so a user-level request without it is not
// covered here.
TEST_F(ZRIDirectoryRequestsTest, GroupDirectoryWithoutIdsBuildsNothingAndLogs)
{
    CloseLogFile();
    SetLogOptions(LOG_DEBUG, 1 << 20);
    OpenLogFile("Directory_Log.txt");
    // Each pair leaves out one id: first the service provider, then the group.
    for (const auto &[serviceProviderId, groupId] : {std::pair{"", "G1"}, std::pair{"SP1", ""}}) {
        SetIds(serviceProviderId, groupId);
        for (bool userLevel : {true, false}) {
            CZRIGroupDirectoryRequest request;
            request.SetHeaderValues("ann", "17.0", "S-9", true, userLevel);
            EXPECT_EQ(Wire(request), "");
        }
    }
    // Closed before the file is read back, so the check does not depend on what an open log still
    // holds.
    CloseLogFile();
    const std::string log = testing_support::ReadFileText(GetLogFilePath("Directory_Log.txt"));
    // The wording must match letter for letter, spelling and line break included. One occurrence
    // satisfies the search, so it does not show how many of the four requests logged.
    EXPECT_NE(
        log.find("CZRIGroupDirectoryRequest.CreateXMLGroupOnly\nEither the SP or Gourp id is not available "
                 "to create Group Directory request."),
        std::string::npos)
        << log;
}

// Covers the requests that send one command with few children, including how each treats an empty
// id.
TEST_F(ZRIDirectoryRequestsTest, SingleCommandRequests)
{
    CZRIPersonalDirectoryRequest personal;
    personal.SetHeaderValues("ann", "17.0", "S-1");
    EXPECT_EQ(Wire(personal), Request("S-1", EchoCommand("UserPersonalPhoneListGetListRequest") +
                                                 "<userId>ann</userId></command>"));
    // The same object is filled again, so this also shows that the earlier user id and command do
    // not linger.
    personal.SetHeaderValues("", "17.0", "S-1"); // no user id: no element
    // A command without children closes itself with "/>". EchoCommand ends in an open tag, so the
    // text is spelled out here.
    EXPECT_EQ(Wire(personal), Request("S-1", "<command xsi:type=\"UserPersonalPhoneListGetListRequest\" "
                                             "echo=\"UserPersonalPhoneListGetListRequest\"" +
                                                 kXsiAttribute + "/>"));

    CZRIAnywhereGetPortalListRequest portals;
    portals.SetHeaderValues("ann", "17.0", "S-1");
    EXPECT_EQ(Wire(portals), Request("S-1", EchoCommand("UserCalVoraAnywhereGetAvailablePortalListRequest") +
                                                "<userId>ann</userId></command>"));

    CZRIGroupVoiceMessagingGroupGetVoicePortalRequest portal;
    // An empty group id still gives the element <groupId/>, unlike the empty user id of the
    // personal list above, which gives none.
    portal.SetHeaderValues("ann", "17.0", "S-1", "SP1", "");
    EXPECT_EQ(Wire(portal),
              Request("S-1", EchoCommand("GroupVoiceMessagingGroupGetVoicePortalRequest17sp4") +
                                 "<serviceProviderId>SP1</serviceProviderId><groupId/></command>"));
}

// A single request object writes two complete commands into one document, each with its own user
// id, the 8-entry list ahead of the 100-entry list.
TEST_F(ZRIDirectoryRequestsTest, SpeedDialsAskForBothListsInOrder)
{
    CZRIGetSpeedDialRequest request;
    request.SetHeaderValues("ann", "17.0", "S-1");
    EXPECT_EQ(Wire(request),
              Request("S-1", EchoCommand("UserSpeedDial8GetListRequest") + "<userId>ann</userId></command>" +
                                 EchoCommand("UserSpeedDial100GetListRequest17sp1") +
                                 "<userId>ann</userId></command>"));
}

TEST_F(ZRIDirectoryRequestsTest, LDAPPageElement)
{
    struct Case {
        std::string searchKey;
        int pageNumber, lastPage;
        std::string children;
    };
    // The page number decides whether there is a page element at all: with page 0 the last-page
    // value 1 is dropped. With page 3 and last page 1 both children appear, lastPage before
    // number; with last page 0 the lastPage element is left out rather than sent as false. An
    // empty search key gives no searchKey element.
    const Case cases[] = {
        {"smith", 0, 1, "<searchKey>smith</searchKey>"},
        {"", 0, 0, ""},
        {"smith", 3, 1,
         "<searchKey>smith</searchKey><page><lastPage>true</lastPage><number>3</number></page>"},
        {"smith", 2, 0, "<searchKey>smith</searchKey><page><number>2</number></page>"},
    };
    for (const Case &c : cases) {
        CZRILDAPDirectoryRequest request;
        request.SetHeaderValues("ann", "17.0", "S-1", c.searchKey, c.pageNumber, c.lastPage);
        EXPECT_EQ(Wire(request), Request("S-1", EchoCommand("UserLDAPIntegrationGetDirectoryListRequest") +
                                                    "<userId>ann</userId>" + c.children + "</command>"))
            << c.pageNumber;
    }
}

TEST_F(ZRIDirectoryRequestsTest, AnywhereLocationsOneCommandPerNumberInRecordOrder)
{
    CServiceConfig config;
    {
        // The config's lock is held while its records change, and the block ends it before the
        // request reads them.
        CSingleLock lock(&config.GetLock());
        CServiceVYConfig &vy = config.GetVYConfig();
        // Added as 5552, blank, 5551, yet the commands come out for 5551 and then 5552: the order
        // follows the number, not the time of adding, and the blank number gives no command.
        vy.AddLocation("5552", SVYLocation("5552", "Home", true, false, false, false, ""));
        vy.AddLocation("", SVYLocation("", "Blank", true, false, false, false, ""));
        vy.AddLocation("5551", SVYLocation("5551", "Car", true, false, false, false, ""));
    }
    CZRIAnywhereGetPhoneNumberRequest request;
    request.SetHeaderValues("ann", "17.0", "S-1");
    request.SetServiceConfig(&config);
    const std::string command = EchoCommand("UserCalVoraAnywhereGetPhoneNumberRequest") + "<userId>ann</userId>";
    EXPECT_EQ(Wire(request), Request("S-1", command + "<phoneNumber>5551</phoneNumber></command>" + command +
                                                "<phoneNumber>5552</phoneNumber></command>"));

    CServiceConfig empty; // no numbers: the bare pending command
    // The new config replaces the first one while the header values stay, yet the user id "ann"
    // does not appear: it is written only together with a number.
    request.SetServiceConfig(&empty);
    EXPECT_EQ(Wire(request), Request("S-1", "<command/>"));
}

} // namespace
