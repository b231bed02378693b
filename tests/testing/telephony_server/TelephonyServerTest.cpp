// The simulator against the system's own messages: a client on a loopback TCP connection sends
// the documents the managers fill and reads the answers with the message classes, cut the way
// the socket reader cuts them.

#include "testing/telephony_server/TelephonyServer.h"
#include "connection/KTPManager.h"
#include "connection/KTPRegisterAuthentication.h"
#include "connection/KTPRegisterRequest.h"
#include "connection/KTPRegisterResponse.h"
#include "connection/KTPResponseAuthentication.h"
#include "dataprotocol/ZRIAuthenticationRequest.h"
#include "dataprotocol/ZRIAuthenticationResponse.h"
#include "dataprotocol/ZRIErrorResponse.h"
#include "dataprotocol/ZRILoginRequest.h"
#include "dataprotocol/ZRILoginResponse14sp4.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIPasswordModifyRequest.h"
#include "dataprotocol/ZRIPasswordModifyResponse.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRISystemActivatableFeatureGetListRequest.h"
#include "dataprotocol/ZRISystemActivatableFeatureGetListResponse.h"
#include "dataprotocol/ZRIUserGetLoginInfoRequest.h"
#include "dataprotocol/ZRIUserGetLoginInfoResponse.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

using testing_telephony::SAccount;
using testing_telephony::TelephonyServer;

namespace {

// A client connection that writes message texts and reads whole documents.
class Client {
public:
    explicit Client(unsigned short port)
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        timeval limit{10, 0};
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        EXPECT_EQ(connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    }
    ~Client() { close(m_socket); }

