// A service settings change against the simulator: the socket writer sends the document the ZRI
// manager filled, and the socket reader cuts the answer and has the message factory build the
// change's answer, as the server connection does.

#include "connection/K31Socket.h"
#include "connection/SocketHandler.h"
#include "connection/SocketReader.h"
#include "connection/SocketWriter.h"
#include "core/ServiceConfig.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIModifyServices.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/TelephonyServer.h"
#include "tests/dataprotocol/ZRITestDocuments.h"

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

// Keeps the failed services of every change answer the reader hands on.
class AnswerHandler : public ISocketHandler {
public:
    bool ProcessMessage(CGenericMessage *message) override
    {
        auto *answer = dynamic_cast<CZRIModifyServices *>(message);
        std::lock_guard lock(m_lock);
        m_answers.push_back(answer ? answer->GetFailedServices() : SServiceFlags());
        m_names.push_back(message->GetCommandName());
        m_changed.notify_all();
        return true;
    }
    void ProcessSocketShutdown() override {}

    // The failed services of the answer number `index` (from 0); false when it did not come.
    bool WaitForAnswer(std::size_t index, SServiceFlags &flags, std::string &name)
    {
        std::unique_lock lock(m_lock);
        if (!m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_answers.size() > index; }))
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
        testing_loopback::LoopbackAddress address(m_server.Port());
        ASSERT_EQ(m_socket.Open(address.Get(), "127.0.0.1", std::to_string(m_server.Port())), 0);
        m_writer.Start(&m_socket);
        m_reader.Start(&m_socket, &m_handler);
        m_writer.Start();
        m_reader.Start();
        m_zri.SetSessionId("127,0,0,1,42");
    }

    void TearDown() override
    {
        m_socket.Close();
        m_writer.Stop();
        m_writer.TerminateThread();
        m_reader.Stop();
        m_reader.TerminateThread();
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
        ASSERT_TRUE(m_writer.Send(request));
        config.SetModifiedMask(0);
    }

    TelephonyServer m_server;
    K31Socket m_socket;
    CSocketWriter m_writer;
    CSocketReader m_reader;
    AnswerHandler m_handler;
    CZRIManager m_zri; // joins the answer classes to the message factory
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
