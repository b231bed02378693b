// The simulator over TLS against clients that reset their connection while it is sending to
// them, as a client that crashes or loses its network does. Run on its own, the simulator
// keeps the default action of SIGPIPE (ending the program); the test does the same.

#include "tests/testing/telephony_server/TlsClient.h"

#include "testing/telephony_server/TelephonyServer.h"
#include "testing/tls/TestCertificates.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <string>

using testing_telephony::TelephonyServer;

namespace {

// A request the simulator answers (an unknown user's registration).
const std::string kRequest =
    "<QuorvelDocument protocol=\"KTP\"><command commandType=\"registerAuthentication\">"
    "<user><id>nobody</id></user></command></QuorvelDocument>";

} // namespace

// Each client sends a burst of requests and resets at once: the simulator is still writing the
// answers when the reset arrives.
TEST(TelephonyServerTlsTest, ClientsResettingMidAnswerNeverEndTheSimulator)
{
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    testing_tls::TestCertificates certs;
    TelephonyServer server({}, certs.Issue("localhost"));
    std::string burst;
    for (int i = 0; i < 20; ++i)
        burst += kRequest;
    for (int round = 0; round < 50; ++round) {
        telephony_test::TlsClient client(server.SecurePort());
        ASSERT_TRUE(client.IsOpen()) << round;
        ASSERT_TRUE(client.Send(burst));
        client.Reset();
    }
    telephony_test::TlsClient last(server.SecurePort());
    ASSERT_TRUE(last.IsOpen());
    ASSERT_TRUE(last.Send(kRequest));
    EXPECT_TRUE(last.ReadUntil("UnknownID")) << "still serving";
    std::signal(SIGPIPE, previous);
}
