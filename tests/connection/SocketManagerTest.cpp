// The socket manager against real loopback servers, plain and TLS: opening and its refusals,
// the certificate out-value, dispatch to the response handlers, the shutdown report, and closes
// while the reader is blocked and while other threads send.

#include "testing/support/Deadline.h"

#include "connection/CertificateExceptionStore.h"
#include "connection/GenericMessage.h"
#include "connection/KTPCallUpdateMessage.h"
#include "connection/KTPResponseAuthentication.h"
#include "connection/ResponseHandler.h"
#include "connection/SocketBase.h"
#include "connection/SocketManager.h"
#include "connection/SocketUpdated.h"
#include "connection/SocketWriter.h"
#include "connection/XMLMessage.h"
#include "connection/XmlTrafficLog.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/OptionsConfig.h"
#include "testing/documents/ReceivedDocuments.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/StateRootFixture.h"
#include "testing/tls/TlsTestServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using testing_support::Eventually;
using platform::tls::CCertificateStore;
using testing_documents::CallUpdateDocument;
using testing_documents::KTPDocument;
using testing_loopback::LoopbackServer;
using testing_tls::TestCertificates;
using testing_tls::TlsServerMode;
using testing_tls::TlsTestServer;

namespace {

const std::string kUser = "alice";

std::string NonceDocument(const std::string &nonce)
{
    return KTPDocument("responseAuthentication", "<user><id>alice</id></user><nonce>" + nonce + "</nonce>");
}

// A message that sends a fixed text.
class CTextMessage : public CGenericMessage {
public:
    explicit CTextMessage(std::string text, int category = -1) : m_text(std::move(text))
    {
        SetMessageType(category);
    }
    void ToString(std::string &text) override { text = m_text; }

private:
    std::string m_text;
};

// Records what it is handed: "nonce:<nonce>" for an authentication challenge, "call:<id>" for a
// call update, else the command name; and whether two calls ever overlapped or ran on more than
// one thread.
class CRecordingResponseHandler : public IResponseHandler {
public:
    explicit CRecordingResponseHandler(bool result = true) : m_result(result) {}

    bool ProcessResponse(CGenericMessage *message) override
    {
        if (m_inside.fetch_add(1) != 0)
            m_overlapped = true;
        std::string label = message->GetCommandName();
        if (auto *challenge = dynamic_cast<CKTPResponseAuthentication *>(message))
            label = "nonce:" + challenge->GetNonce();
        else if (auto *call = dynamic_cast<CKTPCallUpdateMessage *>(message))
            label = "call:" + call->GetCallId();
        std::this_thread::yield(); // room for an overlapping call to show
        {
            std::lock_guard lock(m_lock);
            m_labels.push_back(label);
            m_threads.push_back(std::this_thread::get_id());
            if (auto *xml = dynamic_cast<CXMLMessage *>(message))
                m_lastVariant = xml->GetParseVariant();
            m_changed.notify_all();
        }
        m_inside.fetch_sub(1);
        return m_result;
    }

    // Waits until `count` messages have arrived; the labels so far.
    std::vector<std::string> WaitForLabels(std::size_t count)
    {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, testing_support::Prompt(), [&] { return m_labels.size() >= count; });
        return m_labels;
    }
    std::vector<std::string> Labels()
    {
        std::lock_guard lock(m_lock);
        return m_labels;
    }
    bool OneThreadAtATime()
    {
        std::lock_guard lock(m_lock);
        for (const auto &thread : m_threads)
            if (thread != m_threads.front() || thread == std::this_thread::get_id())
                return false;
        return !m_overlapped;
    }
    CXMLMessage::ParseVariant LastVariant()
    {
        std::lock_guard lock(m_lock);
        return m_lastVariant;
    }

private:
    const bool m_result;
    std::atomic<int> m_inside{0};
    std::atomic<bool> m_overlapped{false};
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_labels;
    std::vector<std::thread::id> m_threads;
    CXMLMessage::ParseVariant m_lastVariant = nullptr;
};

