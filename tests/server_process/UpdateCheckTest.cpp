// The silent update check's fetch against a loopback web server, directly and through real
// proxies: the request it sends, how it reads an answer that comes in pieces or is too long, the
// version comparison and the start of the local updater (once, whatever the answer announces),
// and its failures as logged.

#include "server_process/ProxyFileCompare.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/proxies/ProxyServer.h"
#include "testing/support/MessagePump.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

using testing_loopback::LoopbackScript;
using testing_loopback::LoopbackServer;
using testing_proxies::ProxyServer;
using namespace std::chrono_literals;

// SetUp opens the log under this name and Log() looks it up by the same one, so both must keep
// using the constant.
constexpr const char *kLogFile = "UpdateCheck_Log.txt";
// There is no Content-Length, so under HTTP/1.0 the closing of the connection ends the body. The
// text stops after the blank line, and the tests append the body straight to it.
constexpr const char *kVersionFile = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";

// The check as the main window runs it, telling the test when it has ended.
class CTestCheck : public CProxyFileCompare {
public:
    // Set by both handlers and not reset, so a second Fetch on the same object would return before
    // its answer came; each test fetches at most once.
    bool ended = false;

protected:
    // The base handler runs first, so whatever it does before returning is done by the time the
    // pump in Fetch sees the flag.
    void OnFileRead() override
    {
        CProxyFileCompare::OnFileRead();
        ended = true;
    }
    // A failure counts as an end too. Fetch therefore returns true for a refused connection, and a
    // test has to tell the outcome from the log.
    void OnErrorEvent(const std::string &text) override
    {
        CProxyFileCompare::OnErrorEvent(text);
        ended = true;
    }
};

class UpdateCheckTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the marker and updater paths below are built from
        // StateRootPath().
        StateRootTest::SetUp();
        SetLogOptions(LOG_DEBUG, 16 * 1024 * 1024);
        OpenLogFile(kLogFile);
        m_marker = StateRootPath() + "/updater-ran";
        m_updater = StateRootPath() + "/updater.sh";
        testing_support::WriteFileText(m_updater, "#!/bin/sh\ntouch '" + m_marker + "'\n");
        // The file is started as a program, so it needs its execute bit.
        chmod(m_updater.c_str(), 0755);
        // The version that the fetch tests compare with: 20.0.29 is equal to it, 20.0.30 and 20.1
        // are newer.
        m_check.SetCurrentVersion("20.0.29");
        m_check.SetUpdaterPath(m_updater);
    }
    void TearDown() override
    {
        CloseLogFile();
        StateRootTest::TearDown();
    }

    std::string Log() const { return testing_support::ReadFileText(GetLogFilePath(kLogFile)); }
    bool LogHas(const std::string &text) const { return Log().find(text) != std::string::npos; }
    // Fetches `url` to its end; false when it never ends.
    bool Fetch(const std::string &url)
    {
        // A refused address is reported at once and no handler is waited for; pumping here would
        // only run into the time limit.
        if (!m_check.OpenFile(url))
            return false;
        return testing_support::PumpMessagesUntil([&] { return m_check.ended; });
    }
    // The updater ran (it is detached: its marker may come a little later).
    bool UpdaterRan() const
    {
        // The script runs in a process of its own and reports nothing back, so the marker file is
        // polled while messages are pumped.
        return testing_support::PumpMessagesUntil([&] { return std::filesystem::exists(m_marker); }, 10000);
    }
    // A single look without waiting, for tests that expect no start; UpdaterRan() would use up its
    // whole time limit there.
    bool MarkerExists() const { return std::filesystem::exists(m_marker); }
    std::string Url(const LoopbackServer &server) const
    {
        return "127.0.0.1:" + std::to_string(server.Port()) + "/qx/version.txt";
    }

    CTestCheck m_check;
    std::string m_updater;
    std::string m_marker;
};

TEST_F(UpdateCheckTest, AnAddressWithoutSchemeGetsExactlyTheRequestAndAnEqualVersionIsUpToDate)
{
    LoopbackServer server;
    // The answer is held back until the blank line that ends the request has arrived, so the
    // server has the full request head before it closes.
    server.Run(LoopbackScript().WaitForReceived("\r\n\r\n").Send(std::string(kVersionFile) + "version=20.0.29\r\n").Close());
    ASSERT_TRUE(Fetch(Url(server))) << Log();
    // The whole received text is compared, not its beginning, so an added header, a port in the
    // Host line or a stray byte at the end fails the test.
    EXPECT_EQ(server.WaitForConnection()->Received(),
              "GET /qx/version.txt HTTP/1.0\r\nHost: 127.0.0.1\r\n"
              "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 6.0)20.0\r\n\r\n")
        << "no byte after the request";
    EXPECT_TRUE(LogHas("Append http:// in URL: http://" + Url(server))) << Log();
    EXPECT_TRUE(LogHas("Application is up to date.")) << Log();
    EXPECT_FALSE(MarkerExists());
}

