// qx-sp-client against a server on a private session bus: the test peer's host process runs the
// real automation object over a recording controller, so what each command asks for and each
// event the client prints can be checked.

#include "testing/bus/BusFixture.h"
#include "testing/peer_process/PeerProcess.h"

#include "server_process/QX_Vst_Ent_SPModule.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "core/ApplicationDataModel.h"
#include "core/Folders.h"
#include "core/OptionsConfig.h"
#include "core/SecurityManager.h"
#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/tls/CertificateStore.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"
#include "testing/support/TestCertificate.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using qxsp_test::CPeerProcess;
using Lines = std::vector<std::string>;

// Each test drives the client as a separate process and talks to the host process by lines:
// commands go in on its standard input, and "provider ..." lines come back for what the server was
// asked to do. A test usually waits for a line from one process before it moves the other, since
// nothing else orders the two.
class SPClientTest : public qxsp_test::BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        // The installation, with one image for the users' profile folders.
        std::filesystem::create_directories(Installation() + "/conf/images");
        testing_support::WriteFileText(Installation() + "/conf/images/answer.png", "png");
        testing_support::SeedRegistry("[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings]\n"
                                      "\"baseDirectory\"=\"" + Installation() + "\"\n");
        // The server has to be registered before the host starts and before a client looks for it.
        // If this or the wait below fails, the test body is skipped but TearDown still runs, so
        // m_host may be null there.
        ASSERT_EQ(CQX_Vst_Ent_SPModule::Instance().RegisterServer(QX_QXSP_TEST_PEER, true), S_OK);
        m_host = std::make_unique<CPeerProcess>(std::vector<std::string>{QX_QXSP_TEST_PEER, "-Host"});
        ASSERT_TRUE(m_host->WaitForLine("ready"));
    }
    void TearDown() override
    {
        // The host goes before the base fixture takes down what it runs on.
        m_host.reset();
        BusFixture::TearDown();
    }

    std::string Installation() const { return StateRootPath() + "/opt/qx-vistrel"; }
    // The words become the client's command line after the program's path: Client({"trust", path})
    // runs QX_SP_CLIENT with the arguments trust and path. The list is taken by value, so the
    // insertion leaves the caller's list alone.
    static std::unique_ptr<CPeerProcess> Client(std::vector<std::string> commands)
    {
        commands.insert(commands.begin(), QX_SP_CLIENT);
        return std::make_unique<CPeerProcess>(commands);
    }
    // Returns once the host has echoed the command after "done ", so a call or notification is in
    // place before the test's next step. A missing echo is recorded as a failure without ending
    // the test.
    void Host(const std::string &command)
    {
        m_host->Send(command);
        EXPECT_TRUE(m_host->WaitForLine("done " + command)) << command;
    }

    std::unique_ptr<CPeerProcess> m_host;
};

TEST_F(SPClientTest, CommandsRunInOrderAndEventsArePrintedWithTheirArguments)
{
    // The call is set up before the client starts, so that "calls" at the end of its command line
    // has one to list.
    Host("call|call-1|2|0|6|5551234|Ann Example");
    // The commands form one script: "wait-state 2" holds back login and what follows until the
    // session reaches state 2.
    auto client = Client({"wait-state", "2", "login", "dial", "5551234", "answer", "call-1", "hold", "call-1",
                          "unhold", "call-1", "end", "call-1", "search", "Ann", "history", "calls", "logout"});
    // The cookie line shows that the client is connected. A notification sent earlier could be
    // missed, and the wait for state 2 would then not end.
    ASSERT_TRUE(client->WaitForLine("cookie 1"));
    Host("notify|SessionStateChanged|1");
    Host("notify|SessionStateChanged|2");
    EXPECT_EQ(client->Wait(), 0);
    EXPECT_EQ(client->Lines(),
              (Lines{"cookie 1", "event OnSessionStateChanged 1", "event OnSessionStateChanged 2",
                     "call call-1|2|Ann Example|5551234|0", "calls 1"}));
    // The first two requests precede Login though no command names them, and "wait-state" leaves
    // no line because the client handles it itself. The 1 after the search and history requests is
    // the cookie this client was given.
    EXPECT_EQ(m_host->LinesStartingWith("provider "),
              (Lines{"SetToolbarController|attached", "GetUserName", "Login", "DialNumber|5551234", "AnswerCall|call-1", "HoldCall|call-1", "UnholdCall|call-1",
                     "EndCall|call-1", "RequestSearch|Ann|1", "RequestCallHistory|1", "GetCurrentCalls", "Logout"}));
    // Logged in, it made the user's profile folder with its copy of the installation's images,
    // as every client does; the server writes the user's pages there.
    EXPECT_EQ(testing_support::ReadFileText(GetProfileConfFilePath("images/answer.png", "Zoë Example")), "png");
}