    void Send(CGenericMessage &message)
    {
        std::string text;
        message.ToString(text);
        ASSERT_EQ(send(m_socket, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    }

    // Reads the next document into the message and parses it as the message factory does.
    bool Receive(CXMLMessage &message)
    {
        const std::string tag = "</QuorvelDocument>";
        char buffer[4096];
        while (m_pending.find(tag) == std::string::npos) {
            ssize_t count = recv(m_socket, buffer, sizeof buffer, 0);
            if (count <= 0)
                return false;
            m_pending.append(buffer, static_cast<std::size_t>(count));
        }
        std::size_t end = m_pending.find(tag) + tag.size();
        std::string document = m_pending.substr(0, end);
        EXPECT_EQ(m_pending[end], '\0') << "one byte follows every document";
        m_pending.erase(0, end + 1);
        XmlDocument parsed = XmlDocument::Create();
        EXPECT_TRUE(parsed.loadXML(document)) << document;
        parsed.setSelectionNamespaces("xmlns:QRVL='C' xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance'");
        message.SetDocument(parsed);
        message.SetParseVariant(&CXMLMessage::ParseXML);
        return message.ReadXML();
    }

private:
    int m_socket = -1;
    std::string m_pending;
};

class TelephonyServerTest : public testing_support::StateRootTest {
protected:
    // The KTP registration with the password given; true when the server accepted it.
    bool Register(Client &client, const std::string &password)
    {
        return RegisterWith(client, password, KtpNonce(client));
    }
    // The nonce the KTP authentication gives the client.
    std::string KtpNonce(Client &client)
    {
        CKTPRegisterAuthentication authentication;
        authentication.SetId(account.user);
        authentication.SetApplicationId("QX");
        client.Send(authentication);
        CKTPResponseAuthentication challenge;
        EXPECT_TRUE(client.Receive(challenge));
        EXPECT_EQ(challenge.GetFailureCause(), 0);
        ktp.SetServerVersion(challenge.GetVersion());
        return challenge.GetNonce();
    }
    // The registration signed with that nonce; true when the server accepted it.
    bool RegisterWith(Client &client, const std::string &password, const std::string &nonce)
    {
        CKTPRegisterRequest request;
        EXPECT_TRUE(ktp.FillRegisterRequest(&request, account.user, password, nonce, "QX", "1"));
        client.Send(request);
        CKTPRegisterResponse response;
        EXPECT_TRUE(client.Receive(response));
        return response.IsSuccess();
    }

    // The ZRI authentication and login; the login answer is read into `answer`.
    void Login(Client &client, const std::string &password, CZRIXMLMessage &answer)
    {
        LoginWith(client, password, ZriNonce(client), answer);
    }
    // The nonce the ZRI authentication gives the client.
    std::string ZriNonce(Client &client)
    {
        zri.SetSessionId("127,0,0,1,99");
        CZRIAuthenticationRequest authentication;
        EXPECT_TRUE(zri.PrepareAuthenticationRequest(authentication, account.user));
        client.Send(authentication);
        CZRIAuthenticationResponse challenge;
        EXPECT_TRUE(client.Receive(challenge));
        zri.SetServerVersion(challenge.GetVersion(), false);
        return challenge.GetNonce();
    }
    // The login signed with that nonce; its answer is read into `answer`.
    void LoginWith(Client &client, const std::string &password, const std::string &nonce,
                   CZRIXMLMessage &answer)
    {
        CZRILoginRequest login;
        ASSERT_TRUE(zri.PrepareLoginRequest(login, account.user, password, nonce));
        client.Send(login);
        ASSERT_TRUE(client.Receive(answer));
    }
    // The same; true when the server accepted the login (its answer is no error).
    bool LoggedInWith(Client &client, const std::string &password, const std::string &nonce)
    {
        CZRIErrorResponse answer; // reads any answer; only an error has a summary
        LoginWith(client, password, nonce, answer);
        return answer.GetSummaryEnglish().empty();
    }

    // Each protocol's authentication as the tests drive it: the nonce a client is given, and
    // whether the server accepts the password signed with a nonce.
    struct SProtocol {
        const char *name;
        std::string (TelephonyServerTest::*nonce)(Client &);
        bool (TelephonyServerTest::*accepts)(Client &, const std::string &password, const std::string &nonce);
    };
    static constexpr SProtocol kProtocols[] = {
        {"KTP", &TelephonyServerTest::KtpNonce, &TelephonyServerTest::RegisterWith},
        {"ZRI", &TelephonyServerTest::ZriNonce, &TelephonyServerTest::LoggedInWith}};

    SAccount account;
    CKTPManager ktp;
    CZRIManager zri;
};

TEST_F(TelephonyServerTest, RegistrationAndLoginComplete)
{
    account.passwordExpiresDays = "5";
    TelephonyServer server(account);
    Client client(server.Port());
    ASSERT_TRUE(Register(client, account.password));
    EXPECT_TRUE(server.Scenario().IsRegistered());

    CZRILoginResponse14sp4 login;
    Login(client, account.password, login);
    EXPECT_EQ(login.GetLocale(), "en_US");
    EXPECT_EQ(GetGroupId(), "Group1");
    EXPECT_TRUE(server.Scenario().IsLoggedIn());

    ZRIUserGetLoginInfoRequest info;
    zri.PrepareUserGetLoginInfoRequest(info, account.user);
    client.Send(info);
    CZRIUserGetLoginInfoResponse infoAnswer;
    ASSERT_TRUE(client.Receive(infoAnswer));
    EXPECT_EQ(infoAnswer.GetPasswordExpiresDays(), 5);

    SetActivatableFeature34345Active(false);
    CZRISystemActivatableFeatureGetListRequest features;
    zri.PrepareActivatableFeatureListRequest(features);
    client.Send(features);
    CZRISystemActivatableFeatureGetListResponse featureAnswer;
    ASSERT_TRUE(client.Receive(featureAnswer));
    EXPECT_TRUE(IsActivatableFeature34345Active());
    EXPECT_TRUE(server.WaitForReceived("<sessionId xmlns=\"\">127,0,0,1,99</sessionId>"));
}

TEST_F(TelephonyServerTest, WrongPasswordFailsOnEachProtocol)
{
    {
        TelephonyServer server(account);
        Client client(server.Port());
        EXPECT_FALSE(Register(client, "wrong"));
        EXPECT_FALSE(server.Scenario().IsRegistered());
    }
    TelephonyServer server(account);
    Client client(server.Port());
    ASSERT_TRUE(Register(client, account.password));
    CZRIErrorResponse error;
    Login(client, "wrong", error);
    EXPECT_EQ(error.GetSummaryEnglish(), "[Error 4962] Invalid password");
    EXPECT_FALSE(server.Scenario().IsLoggedIn());
}

// Two programs of the user log in at once, each over a connection of its own: both are given a
// nonce before either signs, and each signs with its own. The server keeps each connection's
// nonce, so both are accepted, in either order of signing.
TEST_F(TelephonyServerTest, TwoConnectionsAuthenticatingAtOnceAreEachAccepted)
{
    TelephonyServer server(account);
    Client first(server.Port()), second(server.Port());
    for (const SProtocol &protocol : kProtocols)
        for (const bool firstSignsFirst : {true, false}) {
            SCOPED_TRACE(std::string(protocol.name) + (firstSignsFirst ? ", first" : ", last") +
                         " given signs first");
            std::vector<std::pair<Client *, std::string>> signers;
            for (Client *client : {&first, &second})
                signers.emplace_back(client, (this->*protocol.nonce)(*client));
            ASSERT_NE(signers[0].second, signers[1].second);
            if (!firstSignsFirst)
                std::swap(signers[0], signers[1]);
            for (const auto &[client, nonce] : signers)
                EXPECT_TRUE((this->*protocol.accepts)(*client, account.password, nonce)) << "nonce " << nonce;
        }
    EXPECT_EQ(server.Scenario().RegistrationCount(), 4) << "two programs, twice each";
}

// A nonce is good for one signature, on the connection it was given to: another connection that
// signs with it is refused, and so is its own connection signing with it a second time.
TEST_F(TelephonyServerTest, ANonceSignsOnceAndOnlyOnItsOwnConnection)
{
    TelephonyServer server(account);
    Client first(server.Port()), second(server.Port());
    const std::pair<Client *, bool> signings[] = {{&second, false}, {&first, true}, {&first, false}};
    for (const SProtocol &protocol : kProtocols) {
        const std::string nonce = (this->*protocol.nonce)(first);
        for (const auto &[signer, accepted] : signings)
            EXPECT_EQ((this->*protocol.accepts)(*signer, account.password, nonce), accepted)
                << protocol.name << ", signed on the " << (signer == &first ? "first" : "second")
                << " connection";
    }
}

TEST_F(TelephonyServerTest, ErrorsOnDemandAndPushedDocuments)
{
    TelephonyServer server(account);
    Client client(server.Port());
    server.Scenario().FailNext("PasswordModifyRequest", "[Error 5202] Account is disabled.");
    for (const int expectedCode : {5202, 0}) {
        CZRIPasswordModifyRequest change;
        zri.PreparePasswordModifyRequest(change, account.user, account.password, "n3w");
        client.Send(change);
        CZRIPasswordModifyResponse answer;
        ASSERT_TRUE(client.Receive(answer));
        EXPECT_EQ(answer.GetErrorCode(), expectedCode);
    }
    ASSERT_TRUE(server.WaitForReceived("<newPassword>n3w</newPassword>"));
    EXPECT_EQ(server.Received().size(), 2u);

    ASSERT_TRUE(server.Push(server.Scenario().ZRIDocument("LogoutRequest", "", "<reason>Forced</reason>")));
    CZRIErrorResponse pushed; // any message reads the pushed document
    EXPECT_TRUE(client.Receive(pushed));
}

} // namespace
