/*
 * Drives CSslSocket against TLS servers on the loopback interface and checks how it judges
 * certificates, limits the handshake, and reads, writes and closes. The fixture puts the test CA
 * into the user's "ROOT" store, so a certificate issued by that CA for the right host passes,
 * while other cases depend on the certificate action and the exceptions file. That file is the
 * state that carries a decision from one socket to the next within a test. Action and file are set
 * before Open, because the certificate is judged during the handshake. A relay that slows the
 * server's answers serves the handshake deadline test.
 */
#include "connection/CertificateExceptionStore.h"
#include "connection/SslSocket.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/StateRootFixture.h"
#include "testing/tls/TlsTestServer.h"

#include <gtest/gtest.h>

#include <openssl/x509_vfy.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using platform::tls::CCertificateStore;
using platform::tls::StoreOpenMode;
using testing_tls::TestCertificates;
using testing_tls::TestIdentity;
using testing_tls::TlsServerMode;
using testing_tls::TlsTestServer;
using namespace std::chrono_literals;

namespace {

const std::string kDelimiter = "</QuorvelDocument>";

// Any failure of stat counts as absent, not only a missing file.
bool FileExists(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// Stands between a client and a TLS server: what the client sends goes on at once, what the
// server answers comes back one byte at a time with a pause, as from a server that trickles
// its handshake to hold the client.
class TricklingRelay {
public:
    TricklingRelay(unsigned short serverPort, std::chrono::milliseconds pause)
        : m_serverPort(serverPort), m_pause(pause), m_thread([this] { Run(); })
    {
    }
    // m_stop is read only in Relay's loop, so the join also waits until Accept in Run has
    // returned.
    ~TricklingRelay()
    {
        m_stop = true;
        m_thread.join();
    }
    unsigned short Port() const { return m_listener.Port(); }
    testing_loopback::LoopbackAddress Address() const { return m_listener.Address(); }

private:
    // Serves a single client: it accepts one connection, opens its own to the TLS server and
    // passes bytes between them until stopped or until the client is gone.
    void Run()
    {
        const auto client = m_listener.Accept();
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(m_serverPort);
        if (client && ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
            Relay(*client, server);
        ::close(server);
    }
    // One thread serves both directions by polling, so neither may block. Received() gives all the
    // client has sent so far, and `forwarded` marks how much of that has already gone on to the
    // server. Answers collect in `answer` and leave from its front.
    void Relay(testing_loopback::LoopbackConnection &client, int server)
    {
        std::size_t forwarded = 0;
        std::string answer;
        auto nextByte = std::chrono::steady_clock::now();
        while (!m_stop) {
            const std::string fromClient = client.Received();
            if (fromClient.size() > forwarded &&
                ::send(server, fromClient.data() + forwarded, fromClient.size() - forwarded, MSG_NOSIGNAL) > 0)
                forwarded = fromClient.size();
            char buffer[4096];
            // MSG_DONTWAIT returns at once when the server has sent nothing. A blocking receive
            // would hold up the client's bytes, which the server may need before it answers.
            const ssize_t received = ::recv(server, buffer, sizeof buffer, MSG_DONTWAIT);
            if (received > 0)
                answer.append(buffer, static_cast<std::size_t>(received));
            // nextByte starts at the current time, so the first byte leaves as soon as there is
            // one and each further byte at least m_pause later. With 200 ms that is at most five
            // bytes a second, however much has collected.
            if (!answer.empty() && std::chrono::steady_clock::now() >= nextByte) {
                if (!client.Send(answer.substr(0, 1)))
                    return;
                answer.erase(0, 1);
                nextByte = std::chrono::steady_clock::now() + m_pause;
            }
            // Keeps the polling loop from using a whole processor; it is short next to the pause
            // between bytes.
            std::this_thread::sleep_for(5ms);
        }
    }

    testing_loopback::LoopbackServer m_listener;
    const unsigned short m_serverPort;
    const std::chrono::milliseconds m_pause;
    // Written by the destroying thread and read by the relay's own thread.
    std::atomic<bool> m_stop{false};
    std::thread m_thread; // last: it starts when everything it uses exists
};

// A user whose "ROOT" store trusts the test CA, and TLS sockets opened for that user.
class SslSocketTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 24);
        OpenLogFile("Tls_Log.txt");
        ASSERT_TRUE(CCertificateStore::Open("ROOT")->Add(m_certs.Authority()));
    }
    void TearDown() override { CloseLogFile(); }

