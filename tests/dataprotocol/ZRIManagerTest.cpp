// The ZRI manager: the values it hands to every request, and its process-wide server version
// read while another thread writes it.

#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRILoginRequest.h"
#include "dataprotocol/ZRILogoutRequest.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRISystemActivatableFeatureGetListRequest.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class ZRIManagerTest : public testing_support::StateRootTest {};

TEST_F(ZRIManagerTest, RequestsShareSessionIdAndServerVersion)
{
    CZRIManager manager;
    manager.SetSessionId("127,0,0,1,4711");
    manager.SetServerVersion("17.0", true);
    EXPECT_EQ(GetServerVersion(), "17.0");

    CZRILogoutRequest logout;
    CZRISystemActivatableFeatureGetListRequest features;
    ASSERT_TRUE(manager.PrepareLogoutRequest(logout, "u"));
    ASSERT_TRUE(manager.PrepareActivatableFeatureListRequest(features));
    for (const CZRIXMLMessage *request :
         {static_cast<CZRIXMLMessage *>(&logout), static_cast<CZRIXMLMessage *>(&features)}) {
        EXPECT_EQ(request->GetSessionId(), "127,0,0,1,4711");
        EXPECT_EQ(request->GetVersion(), "17.0");
    }

    // A new login replaces the session id; a request filled before keeps its own.
    manager.SetSessionId("127,0,0,1,99");
    CZRILogoutRequest next;
    ASSERT_TRUE(manager.PrepareLogoutRequest(next, "u"));
    EXPECT_EQ(next.GetSessionId(), "127,0,0,1,99");
    EXPECT_EQ(logout.GetSessionId(), "127,0,0,1,4711");
}

TEST_F(ZRIManagerTest, ServerVersionIsSharedByEveryManager)
{
    CZRIManager first;
    CZRIManager second;
    first.SetServerVersion("14.0", false);
    CZRILoginRequest request;
    ASSERT_TRUE(second.PrepareLoginRequest(request, "u", "p", "n"));
    EXPECT_EQ(request.GetVersion(), "14.0");
    EXPECT_EQ(request.GetSessionId(), "");
}

// The reader thread writes the protocol values while the user-interface thread prepares requests
// and reads them: every read sees a whole value.
TEST_F(ZRIManagerTest, ValuesReadWhileWritten)
{
    CZRIManager manager;
    const std::string versions[] = {"14.0", "17.0sp1 with a longer text than fits in place"};
    std::atomic<bool> done = false;
    std::thread reader([&] {
        for (int i = 0; i < 2000; ++i) {
            manager.SetSessionId(versions[i % 2]);
            manager.SetServerVersion(versions[i % 2], i % 2 == 0);
            SetGroupId(versions[i % 2]);
            SetActivatableFeature34345Active(i % 2 == 0);
        }
        done = true;
    });
    while (!done) {
        CZRILogoutRequest request;
        ASSERT_TRUE(manager.PrepareLogoutRequest(request, "u"));
        for (const std::string &value : {request.GetVersion(), request.GetSessionId(), GetGroupId()})
            EXPECT_TRUE(value.empty() || value == versions[0] || value == versions[1]) << value;
        (void)IsActivatableFeature34345Active();
    }
    reader.join();
}

} // namespace
