// The socket adapter with the real socket manager on loopback: resolution through a resolver the
// test controls, the walk over the resolved addresses, a certificate error ending it, and a
// connection attempt that waits for a disconnect under way.

#include "control/SocketAdapter.h"
#include "connection/KTPRegisterAuthentication.h"
#include "connection/SocketManager.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/OptionsConfig.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/TelephonyServer.h"
#include "testing/tls/TestCertificates.h"
#include "testing/support/Deadline.h"

#include <gtest/gtest.h>

#include <netinet/in.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using testing_telephony::TelephonyServer;

// Loopback addresses of chosen ports, in order, as a resolver hands them out.
class CAddresses {
public:
    explicit CAddresses(std::vector<unsigned short> ports) : m_addresses(ports.size()), m_infos(ports.size())
    {
        for (std::size_t i = 0; i < ports.size(); ++i) {
            m_addresses[i].sin_family = AF_INET;
            m_addresses[i].sin_port = htons(ports[i]);
            m_addresses[i].sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            m_infos[i].ai_family = AF_INET;
            m_infos[i].ai_socktype = SOCK_STREAM;
            m_infos[i].ai_protocol = IPPROTO_TCP;
            m_infos[i].ai_addrlen = sizeof(sockaddr_in);
            m_infos[i].ai_addr = reinterpret_cast<sockaddr *>(&m_addresses[i]);
            m_infos[i].ai_next = i + 1 < ports.size() ? &m_infos[i + 1] : nullptr;
        }
    }

    // A resolver that counts its calls and returns these addresses (none when empty).
    CSocketAdapter::Resolver Resolver()
    {
        return [this](const std::string &, const std::string &) {
            ++calls;
            return CSocketAdapter::AddressList(m_infos.empty() ? nullptr : m_infos.data(), [](addrinfo *) {});
        };
    }

    std::atomic<int> calls{0};

private:
    std::vector<sockaddr_in> m_addresses;
    std::vector<addrinfo> m_infos;
};

class SocketAdapterTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 24);
        OpenLogFile("Adapter_Log.txt");
        m_socket.SetOptionsConfig(&m_options);
    }
    void TearDown() override
    {
        m_socket.Close();
        CloseLogFile();
    }

    // A new document travels on the open connection.
    bool Talks(TelephonyServer &server)
    {
        const std::size_t before = server.Received().size();
        CKTPRegisterAuthentication request;
        return m_socket.Send(&request) &&
               testing_support::Eventually([&] { return server.Received().size() > before; });
    }

    std::string Log() const { return testing_support::ReadFileText(GetLogFilePath("Adapter_Log.txt")); }

    COptionsConfig m_options;
    CSocketManager m_socket;
};

} // namespace

TEST_F(SocketAdapterTest, AHostThatDoesNotResolveOpensNothing)
{
    CAddresses none({});
    CSocketAdapter adapter(none.Resolver());
    adapter.SetSocketManager(&m_socket);
    EXPECT_FALSE(adapter.EstablishServerConnection("nowhere.invalid", "2208"));
    EXPECT_FALSE(adapter.IsConnected());
    CKTPRegisterAuthentication request;
    EXPECT_FALSE(m_socket.Send(&request)) << "the socket manager was never opened";
    EXPECT_NE(Log().find("Unable to retrieve the getaddrinfo. Host \"nowhere.invalid\", port \"2208\"."),
              std::string::npos);
}

TEST_F(SocketAdapterTest, TheFirstAddressThatAcceptsIsKept)
{
    TelephonyServer server;
    testing_loopback::RefusingPort refusing;
    CAddresses addresses({refusing.Port(), server.Port()});
    CSocketAdapter adapter(addresses.Resolver());
    adapter.SetSocketManager(&m_socket);

    ASSERT_TRUE(adapter.EstablishServerConnection("telephony.example.com", "2208"));
    EXPECT_TRUE(adapter.IsConnected());
    EXPECT_EQ(adapter.GetHost(), "telephony.example.com");
    EXPECT_EQ(adapter.GetPort(), "2208");
    EXPECT_EQ(adapter.GetCertificateError(), 0);
    EXPECT_TRUE(Talks(server));

    // Connected already: nothing is resolved or opened again.
    EXPECT_TRUE(adapter.EstablishServerConnection("telephony.example.com", "2208"));
    EXPECT_EQ(addresses.calls, 1);
}

TEST_F(SocketAdapterTest, ACertificateErrorEndsTheAttemptAtOnce)
{
    testing_tls::TestCertificates untrusted;
    TelephonyServer server({}, untrusted.Issue("localhost"));
    testing_loopback::LoopbackServer second;
    m_options.GetConnectionConfig().SetUseSecureConn(true);
    CAddresses addresses({server.SecurePort(), second.Port()});
    CSocketAdapter adapter(addresses.Resolver());
    adapter.SetSocketManager(&m_socket);

    EXPECT_FALSE(adapter.EstablishServerConnection("localhost", "2209"));
    EXPECT_GT(adapter.GetCertificateError(), 0);
    EXPECT_FALSE(adapter.IsConnected());
    // The attempt ended before the second address: a connect to it would be waiting already.
    EXPECT_EQ(second.Accept(std::chrono::milliseconds(200)), nullptr);
}

TEST_F(SocketAdapterTest, AConnectDuringADisconnectWaitsThenOpensANewConnection)
{
    TelephonyServer server;
    CAddresses addresses({server.Port()});
    CSocketAdapter adapter(addresses.Resolver());
    adapter.SetSocketManager(&m_socket);

    // Not connected: a disconnect does nothing and holds up no one.
    adapter.Disconnect();
    ASSERT_TRUE(adapter.EstablishServerConnection("localhost", "2208"));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        adapter.BeginDisconnect();
        bool connected = false;
        std::thread login([&] { connected = adapter.EstablishServerConnection("localhost", "2208"); });
        adapter.Disconnect();
        login.join();
        // Had the attempt not waited, it would have found the old connection, which the
        // disconnect then closed.
        EXPECT_TRUE(connected);
        EXPECT_TRUE(adapter.IsConnected());
        EXPECT_TRUE(Talks(server));
    }
    EXPECT_EQ(addresses.calls, 3);
}