TEST_F(UpdateCheckTest, ANewerVersionSplitOverSeveralChunksStartsTheUpdater)
{
    LoopbackServer server;
    // The cuts fall inside the word and inside the number, and the pauses make separate reads
    // likely. Joined, the pieces read "Version = 20.1"; scanned one by one, none of them holds a
    // whole version line. The capital V and the blanks around "=" must be accepted as well.
    server.Run(LoopbackScript()
                   .WaitForReceived("\r\n\r\n")
                   .Send(std::string(kVersionFile) + "Vers")
                   .Wait(50ms)
                   .Send("ion = 20.")
                   .Wait(50ms)
                   .Send("1\r\n")
                   .Close());
    ASSERT_TRUE(Fetch("HTTP://" + Url(server))) << Log();
    EXPECT_TRUE(UpdaterRan()) << Log();
    EXPECT_FALSE(LogHas("Append http://")) << "the scheme is matched in any case";
}

TEST_F(UpdateCheckTest, ManyNewerVersionLinesStartTheUpdaterOnceForTheNewest)
{
    // The updater runs detached: this process adopts it, so it can wait for every run to end.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::string runs = StateRootPath() + "/updater-runs";
    // Replaces the script from SetUp. It appends a line per run, so two starts would show, while a
    // marker file looks the same after one start or many.
    testing_support::WriteFileText(m_updater, "#!/bin/sh\necho ran >> '" + runs + "'\n");
    chmod(m_updater.c_str(), 0755);
    std::string answer = kVersionFile;
    for (int line = 0; line < 200; ++line) {
        // Gives 20.0.30 up to 20.0.79, four times over, so each of these lines alone would justify
        // a start.
        answer += "version=20.0." + std::to_string(30 + line % 50) + "\r\n";
        // The highest version stands in the middle, followed by one that is no number and by a
        // lower one. Neither the first nor the last line may decide.
        if (line == 100)
            answer += "version = 20.1.5\r\nversion=twenty\r\nversion=20.1.4\r\n";
    }
    LoopbackServer server;
    server.Run(LoopbackScript().WaitForReceived("\r\n\r\n").Send(answer).Close());
    ASSERT_TRUE(Fetch(Url(server))) << Log();
    // Every start was made during the fetch; each run ends by itself.
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    // The loop above ends when waitpid finds no child left, so the count is final here.
    EXPECT_EQ(testing_support::ReadFileText(runs), "ran\n");
    // The line break is part of the search, so a longer number such as 20.1.50 would not match.
    EXPECT_TRUE(LogHas("Published version: 20.1.5\n")) << Log();
}

