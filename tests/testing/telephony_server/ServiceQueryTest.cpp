// The services query against the simulator: its answers to Get documents (settings, a failing
// service, an error answer, unknown requests), and a client that logs in over a plain TCP
// connection with the socket reader and writer threads and reads services back into a
// CServiceConfig as the service controller does.

#include "connection/K31Socket.h"
#include "connection/SocketHandler.h"
#include "connection/SocketReader.h"
#include "connection/SocketWriter.h"
#include "core/ServiceConfig.h"
#include "dataprotocol/ZRIAuthenticationRequest.h"
#include "dataprotocol/ZRIAuthenticationResponse.h"
#include "dataprotocol/ZRIGetServices.h"
#include "dataprotocol/ZRILoginRequest.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "platform/xml/XmlDocument.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/TelephonyServer.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

using testing_telephony::SAccount;
using testing_telephony::TelephonyScenario;
using testing_telephony::TelephonyServer;

namespace {

// Checks the services query in two ways. The first fixture hands the query text straight to a
// scenario and parses the answer document in the same thread. The second runs a real exchange over
// loopback TCP, where a handler on the reader thread answers each incoming message with the next
// request until the query's answer is copied into a configuration. The test thread then waits on a
// condition variable before it reads that configuration, and the threads must be stopped before
// the fixture's members go away.
constexpr const char *kNoAnswer = "UserCallForwardingNoAnswerGetRequest13mp16";

// Builds the flag set from a list of service positions, so a test can use one expression for both
// what it asks and what it expects back. Positions not listed keep their default.
SServiceFlags Positions(std::initializer_list<int> positions)
{
    SServiceFlags flags;
    for (int position : positions)
        flags[position] = true;
    return flags;
}

// The request text for the positions, as the client sends it.
std::string QueryText(const SServiceFlags &flags)
{
    CZRIGetServices request;
    // Scripted answers are looked up by request name, so this has to be the same constant that the
    // tests give the scenario.
    request.SetNoAnswerRequestName(kNoAnswer);
    request.SetHeaderValues("alice@example.com", "17.0", "S-1", flags);
    std::string text;
    request.ToString(text);
    return text;
}

// The answer documents of the scenario, parsed by the query's own answer class.
class ServiceAnswersTest : public testing_support::StateRootTest {
protected:
    // The scenario's one answer to the query, read by a CZRIGetServices.
    void Ask(const SServiceFlags &flags, CZRIGetServices &answer)
    {
        // No socket or thread takes part here. A failed ASSERT in this helper leaves only the
        // helper, so the calling test goes on with an answer that was not filled.
        const std::vector<std::string> documents = scenario.Answer(QueryText(flags));
        ASSERT_EQ(documents.size(), 1u);
        XmlDocument document = XmlDocument::Create();
        ASSERT_TRUE(document.loadXML(documents[0])) << documents[0];
        // The prefixes have to be bound before ReadXML, since the parser's selections run on this
        // document.
        document.setSelectionNamespaces(
            "xmlns:QRVL='C' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'");
        answer.SetDocument(document);
        answer.SetParseVariant(&CXMLMessage::ParseXML);
        ASSERT_TRUE(answer.ReadXML());
        // Kept last, so after a failed Ask it still holds the document of the previous successful
        // one.
        lastDocument = documents[0];
    }

