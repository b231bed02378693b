// A complete KTP registration and ZRI login through the socket manager, over TLS, against the
// telephony server simulator, which checks both password digests. The server presents a
// "localhost" certificate of a test CA that the user's "ROOT" store trusts. The requests are
// filled by the real KTP and ZRI managers; a small response handler collects the answers.

#include "connection/KTPManager.h"
#include "connection/KTPRegisterAuthentication.h"
#include "connection/KTPRegisterRequest.h"
#include "connection/KTPRegisterResponse.h"
#include "connection/KTPResponseAuthentication.h"
#include "connection/ResponseHandler.h"
#include "connection/SocketManager.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/OptionsConfig.h"
#include "dataprotocol/ZRIAuthenticationRequest.h"
#include "dataprotocol/ZRIAuthenticationResponse.h"
#include "dataprotocol/ZRILoginRequest.h"
#include "dataprotocol/ZRILoginResponse14sp4.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIProtocolValues.h"
#include "dataprotocol/ZRIUserGetLoginInfoRequest.h"
#include "dataprotocol/ZRIUserGetLoginInfoResponse.h"
#include "testing/login/SimulatorLogin.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/TelephonyServer.h"
#include "testing/tls/TestCertificates.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

using testing_telephony::SAccount;
using testing_telephony::TelephonyServer;

namespace {

using testing_login::CAnswerCollector;
using testing_login::SAnswer;

class TlsLoginTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SetLogOptions(LOG_DEBUG, 1 << 24);
        OpenLogFile("Login_Log.txt");
        ASSERT_TRUE(platform::tls::CCertificateStore::Open("ROOT")->Add(m_certs.Authority()));
        m_account.passwordExpiresDays = "5";
        m_server = std::make_unique<TelephonyServer>(m_account, m_certs.Issue("localhost"));
        m_options.GetConnectionConfig().SetUseSecureConn(true);
        m_options.GetAccountsConfig().SetUsername(m_account.user);
        m_manager.SetOptionsConfig(&m_options);
        m_manager.RegisterResponseHandler(0, &m_answers);

        const unsigned short port = m_server->SecurePort();
        int certificateError = -1;
        ASSERT_TRUE(m_manager.Open(testing_loopback::LoopbackAddress(port).Get(), "localhost",
                                   std::to_string(port), certificateError));
        EXPECT_EQ(certificateError, 0);
    }
    void TearDown() override
    {
        m_manager.Close();
        CloseLogFile();
    }

    testing_login::SLoginParts Parts() { return {m_manager, m_ktp, m_zri, m_answers}; }

    SAnswer Register(const std::string &password)
    {
        const SAnswer answer = testing_login::Register(Parts(), m_account.user, password);
        EXPECT_EQ(answer.name, "registerResponse");
        return answer;
    }

    void Login(const std::string &password)
    {
        ASSERT_TRUE(testing_login::Login(Parts(), m_account.user, password));
    }

    SAnswer AskForLoginInfo()
    {
        ZRIUserGetLoginInfoRequest info;
        EXPECT_TRUE(m_zri.PrepareUserGetLoginInfoRequest(info, m_account.user));
        EXPECT_TRUE(m_manager.Send(&info));
        return m_answers.Next();
    }

    std::string Log() const { return testing_support::ReadFileText(GetLogFilePath("Login_Log.txt")); }

    testing_tls::TestCertificates m_certs;
    SAccount m_account;
    std::unique_ptr<TelephonyServer> m_server;
    COptionsConfig m_options;
    CAnswerCollector m_answers;
    CSocketManager m_manager;
    CKTPManager m_ktp;
    CZRIManager m_zri;
};

} // namespace

TEST_F(TlsLoginTest, RegistersAndLogsInWithBothDigestsChecked)
{
    EXPECT_TRUE(Register(m_account.password).registered);
    EXPECT_TRUE(m_server->Scenario().IsRegistered());

    Login(m_account.password);
    const SAnswer login = m_answers.Next();
    EXPECT_EQ(login.name, "LoginResponse14sp4");
    EXPECT_EQ(login.locale, "en_US");
    EXPECT_EQ(GetGroupId(), "Group1");
    EXPECT_TRUE(m_server->Scenario().IsLoggedIn());

    const SAnswer info = AskForLoginInfo();
    EXPECT_EQ(info.name, "UserGetLoginInfoResponse");
    EXPECT_EQ(info.passwordExpiresDays, 5);

    // Only the digests travelled: the password itself never reached the server.
    for (const std::string &document : m_server->Received())
        EXPECT_EQ(document.find(m_account.password), std::string::npos) << document;
}

struct WrongPasswordCase {
    const char *name;
    bool wrongForRegistration; // else for the ZRI login
};

void PrintTo(const WrongPasswordCase &c, std::ostream *os) { *os << c.name; }

class TlsWrongPasswordTest : public TlsLoginTest, public testing::WithParamInterface<WrongPasswordCase> {};

TEST_P(TlsWrongPasswordTest, FailsOnItsProtocol)
{
    const bool ktpWrong = GetParam().wrongForRegistration;
    const SAnswer registration = Register(ktpWrong ? "wrong" : m_account.password);
    EXPECT_EQ(registration.registered, !ktpWrong);
    EXPECT_EQ(m_server->Scenario().IsRegistered(), !ktpWrong);
    if (ktpWrong)
        return;

    Login("wrong");
    // The server's error answer to the login names no request the client maps, so the client
    // drops it; the next answer to arrive is that of the request sent after the login.
    EXPECT_EQ(AskForLoginInfo().name, "UserGetLoginInfoResponse");
    EXPECT_FALSE(m_server->Scenario().IsLoggedIn());
    EXPECT_NE(Log().find("c:ErrorResponse received with echo: LoginRequest14sp4"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Protocols, TlsWrongPasswordTest,
                         testing::Values(WrongPasswordCase{"Registration", true},
                                         WrongPasswordCase{"Login", false}),
                         [](const auto &info) { return std::string(info.param.name); });