    std::string ExceptionsFile() const { return GetProfileConfFilePath("CertificateExceptions.conf", "alice"); }
    // Loads the file into a new store on each call, so it counts what was saved to disk and not
    // what a socket holds in memory.
    std::size_t ExceptionCount() const
    {
        CCertificateExceptionStore store;
        store.Load(ExceptionsFile());
        return store.Entries().size();
    }

    // Opens `socket` to the server for `host` with the certificate action.
    int Open(CSslSocket &socket, const TlsTestServer &server, int action, const std::string &host = "localhost")
    {
        // As the tests show, 0 refuses a certificate that fails verification, 1 accepts it for
        // this connection, 2 also stores an exception for the host, and 3 accepts it only if such
        // an exception is already stored.
        socket.SetCertificateAction(action);
        socket.SetCertificateExceptionsFile(ExceptionsFile());
        return socket.Open(server.Address().Get(), host, std::to_string(server.Port()));
    }
    // Uses a new socket for each attempt, so only the files on disk can carry a decision over to
    // the next one. The certificate error is copied out because the socket is gone when this
    // returns.
    int OpenNew(const TlsTestServer &server, int action, const std::string &host = "localhost")
    {
        CSslSocket socket;
        const int result = Open(socket, server, action, host);
        m_lastCertificateError = socket.GetLastCertificateError();
        return result;
    }

    TestCertificates m_certs;
    // Starts at -1 because 0 means that no error was found.
    int m_lastCertificateError = -1;
};

TEST_F(SslSocketTest, TrustedServerOpensAndCarriesDocumentsBothWays)
{
    TlsTestServer server(m_certs.Issue("localhost"));
    CSslSocket socket;
    ASSERT_EQ(Open(socket, server, 3), 0);
    EXPECT_EQ(socket.GetLastCertificateError(), 0);
    EXPECT_FALSE(FileExists(CSslSocket::PeerCertificatePath()));

    auto connection = server.WaitForConnection();
    ASSERT_TRUE(connection);
    // Both documents go out in one Send, so the first read must stop at the first delimiter and
    // keep the rest for the second.
    ASSERT_TRUE(connection->Send("<QuorvelDocument>one</QuorvelDocument>\n<QuorvelDocument>two" + kDelimiter));
    std::string document;
    // The result counts the delimiter: 17 characters of opening tag, 3 of text and 18 of closing
    // tag make 38.
    EXPECT_EQ(socket.ReadUntil(document, kDelimiter), 38);
    EXPECT_EQ(document, "<QuorvelDocument>one</QuorvelDocument>");
    EXPECT_GT(socket.ReadUntil(document, kDelimiter), 0);
    // The newline between the documents is not part of the second one.
    EXPECT_EQ(document, "<QuorvelDocument>two</QuorvelDocument>");

    // A TLS record carries at most 16384 bytes of text, so these 100003 bytes need at least seven
    // records and the write has to go on until all are sent.
    const std::string big(100000, 'x');
    EXPECT_EQ(socket.Write(big + "end"), 0);
    EXPECT_TRUE(connection->WaitForReceived(big + "end"));
}

// The name selects the certificate in Identity() and also names the test; verifyResult is the
// OpenSSL code expected from the socket.
struct RejectedCase {
    const char *name;
    int verifyResult;
};

class RejectedCertificateTest : public SslSocketTest, public testing::WithParamInterface<RejectedCase> {
protected:
    TestIdentity Identity() const
    {
        const std::string name = GetParam().name;
        if (name == "self-signed")
            return TestCertificates::SelfSigned("localhost");
        // Issued by the trusted CA for the right host, so that only the expiry can make
        // verification fail.
        if (name == "expired")
            return m_certs.Issue("localhost", true);
        // Reached for "other-name": the CA is trusted, but the certificate names a host other than
        // the "localhost" that is opened.
        return m_certs.Issue("other.example");
    }
};

TEST_P(RejectedCertificateTest, FailsWithTheVerifyResultAndKeepsThePeerCertificate)
{
    const TestIdentity identity = Identity();
    TlsTestServer server(identity);
    // Open gives the same result for all three cases; the particular reason is found only in the
    // certificate error.
    EXPECT_EQ(OpenNew(server, 3), TRUST_E_CERT_SIGNATURE);
    EXPECT_EQ(m_lastCertificateError, GetParam().verifyResult);
    EXPECT_EQ(testing_support::ReadFileText(CSslSocket::PeerCertificatePath()),
              platform::tls::CertificateToPem(identity.certificate.get()));
    EXPECT_EQ(ExceptionCount(), 0u);
    // Refusing (action 0) fails the same way.
    EXPECT_EQ(OpenNew(server, 0), TRUST_E_CERT_SIGNATURE);
}