    TelephonyScenario scenario;
    std::string lastDocument;
};

TEST_F(ServiceAnswersTest, EveryServiceAnswersWithItsSettings)
{
    // Only call forwarding always gets scripted settings. The other services answer with the
    // scenario's defaults, and those checked below still reach state 'E'.
    scenario.Services().SetServiceAnswer(
        "UserCallForwardingAlwaysGetRequest",
        "<isActive>true</isActive><forwardToPhoneNumber>5551</forwardToPhoneNumber>");
    SServiceFlags all;
    all.flags.fill(true);
    CZRIGetServices answer;
    Ask(all, answer);
    EXPECT_EQ(answer.GetRequestFlags().flags, all.flags) << lastDocument;
    EXPECT_TRUE(answer.GetCFAConfig().IsActive());
    EXPECT_EQ(answer.GetCFAConfig().GetForwardToPhoneNumber(), "5551");
    EXPECT_EQ(answer.GetCFAConfig().GetState(), 'E');
    EXPECT_EQ(answer.GetCallWaitingConfig().GetState(), 'E');
    EXPECT_EQ(answer.GetVMGreetingOnlyConfig().GetState(), 'E');
    EXPECT_TRUE(answer.GetVMConfig().GetMailServerSelection() == false)
        << "no group server address by default";
    // The version suffix moves from the request name to the response name unchanged:
    // GetRequest13mp16 becomes GetResponse13mp16.
    EXPECT_NE(lastDocument.find("UserCallForwardingNoAnswerGetResponse13mp16"), std::string::npos);
}

TEST_F(ServiceAnswersTest, AFailingServiceIsRejectedInsideTheAnswer)
{
    scenario.Services().FailService("UserRemoteOfficeGetRequest", "[Error 4410] Service not assigned");
    for (int round = 0; round < 2; ++round) { // a failing service keeps failing
        // A fresh object each round, so states read in the first round cannot satisfy the checks
        // of the second.
        CZRIGetServices answer;
        Ask(Positions({SERVICE_INDEX_DND, SERVICE_INDEX_RO, SERVICE_INDEX_ACR}), answer);
        // The failing service is marked as well: a flag says that the answer dealt with the
        // service, and the state tells success ('E') from rejection ('D').
        EXPECT_EQ(answer.GetRequestFlags().flags,
                  Positions({SERVICE_INDEX_DND, SERVICE_INDEX_RO, SERVICE_INDEX_ACR}).flags);
        EXPECT_EQ(answer.GetDNDConfig().GetState(), 'E');
        EXPECT_EQ(answer.GetROConfig().GetState(), 'D');
        EXPECT_EQ(answer.GetACRConfig().GetState(), 'E');
        EXPECT_NE(lastDocument.find("[Error 4410] Service not assigned"), std::string::npos) << lastDocument;
    }
}

TEST_F(ServiceAnswersTest, AnErrorAnswerRejectsTheWholeDocumentOnce)
{
    // Unlike FailService, this applies to one document only and replaces the whole answer, so the
    // other service of the query gets no answer of its own.
    scenario.FailNext("UserDoNotDisturbGetRequest", "[Error 6004] ZRI XML Request validation error");
    CZRIGetServices rejected;
    Ask(Positions({SERVICE_INDEX_DND, SERVICE_INDEX_RO}), rejected);
    EXPECT_EQ(rejected.GetRequestFlags().flags, Positions({SERVICE_INDEX_DND}).flags);
    EXPECT_EQ(rejected.GetDNDConfig().GetState(), 'D');
    // Remote office was asked for but not answered, so it is unmarked and stays at 'H', distinct
    // from the 'D' of a rejection.
    EXPECT_EQ(rejected.GetROConfig().GetState(), 'H');

    // The same query again: both services are marked now, which shows that the failure was used up
    // by the first document.
    CZRIGetServices answered;
    Ask(Positions({SERVICE_INDEX_DND, SERVICE_INDEX_RO}), answered);
    EXPECT_EQ(answered.GetRequestFlags().Count(), 2u);
}

TEST_F(ServiceAnswersTest, OnlyServiceGetDocumentsAreAnswered)
{
    EXPECT_EQ(testing_telephony::ServiceAnswers::ResponseType("UserCallWaitingGetRequest17sp4"),
              "UserCallWaitingGetResponse17sp4");
    EXPECT_EQ(testing_telephony::ServiceAnswers::ResponseType("UserDoNotDisturbModifyRequest"), "");
    // A Get document with one command the server does not know answers that one with an error.
    std::string text = QueryText(Positions({SERVICE_INDEX_DND}));
    // Inserting before the last closing tag keeps the document well formed, with the unknown
    // command as its last one. If the tag were absent, rfind would give npos and insert would
    // throw.
    text.insert(text.rfind("</QuorvelDocument>"), "<command xsi:type=\"UserMadeUpGetRequest\"/>");
    const std::vector<std::string> documents = scenario.Answer(text);
    ASSERT_EQ(documents.size(), 1u);
    EXPECT_NE(documents[0].find("echo=\"UserMadeUpGetRequest\""), std::string::npos) << documents[0];
    EXPECT_NE(documents[0].find("UserDoNotDisturbGetResponse"), std::string::npos) << documents[0];
}

// ---- Over the socket threads -------------------------------------------------------------

// Plays the session and service controllers on the reader thread: answers the authentication
// with the login, the login with the services query, and copies the query's answer into the
// configuration, service by service, for the services it marks.
class CServiceReadBack : public ISocketHandler {
public:
    // The manager, writer and configuration are held by reference and must outlive this object;
    // the account and the query flags are copied.
    CServiceReadBack(CZRIManager &manager, CSocketWriter &writer, CServiceConfig &config,
                     const SAccount &account, SServiceFlags query)
        : m_manager(manager), m_writer(writer), m_config(config), m_account(account), m_query(query)
    {
    }

