// A service settings change against the simulator, through the socket manager as the service
// controller sends it: the manager sends the document the ZRI manager filled, and hands the
// change's answer, built by the message factory, to the handler of the service category.

#include "connection/ResponseHandler.h"
#include "connection/SocketManager.h"
#include "core/ServiceConfig.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIModifyServices.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/TelephonyServer.h"
#include "tests/dataprotocol/ZRITestDocuments.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

using testing_telephony::TelephonyServer;

namespace {

constexpr const char *kCFA = "UserCallForwardingAlwaysModifyRequest";
constexpr const char *kDND = "UserDoNotDisturbModifyRequest";

// The service category's handler: keeps the failed services of every change answer.
class AnswerHandler : public IResponseHandler {
public:
    bool ProcessResponse(CGenericMessage *message) override
    {
        auto *answer = dynamic_cast<CZRIModifyServices *>(message);
        std::lock_guard lock(m_lock);
        m_answers.push_back(answer ? answer->GetFailedServices() : SServiceFlags());
        m_names.push_back(message->GetCommandName());
        m_changed.notify_all();
        return true;
    }

    // The failed services of the answer number `index` (from 0); false when it did not come.
    bool WaitForAnswer(std::size_t index, SServiceFlags &flags, std::string &name)
    {
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, testing_support::Prompt(), [&] { return m_answers.size() > index; }))
            return false;
        flags = m_answers[index];
        name = m_names[index];
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<SServiceFlags> m_answers;
    std::vector<std::string> m_names;
};

class ServiceModifyOverSocketTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        ResetServices();
        m_sockets.RegisterResponseHandler(2, &m_handler);
        testing_loopback::LoopbackAddress address(m_server.Port());
        int certificateError = -1;
        ASSERT_TRUE(
            m_sockets.Open(address.Get(), "127.0.0.1", std::to_string(m_server.Port()), certificateError));
        m_zri.SetSessionId("127,0,0,1,42");
    }

    void TearDown() override
    {
        m_sockets.Close();
        ResetServices();
    }

    static void ResetServices()
    {
        CServiceConfig &config = *CServiceConfig::GetInstance();
        CSingleLock lock(&config.GetLock());
        config.GetCFAConfig() = {};
        config.GetDNDConfig() = {};
        config.SetModifiedMask(0);
    }

    // Changes call forwarding always and do not disturb, as the service controller sends it.
    void SendChange()
    {
        CServiceConfig &config = *CServiceConfig::GetInstance();
        {
            CSingleLock lock(&config.GetLock());
            config.GetCFAConfig().SetActive(true);
            config.GetCFAConfig().SetForwardToPhoneNumber("5550100");
            config.GetDNDConfig().SetRingSplash(true);
            config.SetModified(SERVICE_MODIFIED_DND | SERVICE_MODIFIED_CFA);
        }
        CZRIModifyServices request;
        ASSERT_TRUE(m_zri.PrepareModifyServicesRequest(request, "alice@example.com"));
        ASSERT_TRUE(m_sockets.Send(&request));
        config.SetModifiedMask(0);
    }

    TelephonyServer m_server;
    CZRIManager m_zri;       // joins the answer classes to the message factory
    AnswerHandler m_handler; // outlives the manager's reader thread
    CSocketManager m_sockets;
};

TEST_F(ServiceModifyOverSocketTest, TwoServicesInOneDocumentAndTheFailuresOfTheAnswer)
{
    struct Case {
        const char *what;
        std::function<void(testing_telephony::TelephonyScenario &)> arrange;
        std::vector<std::size_t> failed;
        std::string summary;
    };
    const Case cases[] = {
        {"all succeed", [](auto &) {}, {}, ""},
        {"one service fails",
         [](auto &scenario) {
             scenario.ServiceModify().FailService(kDND, "[Error 4008] Ring splash not allowed");
         },
         {SERVICE_INDEX_DND},
         "Ring splash not allowed"},
        {"the whole change is refused",
         [](auto &scenario) { scenario.FailNext(kCFA, "[Error 4003] Session not valid"); },
         {SERVICE_INDEX_CFA},
         "Session not valid"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        c.arrange(m_server.Scenario());
        SendChange();
        SServiceFlags flags;
        std::string name;
        ASSERT_TRUE(m_handler.WaitForAnswer(i, flags, name)) << c.what;
        EXPECT_EQ(name, "CZRIModifyServices") << c.what;
        std::vector<std::size_t> failed;
        for (std::size_t position = 0; position < SServiceFlags::SERVICE_COUNT; ++position)
            if (flags[position])
                failed.push_back(position);
        EXPECT_EQ(failed, c.failed) << c.what;
        EXPECT_EQ(flags.errorSummary, c.summary) << c.what;

        // One document per change, carrying both services in the table's order.
        const std::vector<std::string> received = m_server.Received();
        ASSERT_EQ(received.size(), i + 1) << c.what;
        EXPECT_EQ(zri_test::CommandTypes(received[i]), (std::vector<std::string>{kCFA, kDND})) << c.what;
        EXPECT_NE(received[i].find("<sessionId xmlns=\"\">127,0,0,1,42</sessionId>"), std::string::npos);
        EXPECT_NE(received[i].find("<userId>alice@example.com</userId><isActive>true</isActive>"
                                   "<forwardToPhoneNumber>5550100</forwardToPhoneNumber>"),
                  std::string::npos)
            << received[i];
    }
}

} // namespace
