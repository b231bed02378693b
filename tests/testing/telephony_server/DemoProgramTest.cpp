// The simulator's demonstration program: a client that trusts only the CA the program wrote
// reaches it over TLS as "localhost", the account comes from the arguments, and a line on its
// standard input rings the line of the connected client.

#include "tests/testing/telephony_server/TlsClient.h"

#include "testing/peer_process/PeerProcess.h"

#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

namespace {

class DemoProgramTest : public testing_support::StateRootTest {
protected:
    // Starts the program and reads the secure port it announces.
    unsigned short Start(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), QX_TELEPHONY_SERVER);
        m_program = std::make_unique<qxsp_test::CPeerProcess>(arguments);
        if (!m_program->WaitForLine("listening on ", true))
            return 0;
        const std::string line = m_program->LinesStartingWith("listening on ").front();
        return static_cast<unsigned short>(std::stoi(line.substr(line.rfind(' ') + 1)));
    }
    static std::string Registration(const std::string &user)
    {
        return "<QuorvelDocument protocol=\"KTP\"><command commandType=\"registerAuthentication\"><user><id>" +
               user + "</id></user></command></QuorvelDocument>";
    }

    std::unique_ptr<qxsp_test::CPeerProcess> m_program;
};

TEST_F(DemoProgramTest, ServesTheAccountOverTlsWithItsOwnCAAndRingsOnDemand)
{
    const std::string caFile = StateRootPath() + "/simulator-ca.pem";
    const unsigned short port =
        Start({"--user", "zoe@example.com", "--password", "pw", "--ca-file", caFile, "--contact", "Zoë Ex=5559"});
    ASSERT_NE(port, 0);
    telephony_test::TlsClient client(port, caFile);
    ASSERT_TRUE(client.IsOpen()) << "the chain leads to the written CA";
    ASSERT_TRUE(client.Send(Registration("zoe@example.com")));
    EXPECT_TRUE(client.ReadUntil("<nonce>"));
    ASSERT_TRUE(client.Send(Registration("alice@example.com")));
    EXPECT_TRUE(client.ReadUntil("UnknownID")) << "the default account is replaced";

    m_program->Send("incoming 5551234 Ann Example");
    EXPECT_TRUE(m_program->WaitForLine("ringing 5551234"));
    EXPECT_TRUE(client.ReadUntil("<personality>0</personality><remoteParty><remoteNumber>5551234"));
    m_program->Send("terminating 5553456 Carol Caller");
    EXPECT_TRUE(m_program->WaitForLine("ringing 5553456"));
    EXPECT_TRUE(client.ReadUntil("<personality>2</personality><remoteParty><remoteNumber>5553456"));
}

TEST_F(DemoProgramTest, AnotherCAIsNotTrusted)
{
    const std::string caFile = StateRootPath() + "/simulator-ca.pem";
    const unsigned short port = Start({"--ca-file", caFile});
    ASSERT_NE(port, 0);
    testing_support::WriteFileText(caFile, ""); // no trust at all
    telephony_test::TlsClient client(port, caFile);
    EXPECT_FALSE(client.IsOpen());
}

} // namespace