TEST_F(UpdateCheckTest, VersionsCompareNumberByNumberFromTheLeft)
{
    const struct {
        const char *published, *current;
        // No value means that a version could not be read as numbers, which differs from false, a
        // readable version that is not newer.
        std::optional<bool> newer;
    } cases[] = {
        {"20.1", "20.0.29", true},        {"20.0.29", "20.0.29", false}, {"20.0.29.1", "20.0.29", true},
        {"20.0.29.0", "20.0.29", false},  {"19.9.99", "20.0.29", false}, {"20.0.100", "20.0.29", true},
        {"21", "20.0.29", true},          {"20.0.2a", "20.0.29", std::nullopt},
        {"20..1", "20.0.29", std::nullopt}, {"", "20.0.29", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CProxyFileCompare::IsNewerVersion(c.published, c.current), c.newer) << c.published;
}

TEST_F(UpdateCheckTest, AnAnswerBeyondItsLimitIsCutScannedAndLogged)
{
    // The version line lies past the limit: it is never read.
    const std::string answer = std::string(kVersionFile) + std::string(1024 * 1024, 'x') + "\r\nversion=99\r\n";
    LoopbackServer server;
    server.Run(LoopbackScript().WaitForReceived("\r\n\r\n").Send(answer).Close());
    // The cut must still count as an end, although the server offers over 1048576 bytes.
    ASSERT_TRUE(Fetch(Url(server))) << "the process stays responsive";
    EXPECT_TRUE(LogHas("only its first 65536 bytes are read")) << Log().substr(0, 2000);
    EXPECT_FALSE(LogHas("Published version"));
    EXPECT_FALSE(MarkerExists());
}

TEST_F(UpdateCheckTest, FailuresAreLoggedAndStartNothing)
{
    {
        testing_loopback::RefusingPort refusing;
        ASSERT_TRUE(Fetch("http://127.0.0.1:" + std::to_string(refusing.Port()) + "/v.txt"));
        // The search stops before the code itself, so the test does not depend on the error
        // number.
        EXPECT_TRUE(LogHas("ERROR occurred with silent update: On connect (code ")) << Log();
    }
    // The host is empty, so OpenFile itself returns false and no handler has to be awaited.
    EXPECT_FALSE(m_check.OpenFile("http://:80/v.txt"));
    EXPECT_TRUE(LogHas("Could not Parse URL string correctly: http://:80/v.txt")) << Log();

    // If a shell read this path, it would run the touch command and create the marker; taken
    // literally, it is just a file that does not exist.
    const std::string shell = "$(touch " + m_marker + ")";
    for (const std::string &updater : {StateRootPath() + "/missing-updater", shell}) {
        // 21 is newer than 20.0.29, so both paths get as far as the start and fail there.
        CProxyFileCompare::CompareTextVersions("21", "20.0.29", updater);
        EXPECT_TRUE(LogHas("Error starting ipdate application: " + updater)) << Log();
    }
    EXPECT_FALSE(MarkerExists()) << "no shell read the path";
}

struct SProxyCase {
    // Becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char *name;
    int type;
    bool authenticates;
    const char *target; // SOCKS4A sends the host name
    // A function rather than a ready proxy, so that the process starts inside the test, once the
    // web server's port is known. Only the tinyproxy case uses that port.
    std::function<std::unique_ptr<ProxyServer>(unsigned short)> start;
};

class UpdateCheckProxyTest : public UpdateCheckTest, public ::testing::WithParamInterface<SProxyCase> {};

TEST_P(UpdateCheckProxyTest, TheFileIsFetchedThroughTheProxy)
{
    LoopbackServer server;
    server.Run(LoopbackScript().WaitForReceived("\r\n\r\n").Send(std::string(kVersionFile) + "version=20.0.30\r\n").Close());
    // The web server has to be running first, since its port is handed to the proxy's start.
    const auto proxy = GetParam().start(server.Port());
    if (GetParam().authenticates)
        m_check.SetProxy(GetParam().type, "127.0.0.1", proxy->Port(), "qx", "proxypw12");
    else
        m_check.SetProxy(GetParam().type, "127.0.0.1", proxy->Port());
    ASSERT_TRUE(Fetch(std::string(GetParam().target) + ":" + std::to_string(server.Port()) + "/v.txt"))
        << proxy->Output();
    EXPECT_TRUE(UpdaterRan()) << Log() << proxy->Output();
    // Bytes of a SOCKS greeting or a CONNECT line passed on by mistake would stand before the GET.
    EXPECT_TRUE(server.WaitForConnection()->Received().starts_with("GET /v.txt HTTP/1.0\r\n"))
        << "nothing of the handshake reached the web server";
}

TEST_F(UpdateCheckTest, AFailingProxyIsLogged)
{
    const auto proxy = ProxyServer::StartMicrosocks("qx", "proxypw12");
    m_check.SetProxy(CAsyncProxySocket::kSocks5, "127.0.0.1", proxy->Port(), "qx", "wrong-password");
    // Nothing has to listen on port 9: SOCKS5 checks the password before the client may ask for a
    // connection.
    ASSERT_TRUE(Fetch("http://127.0.0.1:9/v.txt"));
    EXPECT_TRUE(LogHas("ERROR occurred with silent update: Proxy operation failed")) << Log();
    EXPECT_FALSE(MarkerExists());
}

INSTANTIATE_TEST_SUITE_P(
    Proxies, UpdateCheckProxyTest,
    ::testing::Values(
        SProxyCase{"dante_socks4", CAsyncProxySocket::kSocks4, false, "127.0.0.1",
                   [](unsigned short) { return ProxyServer::StartDante(); }},
        SProxyCase{"dante_socks4a", CAsyncProxySocket::kSocks4a, false, "localhost",
                   [](unsigned short) { return ProxyServer::StartDante(); }},
        SProxyCase{"microsocks_socks5_authenticated", CAsyncProxySocket::kSocks5, true, "127.0.0.1",
                   [](unsigned short) { return ProxyServer::StartMicrosocks("qx", "proxypw12"); }},
        SProxyCase{"tinyproxy_http_basic", CAsyncProxySocket::kHttp11, true, "127.0.0.1",
                   [](unsigned short port) { return ProxyServer::StartTinyproxy("qx", "proxypw12", port); }}),
    [](const ::testing::TestParamInfo<SProxyCase> &info) { return std::string(info.param.name); });

} // namespace