INSTANTIATE_TEST_SUITE_P(Certificates, RejectedCertificateTest,
                         testing::Values(RejectedCase{"self-signed", X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT},
                                         RejectedCase{"expired", X509_V_ERR_CERT_HAS_EXPIRED},
                                         RejectedCase{"other-name", X509_V_ERR_HOSTNAME_MISMATCH}),
                         [](const auto &info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "self-signed" becomes "selfsigned".
                             std::string name = info.param.name;
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(SslSocketTest, AcceptingForThisConnectionRemembersNothing)
{
    TlsTestServer server(TlsServerMode::Normal); // self-signed "localhost"
    EXPECT_EQ(OpenNew(server, 1), 0);
    EXPECT_EQ(ExceptionCount(), 0u);
    // Had the acceptance above been stored, this attempt would succeed. Error 18 is the
    // self-signed result.
    EXPECT_EQ(OpenNew(server, 3), TRUST_E_CERT_SIGNATURE);
    EXPECT_EQ(m_lastCertificateError, 18);
}

TEST_F(SslSocketTest, AcceptAndRememberIsPinnedToTheHost)
{
    TlsTestServer server(TlsServerMode::Normal);
    EXPECT_EQ(OpenNew(server, 2), 0);
    EXPECT_EQ(ExceptionCount(), 1u);
    // Accepting the same certificate for the same host again must not add a second entry.
    EXPECT_EQ(OpenNew(server, 2), 0);
    EXPECT_EQ(ExceptionCount(), 1u);

    // Action 3 stores nothing itself, so it succeeds here through the saved exception, and the
    // certificate error is then reported as 0.
    EXPECT_EQ(OpenNew(server, 3), 0);
    EXPECT_EQ(m_lastCertificateError, 0);
    // The same certificate under another host name is not excepted.
    EXPECT_EQ(OpenNew(server, 3, "127.0.0.1"), TRUST_E_CERT_SIGNATURE);
    EXPECT_EQ(m_lastCertificateError, 18);
    // Nor has it become trusted for everyone: the user's stores are unchanged.
    EXPECT_EQ(CCertificateStore::Open("CA", StoreOpenMode::OpenOrCreate)->Certificates().size(), 0u);
}

TEST_F(SslSocketTest, AnonymousServerIsRefused)
{
    TlsTestServer server(TlsServerMode::AnonymousOnly);
    // Action 1 accepts a failing certificate, but this server presents none. The open therefore
    // fails with the general -1 and leaves the certificate error at 0.
    EXPECT_EQ(OpenNew(server, 1), -1);
    EXPECT_EQ(m_lastCertificateError, 0);
}

TEST_F(SslSocketTest, SilentServerFailsTheHandshakeAfterTwoSeconds)
{
    TlsTestServer server(TlsServerMode::SilentHandshake);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OpenNew(server, 1), -1);
    // The lower bound lies under the two seconds to allow for timing, yet is long enough to show
    // that the socket waited and did not fail at once.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1500ms);
}

// A server that sends its handshake a byte every 0.2 s never stops long enough for the silence
// limit; the deadline over the whole handshake ends it.
TEST_F(SslSocketTest, AServerTricklingItsHandshakeFailsAtTheDeadline)
{
    TlsTestServer server(m_certs.Issue("localhost"));
    // The pause is far below the two-second silence limit, so each byte arrives in time. The relay
    // is declared after the server and is therefore joined while the server still exists.
    TricklingRelay relay(server.Port(), 200ms);
    CSslSocket socket;
    socket.SetCertificateAction(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(socket.Open(relay.Address().Get(), "localhost", std::to_string(relay.Port())), -1);
    const auto took = std::chrono::steady_clock::now() - start;
    const std::chrono::milliseconds deadline(CSslSocket::kHandshakeDeadlineMs);
    EXPECT_GE(took, deadline - 500ms) << "the 2 s silence limit alone never ends it";
    // The whole handshake at this pace takes minutes; far less shows the deadline at work.
    EXPECT_LT(took, 3 * deadline);
    // A result of -1 has several causes, so the log entry confirms that it was the time limit.
    EXPECT_NE(testing_support::ReadFileText(GetLogFilePath("Tls_Log.txt")).find("handshake timed out"),
              std::string::npos);
}

TEST_F(SslSocketTest, RefusedConnectionFails)
{
    testing_loopback::RefusingPort port;
    CSslSocket socket;
    // A connection that cannot be made gives -1, the same as a failed handshake, and not the
    // certificate result.
    EXPECT_EQ(socket.Open(testing_loopback::LoopbackAddress(port.Port()).Get(), "localhost", ""), -1);
}

TEST_F(SslSocketTest, CloseWakesABlockedReadWhileTheWriterGoesOn)
{
    TlsTestServer server(m_certs.Issue("localhost"));
    CSslSocket socket;
    ASSERT_EQ(Open(socket, server, 3), 0);
    auto connection = server.WaitForConnection();
    // launch::async forces a thread of its own. A deferred call would run only inside get(), and
    // no read would be waiting when Close is called.
    auto reader = std::async(std::launch::async, [&] {
        std::string document;
        return socket.ReadUntil(document, kDelimiter);
    });
    // The waiting reader holds up no write.
    EXPECT_EQ(socket.Write("ping"), 0);
    EXPECT_TRUE(connection->WaitForReceived("ping"));
    // Still waiting after 50 ms means that the read is blocked, which the check of Close below
    // depends on.
    ASSERT_EQ(reader.wait_for(50ms), std::future_status::timeout);

    EXPECT_TRUE(socket.Close());
    EXPECT_EQ(reader.get(), -1);
    EXPECT_FALSE(socket.IsOpen());
    // A write after Close also returns 0, so that result alone does not show that text was sent.
    EXPECT_EQ(socket.Write("late"), 0);
    EXPECT_TRUE(connection->WaitForPeerClose());
}

// A receive takes at most 4095 bytes, a TLS record up to 16 KB: the rest of a record the socket
// has taken in is received text, so a document that ends in it is held already (a reader's burst
// runs through the record); nothing more sent is nothing held, and asking never waits.
TEST_F(SslSocketTest, TheRestOfATlsRecordTakenInCountsAsHeldText)
{
    TlsTestServer server(m_certs.Issue("localhost"));
    CSslSocket socket;
    ASSERT_EQ(Open(socket, server, 3), 0);
    auto connection = server.WaitForConnection();
    ASSERT_TRUE(connection);
    // Each document has 17 + 3000 + 18 = 3035 characters, so both with their newlines make 6072
    // bytes and fit in one record. A first receive of 4095 bytes brings the first document, its
    // newline and 1059 bytes of the second; the other 1977 bytes wait in the TLS layer.
    const std::string first = "<QuorvelDocument>" + std::string(3000, 'a') + kDelimiter;
    const std::string second = "<QuorvelDocument>" + std::string(3000, 'b') + kDelimiter;
    ASSERT_TRUE(connection->Send(first + "\n" + second + "\n")); // one record
    std::string document;
    EXPECT_EQ(socket.ReadUntil(document, kDelimiter), static_cast<int>(first.size()));
    EXPECT_TRUE(socket.HoldsText(kDelimiter)) << "the record's rest was not counted";
    EXPECT_EQ(socket.ReadUntil(document, kDelimiter), static_cast<int>(second.size()));
    EXPECT_EQ(document, second);
    // No further delimiter has been sent, so the answer is false, and the socket stays open after
    // the question.
    EXPECT_FALSE(socket.HoldsText(kDelimiter));
    EXPECT_TRUE(socket.IsOpen());
}

TEST_F(SslSocketTest, ServerClosingEndsTheRead)
{
    TlsTestServer server(m_certs.Issue("localhost"));
    CSslSocket socket;
    ASSERT_EQ(Open(socket, server, 3), 0);
    auto connection = server.WaitForConnection();
    ASSERT_TRUE(connection->Send("<QuorvelDocument>part"));
    connection->Close();
    std::string document;
    // The unfinished document is not reported as a success: the end of the connection gives -1,
    // and the socket counts as closed without a call to Close.
    EXPECT_EQ(socket.ReadUntil(document, kDelimiter), -1);
    EXPECT_FALSE(socket.IsOpen());
}

TEST(SslSocketNames, VerifyResultNames)
{
    // Codes without a name of their own, here 1, 47 and 62, share one general text, while 0 has
    // its own.
    const std::pair<long, const char *> cases[] = {
        {0, "No error"},
        {2, "X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT"},
        {10, "X509_V_ERR_CERT_HAS_EXPIRED"},
        {18, "X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT"},
        {20, "X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY"},
        {44, "X509_V_ERR_UNNESTED_RESOURCE"},
        {50, "X509_V_ERR_APPLICATION_VERIFICATION"},
        {1, "Unknown error on certificate verification"},
        {47, "Unknown error on certificate verification"},
        {62, "Unknown error on certificate verification"},
    };
    for (const auto &[result, name] : cases)
        EXPECT_EQ(CSslSocket::GetX509ErrorName(result), name) << result;
}

} // namespace