// Counts the manager's events by type.
class CSocketObserver : public IObserver {
public:
    void Update(int subjectId, IStateChangedEvent *event) override
    {
        auto *socketEvent = dynamic_cast<CSocketUpdated *>(event);
        std::lock_guard lock(m_lock);
        m_events.push_back(subjectId == 0 && socketEvent ? socketEvent->GetType() : -1);
        m_changed.notify_all();
    }
    bool WaitForEvent()
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, testing_support::Prompt(), [this] { return !m_events.empty(); });
    }
    std::vector<int> Events()
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_events;
};

// A loopback server, plain or TLS (presenting a CA-signed "localhost" certificate), and the
// connection it accepted last.
class PeerServer {
    template <class Action> auto OnPeer(Action action)
    {
        return m_tls ? action(*m_tlsPeer) : action(*m_plainPeer);
    }

public:
    PeerServer(bool secure, const TestCertificates &certs)
    {
        if (secure)
            m_tls = std::make_unique<TlsTestServer>(certs.Issue("localhost"));
        else
            m_plain = std::make_unique<LoopbackServer>();
    }
    unsigned short Port() const { return m_tls ? m_tls->Port() : m_plain->Port(); }
    testing_loopback::LoopbackAddress Address() const { return testing_loopback::LoopbackAddress(Port()); }

    // Takes the next connection a client opened.
    bool Accept()
    {
        if (m_tls)
            m_tlsPeer = m_tls->WaitForConnection();
        else
            m_plainPeer = m_plain->Accept();
        return m_tls ? m_tlsPeer != nullptr : m_plainPeer != nullptr;
    }
    bool Send(const std::string &bytes)
    {
        return OnPeer([&](auto &peer) { return peer.Send(bytes); });
    }
    void Close()
    {
        OnPeer([](auto &peer) { peer.Close(); });
    }
    bool WaitForReceived(const std::string &text)
    {
        return OnPeer([&](auto &peer) { return peer.WaitForReceived(text); });
    }
    bool WaitForPeerClose()
    {
        return OnPeer([](auto &peer) { return peer.WaitForPeerClose(); });
    }

private:
    std::unique_ptr<LoopbackServer> m_plain;
    std::unique_ptr<TlsTestServer> m_tls;
    std::shared_ptr<testing_loopback::LoopbackConnection> m_plainPeer;
    std::shared_ptr<testing_tls::TlsTestConnection> m_tlsPeer;
};

// A manager with the options of user "alice", whose "ROOT" store trusts the test CA.
class SocketManagerTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 24);
        OpenLogFile("Manager_Log.txt");
        ASSERT_TRUE(CCertificateStore::Open("ROOT")->Add(m_certs.Authority()));
        m_options.GetAccountsConfig().SetUsername(kUser);
        m_manager.SetOptionsConfig(&m_options);
        m_manager.Attach(&m_observer);
    }
    void TearDown() override
    {
        m_manager.Close();
        m_manager.Detach(&m_observer);
        CloseLogFile();
    }

    void UseSecureConnection(bool secure) { m_options.GetConnectionConfig().SetUseSecureConn(secure); }

    bool Open(unsigned short port, int &certificateError, const std::string &host = "localhost")
    {
        return m_manager.Open(testing_loopback::LoopbackAddress(port).Get(), host, std::to_string(port),
                              certificateError);
    }
    // Opens to the server and takes the connection on its side.
    void OpenTo(PeerServer &server)
    {
        int certificateError = -1;
        ASSERT_TRUE(Open(server.Port(), certificateError));
        EXPECT_EQ(certificateError, 0);
        ASSERT_TRUE(server.Accept());
    }
    // A document from the server has reached the session handler: the reader is back in its read.
    void ExchangeOneDocument(PeerServer &server)
    {
        m_manager.RegisterResponseHandler(0, &m_session);
        const std::size_t before = m_session.Labels().size();
        ASSERT_TRUE(server.Send(NonceDocument("ready")));
        ASSERT_EQ(m_session.WaitForLabels(before + 1).back(), "nonce:ready");
    }
    std::string Log() const { return testing_support::ReadFileText(GetLogFilePath("Manager_Log.txt")); }

    TestCertificates m_certs;
    COptionsConfig m_options;
    CSocketObserver m_observer;
    // The handlers outlive the manager's reader thread, which may still be inside one of them
    // when a test's last wait is over.
    CRecordingResponseHandler m_session;
    CRecordingResponseHandler m_call;
    CSocketManager m_manager;
};