    bool ProcessMessage(CGenericMessage *message) override
    {
        const std::string name = message->GetCommandName();
        // The command name alone selects the class for the static_cast, so each name here must
        // belong to the class it is cast to.
        if (name == "AuthenticationResponse") {
            auto *challenge = static_cast<CZRIAuthenticationResponse *>(message);
            m_manager.SetServerVersion(challenge->GetVersion(), false);
            CZRILoginRequest login;
            // If preparing fails, nothing is sent and the exchange stops; the test notices when
            // WaitForAnswer times out.
            if (m_manager.PrepareLoginRequest(login, m_account.user, m_account.password,
                                              challenge->GetNonce()))
                m_writer.Send(login);
        } else if (name == "LoginResponse14sp4") {
            CZRIGetServices query;
            query.SetNoAnswerRequestName(kNoAnswer);
            if (m_manager.PrepareGetServicesRequest(query, m_query, m_account.user))
                m_writer.Send(query);
        } else if (name == "ZRIGetServicesResponse") {
            Store(*static_cast<CZRIGetServices *>(message));
        }
        return true;
    }
    // A connection that ends early is not recorded here either, so it too shows up as a timeout in
    // WaitForAnswer.
    void ProcessSocketShutdown() override {}

    // Waits for the query's answer to be stored; false when it did not come.
    bool WaitForAnswer()
    {
        std::unique_lock lock(m_lock);
        // The predicate checks the count, so an answer stored before the wait began is not missed
        // and a spurious wakeup does not end the wait.
        return m_stored.wait_for(lock, testing_support::Scaled(std::chrono::seconds(30)), [&] { return m_answers > 0; });
    }

private:
    // Runs on the reader thread. The configuration is written completely before the count is
    // raised, so a test woken by the count sees all of it. The inner scope releases the
    // configuration's lock before m_lock is taken, so the two are not held together.
    void Store(const CZRIGetServices &answer)
    {
        const SServiceFlags flags = answer.GetRequestFlags();
        {
            CSingleLock lock(&m_config.GetLock());
            m_config.SetServiceFlags(flags);
            // Only the three services this test queries are copied; another marked service would
            // show in the flags but keep its old settings.
            if (flags[SERVICE_INDEX_CFA])
                m_config.GetCFAConfig() = answer.GetCFAConfig();
            if (flags[SERVICE_INDEX_CFNA]) {
                m_config.GetCFNAConfig() = answer.GetCFNAConfig();
                // Set after the assignment, which replaces the whole object and would overwrite
                // it.
                m_config.GetCFNAConfig().SetMaxNumberOfRings("20");
            }
            if (flags[SERVICE_INDEX_RO])
                m_config.GetROConfig() = answer.GetROConfig();
        }
        std::lock_guard lock(m_lock);
        ++m_answers;
        m_stored.notify_all();
    }

    CZRIManager &m_manager;
    CSocketWriter &m_writer;
    CServiceConfig &m_config;
    SAccount m_account;
    SServiceFlags m_query;
    std::mutex m_lock;
    std::condition_variable m_stored;
    int m_answers = 0; // guarded by m_lock
};

class ServiceQueryOverSocketTest : public testing_support::StateRootTest {
protected:
    // GoogleTest calls this after a failed ASSERT too, so the threads end before the members are
    // destroyed. The client is declared last and would go first, while the reader could still be
    // calling it.
    void TearDown() override
    {
        // The owner's order: close the socket, stop both threads, wait for them.
        socket.Close();
        reader.Stop();
        writer.Stop();
        reader.TerminateThread();
        writer.TerminateThread();
        // Set through a free function, so the value is not part of the fixture and would carry
        // over into the next test.
        SetServerVersionValue("");
    }