TEST_F(SPClientTest, APageIsPrintedOnlyByTheClientWhoseCookieItCarries)
{
    auto watcher = Client({"events", "60"});
    // Cookies are given out in order of connection, so the second client starts only after the
    // first has its own; otherwise 1 and 2 could be swapped.
    ASSERT_TRUE(watcher->WaitForLine("cookie 1"));
    auto requester = Client({"group", "events", "60"});
    ASSERT_TRUE(requester->WaitForLine("cookie 2"));
    ASSERT_TRUE(m_host->WaitForLine("provider RequestGroupDirectory|2"));
    const std::string page = StateRootPath() + "/GroupDirectory.html";
    // The line break between the two cells is deliberate: the client must print the row as the
    // single line "Ann Smith 5551".
    testing_support::WriteFileText(page, "<html><body><table>\n<tr><td>Ann Smith</td>\n<td>5551</td></tr>"
                                         "</table></body></html>\n");
    Host("notify|ShowHTML|" + page + "|2");

    const std::string event = "event OnShowHTML " + page + "|2";
    // Both clients must have shown the page before either is waited for, because Wait ends the
    // watch.
    ASSERT_TRUE(requester->WaitForLine("text Ann Smith 5551"));
    ASSERT_TRUE(watcher->WaitForLine(event));
    EXPECT_EQ(watcher->Wait(), 0) << "the watch ends with its input";
    EXPECT_EQ(requester->Wait(), 0);
    // Both clients get the event, but the page and text lines appear just for cookie 2, the one in
    // the notification's last argument.
    EXPECT_EQ(requester->Lines(), (Lines{"cookie 2", event, "page " + page, "text Ann Smith 5551"}));
    EXPECT_EQ(watcher->Lines(), (Lines{"cookie 1", event}));
}

TEST_F(SPClientTest, AGoneServerFailsTheNextCommandAndAnUnknownCommandRunsNothing)
{
    auto client = Client({"events", "60", "dial", "5551234"});
    ASSERT_TRUE(client->WaitForLine("cookie 1"));
    // The client is still in its watch here, so "dial" is the first command to meet the dead
    // server.
    m_host->Kill();
    EXPECT_EQ(client->Wait(), 1);
    // 0x800706BA is the HRESULT form of RPC_S_SERVER_UNAVAILABLE.
    EXPECT_EQ(client->LinesStartingWith("failed "), Lines{"dial 0x800706BA"});

    // In turn: a missing argument, an unknown word, a state that is not a number and a negative
    // time. Each gives exit code 2, apart from the 1 of a command that failed while running, and
    // prints nothing, not even a cookie.
    for (const auto &commands : std::vector<Lines>{{"dial"}, {"bogus"}, {"wait-state", "x"}, {"events", "-1"}}) {
        auto wrong = Client(commands);
        EXPECT_EQ(wrong->Wait(), 2) << commands.front();
        EXPECT_EQ(wrong->Lines(), Lines{}) << commands.front();
    }
}

TEST_F(SPClientTest, SetupStoresTheSettingsWithThePasswordOnlyEncrypted)
{
    auto client = Client({"setup", "localhost", "2209", "zoe@example.com"});
    // The password goes in on standard input, so it does not show in the process's argument list.
    client->Send("Pa55-phrase");
    EXPECT_EQ(client->Wait(), 0);
    EXPECT_EQ(client->Lines(), Lines{});

    // The settings are read back through the application's own model, which shows that they were
    // stored where the other programs look for them.
    CApplicationDataModel model;
    model.Initialize("QX Vistrel", "QX_Vistrel_Enterprise_SP");
    COptionsConfig options;
    model.LoadUserSettings(options);
    EXPECT_EQ(options.GetConnectionConfig().GetHostAddress(), "localhost");
    EXPECT_EQ(options.GetConnectionConfig().GetSecureHostPort(), "2209");
    EXPECT_TRUE(options.GetConnectionConfig().GetUseSecureConn());
    EXPECT_EQ(options.GetAccountsConfig().GetUsername(), "zoe@example.com");
    EXPECT_EQ(CSecurityManager::Decrypt(options.GetAccountsConfig().GetStoredPassword()), "Pa55-phrase");
    // Searching each file under the state root, and not just the settings, also catches a copy
    // left in a log or temporary file.
    for (const auto &entry : std::filesystem::recursive_directory_iterator(StateRootPath())) {
        if (!entry.is_regular_file())
            continue;
        EXPECT_EQ(testing_support::ReadFileText(entry.path()).find("Pa55-phrase"), std::string::npos)
            << entry.path();
    }
}

} // namespace

TEST_F(SPClientTest, TrustAddsTheFilesCertificatesToTheUsersRootStore)
{
    const std::string path = StateRootPath() + "/authority.pem";
    platform::tls::X509Ptr authority = testing_support::MakeSelfSignedCertificate("Run Authority");
    testing_support::WriteFileText(path, platform::tls::CertificateToPem(authority.get()));
    auto client = Client({"trust", path});
    EXPECT_EQ(client->Wait(), 0);
    EXPECT_EQ(client->Lines(), Lines{});
    // The store may hold other roots, so the test looks at the last one, where the new certificate
    // is expected. Comparing the DER bytes shows that it is the same certificate, not just one of
    // the same name.
    const auto trusted = platform::tls::CCertificateStore::Open("ROOT")->Certificates();
    ASSERT_FALSE(trusted.empty());
    EXPECT_EQ(testing_support::CertificateToDer(trusted.back().get()),
              testing_support::CertificateToDer(authority.get()));

    // A path that does not exist and a path that is a directory must fail alike.
    for (const std::string &unreadable : {StateRootPath() + "/missing.pem", StateRootPath()}) {
        auto failing = Client({"trust", unreadable});
        EXPECT_EQ(failing->Wait(), 1) << unreadable;
        EXPECT_EQ(failing->Lines(), Lines{"failed trust"}) << unreadable;
    }
}