// A "Vm..." figure of /proc/self/status, in bytes.
std::size_t ProcessMemory(const std::string &field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::stoul(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// Starts a new peak of resident memory (VmHWM) from what is resident now.
void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct TransportCase {
    const char *name;
    bool secure;
};

void PrintTo(const TransportCase &c, std::ostream *os) { *os << c.name; }

class SocketManagerTransportTest : public SocketManagerTest,
                                   public testing::WithParamInterface<TransportCase> {
protected:
    void SetUp() override
    {
        SocketManagerTest::SetUp();
        UseSecureConnection(GetParam().secure);
    }
    PeerServer NewServer() const { return PeerServer(GetParam().secure, m_certs); }
};

INSTANTIATE_TEST_SUITE_P(Transports, SocketManagerTransportTest,
                         testing::Values(TransportCase{"Plain", false}, TransportCase{"Tls", true}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace

TEST_P(SocketManagerTransportTest, SendsAndReceivesWhileOpenAndOnlyThen)
{
    CTextMessage ping("<QuorvelDocument>ping</QuorvelDocument>");
    EXPECT_FALSE(m_manager.Send(&ping)) << "nothing is open";
    EXPECT_FALSE(m_manager.Send(nullptr));

    PeerServer server = NewServer();
    OpenTo(server);
    EXPECT_TRUE(m_manager.Send(&ping));
    EXPECT_TRUE(server.WaitForReceived("<QuorvelDocument>ping</QuorvelDocument>"));
    ExchangeOneDocument(server);

    m_manager.Close();
    EXPECT_FALSE(m_manager.Send(&ping)) << "closed";
    EXPECT_TRUE(server.WaitForPeerClose());
    m_manager.Close(); // a second close does nothing
    EXPECT_TRUE(m_observer.Events().empty());
}

TEST_P(SocketManagerTransportTest, OpenWhileOpenIsRefusedAndKeepsTheConnection)
{
    PeerServer server = NewServer();
    OpenTo(server);
    PeerServer other = NewServer();
    int certificateError = -1;
    EXPECT_FALSE(Open(other.Port(), certificateError));
    EXPECT_EQ(certificateError, 0);

    CTextMessage still("<QuorvelDocument>still here</QuorvelDocument>");
    EXPECT_TRUE(m_manager.Send(&still));
    EXPECT_TRUE(server.WaitForReceived("still here"));
}

TEST_P(SocketManagerTransportTest, AServerDropIsReportedOnceAndTheManagerOpensAgain)
{
    PeerServer server = NewServer();
    OpenTo(server);
    server.Close();
    ASSERT_TRUE(m_observer.WaitForEvent());
    CTextMessage late("<QuorvelDocument>late</QuorvelDocument>");
    EXPECT_FALSE(m_manager.Send(&late)) << "the connection is gone";
    int certificateError = -1;
    EXPECT_FALSE(Open(server.Port(), certificateError))
        << "a lost connection is closed before it opens again";

    m_manager.Close(); // the reader has ended: whatever it reported is in
    EXPECT_EQ(m_observer.Events(), std::vector<int>{0});
    EXPECT_NE(Log().find("CSocketManager.ProcessSocketShutdown\nShut down event\n"), std::string::npos);

    OpenTo(server);
    EXPECT_TRUE(m_manager.Send(&late));
    EXPECT_TRUE(server.WaitForReceived("late"));
    ExchangeOneDocument(server);
    m_manager.Close();
    EXPECT_EQ(m_observer.Events().size(), 1u);
}

// A request's answer is told from an earlier one's by order: the server answers in order, so the
// answer awaited is the one that makes the answers as many as the requests sent so far. A
// connection whose server does not answer is dropped as the network would drop it: reported as
// lost, and the wait on it ends.
TEST_P(SocketManagerTransportTest, AnAnswerIsAwaitedInItsRequestsOrderAndAnUnansweredConnectionIsDroppedAsLost)
{
    PeerServer server = NewServer();
    OpenTo(server);
    m_manager.RegisterResponseHandler(0, &m_session);
    const auto ask = [&](const std::string &text) {
        CTextMessage question("<QuorvelDocument>" + text + "</QuorvelDocument>");
        question.SetMessageName("question");
        EXPECT_TRUE(m_manager.Send(&question));
        return m_manager.MarkAnswer("question", "responseAuthentication");
    };
    ask("first");
    const CSocketManager::SAnswerMark second = ask("second");
    ASSERT_TRUE(server.WaitForReceived("second"));
    ASSERT_TRUE(server.Send(NonceDocument("to-first")));
    ASSERT_EQ(m_session.WaitForLabels(1).back(), "nonce:to-first");
    EXPECT_FALSE(m_manager.WaitForAnswer(second, 0)) << "the first request's answer is not the second's";
    ASSERT_TRUE(server.Send(NonceDocument("to-second")));
    EXPECT_TRUE(m_manager.WaitForAnswer(second, testing_support::PromptMs()));

    const CSocketManager::SAnswerMark unanswered = ask("third");
    m_manager.DropUnansweringConnection(unanswered);
    ASSERT_TRUE(m_observer.WaitForEvent());
    EXPECT_EQ(m_observer.Events(), std::vector<int>{0});
    EXPECT_FALSE(m_manager.WaitForAnswer(unanswered, testing_support::PromptMs()));
    EXPECT_TRUE(server.WaitForPeerClose());
}

// The reader is blocked in its receive when the close comes; the close ends it, and the socket
// (with its TLS session) is freed only after both threads have ended. Run under ASan and TSan.
TEST_P(SocketManagerTransportTest, ALocalCloseDuringABlockedReadEndsTheThreadsAndNotifiesNobody)
{
    PeerServer server = NewServer();
    OpenTo(server);
    ExchangeOneDocument(server);

    m_manager.Close();
    EXPECT_TRUE(server.WaitForPeerClose());
    EXPECT_TRUE(m_observer.Events().empty());
    const std::string log = Log();
    EXPECT_NE(log.find("CSocketManager.Close\nAbout to close the SocketManager\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CSocketManager.Close\nSocket Manager Closed\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Shut down event"), std::string::npos);
}

TEST_P(SocketManagerTransportTest, SendersRacingACloseNeverReachAGoneSocket)
{
    PeerServer server = NewServer();
    for (int round = 0; round < 3; ++round) {
        OpenTo(server);
        std::atomic<int> sent{0};
        std::atomic<bool> stop{false};
        std::vector<std::future<void>> senders;
        for (int i = 0; i < 3; ++i)
            senders.push_back(std::async(std::launch::async, [&] {
                CTextMessage message("<QuorvelDocument>busy</QuorvelDocument>");
                while (!stop)
                    if (m_manager.Send(&message))
                        ++sent;
            }));
        ASSERT_TRUE(Eventually([&] { return sent > 10; }));
        ASSERT_TRUE(server.WaitForReceived("busy"));
        m_manager.Close();
        stop = true;
        for (auto &sender : senders)
            sender.get();
        CTextMessage after("<QuorvelDocument>after</QuorvelDocument>");
        EXPECT_FALSE(m_manager.Send(&after));
    }
    EXPECT_TRUE(m_observer.Events().empty());
}

TEST_F(SocketManagerTest, MessagesReachTheHandlerOfTheirCategoryOneAtATimeInOrder)
{
    PeerServer server(false, m_certs);
    CRecordingResponseHandler replaced;
    m_manager.RegisterResponseHandler(0, &m_session);
    m_manager.RegisterResponseHandler(1, &replaced);
    m_manager.RegisterResponseHandler(1, &m_call); // replaces the first
    m_manager.SetServerVersion("17.0");
    OpenTo(server);

    std::string stream;
    for (int i = 1; i <= 20; ++i) {
        stream += NonceDocument("n" + std::to_string(i)) + "\n" + CallUpdateDocument(i);
        if (i % 5 == 0) // a document no class is made for is dropped on the way
            stream += KTPDocument("noSuchCommand", "");
    }
    ASSERT_TRUE(server.Send(stream));

    std::vector<std::string> nonces;
    std::vector<std::string> calls;
    for (int i = 1; i <= 20; ++i) {
        nonces.push_back("nonce:n" + std::to_string(i));
        calls.push_back("call:callhalf-" + std::to_string(i) + ":0");
    }
    EXPECT_EQ(m_session.WaitForLabels(20), nonces);
    EXPECT_EQ(m_call.WaitForLabels(20), calls);
    EXPECT_TRUE(replaced.Labels().empty());
    EXPECT_TRUE(m_session.OneThreadAtATime());
    EXPECT_TRUE(m_call.OneThreadAtATime());
    EXPECT_EQ(m_call.LastVariant(), &CXMLMessage::ParseXML12) << "the server version's parse operation";

    // Once its handler is unregistered, a category's messages are dropped.
    m_manager.UnregisterResponseHandler(1);
    ASSERT_TRUE(server.Send(CallUpdateDocument(99) + NonceDocument("last")));
    EXPECT_EQ(m_session.WaitForLabels(21).back(), "nonce:last");
    EXPECT_EQ(m_call.Labels().size(), 20u);
}

struct DispatchCase {
    const char *name;
    int category;       // of the message; -2: no message at all
    int handlerFor;     // category the handler is registered for; -2: none
    bool handlerResult; // what the handler returns
    bool expected;
};

void PrintTo(const DispatchCase &c, std::ostream *os) { *os << c.name; }

class SocketManagerDispatchTest : public testing::TestWithParam<DispatchCase> {};

TEST_P(SocketManagerDispatchTest, ProcessMessageReturnsTheHandlersResult)
{
    const DispatchCase &c = GetParam();
    CSocketManager manager;
    CRecordingResponseHandler handler(c.handlerResult);
    if (c.handlerFor != -2)
        manager.RegisterResponseHandler(c.handlerFor, &handler);
    CTextMessage message("", c.category);
    EXPECT_EQ(manager.ProcessMessage(c.category == -2 ? nullptr : &message), c.expected);
    const bool reached = c.handlerFor != -2 && c.category == c.handlerFor;
    EXPECT_EQ(handler.Labels().size(), reached ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, SocketManagerDispatchTest,
                         testing::Values(DispatchCase{"NullMessage", -2, 0, true, false},
                                         DispatchCase{"HandledTrue", 2, 2, true, true},
                                         DispatchCase{"HandledFalse", 3, 3, false, false},
                                         DispatchCase{"NoHandlerForTheCategory", 1, 0, true, false},
                                         DispatchCase{"NoCategory", -1, 0, true, false},
                                         DispatchCase{"NoHandlerAtAll", 0, -2, true, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SocketManagerTest, AnUnregisteredCategoryDropsItsMessages)
{
    CRecordingResponseHandler handler;
    m_manager.RegisterResponseHandler(2, &handler);
    m_manager.UnregisterResponseHandler(2);
    CTextMessage message("", 2);
    EXPECT_FALSE(m_manager.ProcessMessage(&message));
    EXPECT_TRUE(handler.Labels().empty());
}

struct CertificateCase {
    const char *name;
    int action;
    bool opens;
    int certificateError;
    std::size_t exceptions; // entries in the profile's exception file afterwards
};

void PrintTo(const CertificateCase &c, std::ostream *os) { *os << c.name; }

class SocketManagerCertificateTest : public SocketManagerTest,
                                     public testing::WithParamInterface<CertificateCase> {};

TEST_P(SocketManagerCertificateTest, ASelfSignedServerOpensOnlyByTheAction)
{
    const CertificateCase &c = GetParam();
    UseSecureConnection(true);
    TlsTestServer server(TlsServerMode::Normal); // self-signed "localhost"
    m_manager.SetSslExceptionAction(c.action);
    int certificateError = -1;
    EXPECT_EQ(Open(server.Port(), certificateError), c.opens);
    EXPECT_EQ(certificateError, c.certificateError);

    CCertificateExceptionStore store;
    store.Load(GetProfileConfFilePath("CertificateExceptions.conf", kUser));
    EXPECT_EQ(store.Entries().size(), c.exceptions);

    // Refused or not, the manager is left so that it can open again.
    m_manager.Close();
    PeerServer trusted(true, m_certs);
    OpenTo(trusted);
}

INSTANTIATE_TEST_SUITE_P(Actions, SocketManagerCertificateTest,
                         testing::Values(CertificateCase{"NoDecision", 3, false, 18, 0},
                                         CertificateCase{"Refuse", 0, false, 18, 0},
                                         CertificateCase{"AcceptOnce", 1, true, 0, 0},
                                         CertificateCase{"AcceptAndRemember", 2, true, 0, 1}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(SocketManagerTest, APlainOpenThatFailsReportsNoCertificateError)
{
    testing_loopback::RefusingPort refusing;
    int certificateError = -1;
    EXPECT_FALSE(Open(refusing.Port(), certificateError));
    EXPECT_EQ(certificateError, 0);
    PeerServer server(false, m_certs);
    OpenTo(server);
}

TEST_F(SocketManagerTest, AnOpenUnderWayRefusesASecondOne)
{
    UseSecureConnection(true);
    TlsTestServer silent(TlsServerMode::SilentHandshake); // holds the first open in its handshake
    auto first = std::async(std::launch::async, [&] {
        int certificateError = -1;
        return Open(silent.Port(), certificateError);
    });
    ASSERT_TRUE(silent.WaitForConnection());
    PeerServer other(true, m_certs);
    int certificateError = -1;
    EXPECT_FALSE(Open(other.Port(), certificateError));
    EXPECT_FALSE(first.get()) << "the handshake never completes";
    OpenTo(other);
}

TEST_F(SocketManagerTest, TheTrafficLogRecordsBothDirectionsWhenEnabled)
{
    SetXmlTrafficLogOptions(true, 1 << 20);
    m_manager.SetOptionsConfig(&m_options);
    m_manager.EnableTrafficLog(true);
    PeerServer server(false, m_certs);
    OpenTo(server);
    CTextMessage ping("<QuorvelDocument>ping</QuorvelDocument>");
    ASSERT_TRUE(m_manager.Send(&ping));
    ASSERT_TRUE(server.WaitForReceived("ping"));
    ExchangeOneDocument(server);
    m_manager.Close();
    SetXmlTrafficLogOptions(false, 0);
    const std::string traffic = testing_support::ReadFileText(GetLogFilePath(kXmlTrafficLogFileName));
    EXPECT_NE(traffic.find("Sent XML message to ZRS:\n<QuorvelDocument>ping"), std::string::npos) << traffic;
    EXPECT_NE(traffic.find("Received XML message from ZRS:"), std::string::npos) << traffic;
    EXPECT_NE(traffic.find("<nonce>ready</nonce>"), std::string::npos) << traffic;
}

// ThreadSanitizer's shadow memory, four times what the program uses, says nothing of its memory use.
#if defined(__SANITIZE_THREAD__)
#define QX_MEMORY_IS_MEASURABLE 0
#elif defined(__has_feature)
#define QX_MEMORY_IS_MEASURABLE !__has_feature(thread_sanitizer)
#else
#define QX_MEMORY_IS_MEASURABLE 1
#endif

// A server that sends an endless document: the reader gives up at the bound, the connection ends
// with one report, the client's memory stays near the bound, and the next connection works.
TEST_F(SocketManagerTest, AnEndlessDocumentEndsTheConnectionOnceWithItsMemoryBounded)
{
    constexpr std::size_t kSent = std::size_t(64) << 20;
    PeerServer server(false, m_certs);
    OpenTo(server);
    ResetPeakMemory();
    [[maybe_unused]] const std::size_t before = ProcessMemory("VmHWM");
    const std::string chunk(std::size_t(1) << 16, 'x');
    std::size_t sent = 0;
    for (bool open = server.Send("<QuorvelDocument><endless>"); open && sent < kSent; sent += chunk.size())
        open = server.Send(chunk);
    ASSERT_TRUE(m_observer.WaitForEvent());
    EXPECT_GE(sent, kMaxReceivedDocumentSize);
#if QX_MEMORY_IS_MEASURABLE
    // The margin covers the buffer's smaller earlier copies, which AddressSanitizer keeps a while.
    constexpr std::size_t kMargin = kMaxReceivedDocumentSize * 3 / 4;
    EXPECT_LT(ProcessMemory("VmHWM") - before, kMaxReceivedDocumentSize + kMargin);
#endif
    EXPECT_TRUE(m_session.Labels().empty()) << "no part of the text is parsed";

    m_manager.Close();
    EXPECT_EQ(m_observer.Events(), std::vector<int>{0});
    const std::string log = Log();
    const std::string entry = "passed " + std::to_string(kMaxReceivedDocumentSize) + " bytes without its end";
    ASSERT_NE(log.find(entry), std::string::npos) << log;
    EXPECT_EQ(log.find(entry, log.find(entry) + 1), std::string::npos) << "logged once";

    OpenTo(server);
    ExchangeOneDocument(server);
}

// A server that stops reading: Send fails once the queue reaches its bound, and everything queued
// before arrives whole and in order when the server reads again.
TEST_F(SocketManagerTest, SendFailsPastTheQueueBoundAndLosesNothingQueuedBefore)
{
    LoopbackServer server;
    int certificateError = -1;
    ASSERT_TRUE(Open(server.Port(), certificateError));
    const auto peer = server.Accept(testing_loopback::kDefaultTimeout, false);
    ASSERT_TRUE(peer);

    const std::string filler(std::size_t(1) << 16, 'x');
    std::string queued;
    std::string last;
    for (int number = 0;; ++number) {
        CTextMessage message("<QuorvelDocument><n>" + std::to_string(number) + "</n>" + filler +
                             "</QuorvelDocument>");
        std::string text;
        message.ToString(text);
        if (!m_manager.Send(&message))
            break;
        queued += text;
        last = text;
        ASSERT_LT(queued.size(), 4 * CSocketWriter::kMaxQueuedBytes) << "the queue is never full";
    }
    EXPECT_GE(queued.size(), CSocketWriter::kMaxQueuedBytes);
    EXPECT_NE(Log().find("The server is not taking the queued text"), std::string::npos);

    peer->ResumeReading();
    ASSERT_TRUE(peer->WaitForReceived(last));
    EXPECT_TRUE(peer->Received() == queued) << "every document queued before arrives whole and in order";
    CTextMessage after("<QuorvelDocument>after</QuorvelDocument>");
    EXPECT_TRUE(Eventually([&] { return m_manager.Send(&after); })) << "the queue has room again";
    EXPECT_TRUE(peer->WaitForReceived("after"));
    EXPECT_TRUE(m_observer.Events().empty()) << "the connection stays";
}