    // Connects with the client as the reader's handler; the fixture keeps the client until the
    // threads have stopped.
    void Connect(std::unique_ptr<CServiceReadBack> handler)
    {
        client = std::move(handler);
        const testing_loopback::LoopbackAddress address(server.Port());
        ASSERT_EQ(socket.Open(address.Get(), "127.0.0.1", std::to_string(server.Port())), 0);
        // The writer starts before the reader because the handler sends through it as soon as the
        // reader delivers a message.
        writer.Start(&socket);
        writer.Start();
        reader.Start(&socket, client.get());
        reader.Start();
    }

    // Declared before the server, which is initialised from it.
    SAccount account;
    TelephonyServer server{account};
    CZRIManager manager;
    K31Socket socket;
    CSocketReader reader;
    CSocketWriter writer;
    CServiceConfig config;
    std::unique_ptr<CServiceReadBack> client;
};

TEST_F(ServiceQueryOverSocketTest, LoginThenTwoServicesAreReadBackIntoTheConfiguration)
{
    server.Scenario().Services().SetServiceAnswer(
        "UserCallForwardingAlwaysGetRequest",
        "<isActive>true</isActive><forwardToPhoneNumber>+1 555 0100</forwardToPhoneNumber>"
        "<isRingSplashActive>true</isRingSplashActive>");
    server.Scenario().Services().SetServiceAnswer(
        kNoAnswer, "<isActive>true</isActive><forwardToPhoneNumber>5550200</forwardToPhoneNumber>"
                   "<numberOfRings>7</numberOfRings>");
    server.Scenario().Services().FailService("UserRemoteOfficeGetRequest",
                                             "[Error 4410] Service not assigned");
    // Set before any request is prepared; the query is checked for it at the end.
    manager.SetSessionId("127,0,0,1,42");
    Connect(std::make_unique<CServiceReadBack>(
        manager, writer, config, account,
        Positions({SERVICE_INDEX_CFA, SERVICE_INDEX_CFNA, SERVICE_INDEX_RO})));

    // The test thread sends only this first request. The login and the query follow from the
    // handler on the reader thread.
    CZRIAuthenticationRequest authentication;
    ASSERT_TRUE(manager.PrepareAuthenticationRequest(authentication, account.user));
    ASSERT_TRUE(writer.Send(authentication));
    ASSERT_TRUE(client->WaitForAnswer());
    EXPECT_TRUE(server.Scenario().IsLoggedIn());

    // Held to the end of the test body and released before TearDown waits for the threads.
    CSingleLock lock(&config.GetLock());
    EXPECT_EQ(config.GetServiceFlags().flags,
              Positions({SERVICE_INDEX_CFA, SERVICE_INDEX_CFNA, SERVICE_INDEX_RO}).flags);
    const CServiceCFAConfig &cfa = config.GetCFAConfig();
    EXPECT_TRUE(cfa.IsActive());
    EXPECT_EQ(cfa.GetForwardToPhoneNumber(), "+1 555 0100");
    EXPECT_TRUE(cfa.IsRingSplashActive());
    EXPECT_EQ(cfa.GetState(), 'E');
    const CServiceCFNAConfig &cfna = config.GetCFNAConfig();
    EXPECT_TRUE(cfna.IsActive());
    EXPECT_EQ(cfna.GetForwardToPhoneNumber(), "5550200");
    EXPECT_EQ(cfna.GetNumberOfRings(), "7");
    EXPECT_EQ(cfna.GetState(), 'E');
    EXPECT_EQ(config.GetROConfig().GetState(), 'D');
    EXPECT_EQ(config.GetDNDConfig().GetState(), 'H') << "not asked for";

    // One document carried the whole query, with the session and the chosen no-answer request.
    const std::vector<std::string> received = server.Received();
    // Guards back(), which is undefined on an empty vector. The query is the last document
    // received because the client sends nothing after its answer.
    ASSERT_FALSE(received.empty());
    const std::string &query = received.back();
    EXPECT_NE(query.find("<sessionId xmlns=\"\">127,0,0,1,42</sessionId>"), std::string::npos) << query;
    EXPECT_LT(query.find("UserCallForwardingAlwaysGetRequest"), query.find(kNoAnswer)) << query;
    EXPECT_LT(query.find(kNoAnswer), query.find("UserRemoteOfficeGetRequest")) << query;
}

} // namespace
