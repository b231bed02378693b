/*
 * Runs the server program for a test and controls it from the test process, which is both one of
 * its clients and the parent that reaps it. SetUp makes the installation, LogIn connects m_client
 * and waits for its first events, and TearDown lets the clients go before it waits for each
 * adopted program to exit. Waits go through Pumping wherever an event may have to reach this
 * process, because the server waits for each client's sink. ServerPid finds the adopted program
 * through /proc.
 */
#include "testing/server_program/ServerProcessFixture.h"

#include "testing/support/Deadline.h"

#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "core/Logger.h"

#include "platform/com/CoApi.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/ui/MessageLoop.h"
#include "testing/support/MessagePump.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace server_process_e2e {

using namespace std::chrono_literals;

// Long enough for a start of the program under the sanitizers on a loaded machine.
constexpr DWORD kEventWaitMs = 60000;

namespace {

// The end of every log the test's programs wrote in the state root (the server's, the clients'),
// printed when the test failed: a failure seen once on a loaded machine can then be read without
// running it again.
void PrintProgramLogs(const std::string &stateRoot)
{
    constexpr std::size_t kLastLines = 200;
    std::error_code error;
    // With the error code, a missing root or a failing step ends the walk instead of throwing
    // during the teardown.
    for (std::filesystem::recursive_directory_iterator entry(stateRoot, error), end; !error && entry != end;
         entry.increment(error)) {
        if (!entry->is_regular_file() || !entry->path().filename().string().ends_with("_Log.txt"))
            continue;
        std::ifstream file(entry->path());
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(std::move(line));
        // Of 250 lines the first 50 are skipped; a log of up to 200 lines is printed whole.
        const std::size_t first = lines.size() > kLastLines ? lines.size() - kLastLines : 0;
        std::fprintf(stderr, "--- the last %zu lines of %s\n", lines.size() - first, entry->path().c_str());
        for (std::size_t i = first; i < lines.size(); ++i)
            std::fprintf(stderr, "%s\n", lines[i].c_str());
    }
}

} // namespace

HRESULT CTestClient::Connect()
{
    // Each step leaves what it obtained in a member, so Release can clean up after a failure at a
    // later step.
    HRESULT hr = CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                  reinterpret_cast<void **>(&m_object));
    if (FAILED(hr))
        return hr;
    if (FAILED(hr = m_object->GetHTMLDisplayCookie(&m_cookie)))
        return hr;
    m_sink = new qxsp_test::CEventSink;
    return AtlAdvise(m_object, m_sink, DIID__IQXSPEvents, &m_adviseCookie);
}

void CTestClient::Release()
{
    // Unadvising needs the object, so it comes before the object's release. The members are
    // cleared because the destructor calls this again after TearDown.
    if (m_object && m_adviseCookie)
        AtlUnadvise(m_object, DIID__IQXSPEvents, m_adviseCookie);
    m_adviseCookie = 0;
    if (m_object)
        m_object->Release();
    m_object = nullptr;
    if (m_sink)
        m_sink->Release();
    m_sink = nullptr;
}

Lines CTestClient::Events() const { return m_sink ? m_sink->Events() : Lines{}; }

bool CTestClient::WaitFor(const std::function<bool(const Lines &)> &condition) const
{
    return Pumping([&] { return condition(Events()); });
}

bool InOrder(const Lines &lines, const Lines &expected)
{
    // One pass is enough: {A, B} is found in {A, X, B} but not in {B, A}. A line expected twice
    // must occur twice, and an empty expectation holds.
    auto next = expected.begin();
    for (const std::string &line : lines)
        if (next != expected.end() && line == *next)
            ++next;
    return next == expected.end();
}

Lines Starting(const Lines &lines, const std::string &prefix)
{
    Lines found;
    for (const std::string &line : lines)
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

void ServerProcessTest::SetUp()
{
    BusFixture::SetUp();
    // The program that COM starts is orphaned by its starter: adopt it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

    m_installation = std::make_unique<CServerInstallation>(QX_SP_PROGRAM, QX_SP_CLIENT, QX_SOURCE_DIR,
                                                           StateRootPath(), Account());
    // This must stop the set-up before Telephony() is called, since a failed installation may have
    // no simulator to refer to.
    ASSERT_EQ(m_installation->Failure(), "");
    m_telephony = &m_installation->Telephony();
}

void ServerProcessTest::TearDown()
{
    if (HasFailure())
        PrintProgramLogs(StateRootPath());
    // The clients have to go first: the programs end only then, and the wait below would otherwise
    // run into its limit and kill them.
    m_client.Release();
    m_clients.clear();
    // Every program this test started ends once its clients have gone.
    for (pid_t pid; (pid = ServerPid()) != 0;)
        EXPECT_EQ(WaitForExit(pid), 0);
    // The other session's bus and the simulator stay up until the programs that use them have
    // ended.
    m_otherSession.reset();
    m_telephony = nullptr;
    m_installation.reset();
    BusFixture::TearDown();
}

void ServerProcessTest::LogIn()
{
    // A test that connected by itself already has a cookie and is not connected a second time.
    if (m_client.Cookie() == 0) {
        ASSERT_EQ(m_client.Connect(), S_OK);
    }
    ASSERT_EQ(m_client->Login(), S_OK);
    ASSERT_TRUE(m_client.WaitFor(
        [](const Lines &events) { return !Starting(events, "OnTarvexConfigChanged").empty(); }));
}

void ServerProcessTest::WriteUserSettings(const std::string &password)
{
    ASSERT_TRUE(m_installation->WriteUserSettings(password));
}

bool Pumping(const std::function<bool()> &condition)
{
    return testing_support::PumpMessagesUntil(condition, kEventWaitMs);
}

bool ServerProcessTest::WaitForLine(CPeerProcess &client, const std::string &line, bool prefix)
{
    return Pumping([&] {
        for (const std::string &printed : client.Lines())
            if (prefix ? printed.rfind(line, 0) == 0 : printed == line)
                return true;
        return false;
    });
}

// Waits for the child `pid` to end while serving this thread's messages (a client that stopped
// serving them would hold the server in an event to it): its exit code, or -1 when it was killed
// or did not end in time (it is then killed).
static int Reap(pid_t pid)
{
    int status = 0;
    bool reaped = false; // waitpid reports an end only once
    if (!Pumping([&] { return reaped = reaped || waitpid(pid, &status, WNOHANG) == pid; })) {
        // The blocking waitpid collects the killed child. Left as a zombie, it would be found by
        // ServerPid again and keep TearDown's loop running.
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int ServerProcessTest::RunPumping(std::vector<std::string> argv)
{
    CPeerProcess process(argv);
    process.CloseInput();
    return Reap(process.Pid());
}

CPeerProcess &ServerProcessTest::StartClient(std::vector<std::string> commands)
{
    commands.insert(commands.begin(), QX_SP_CLIENT);
    // The vector holds pointers, so this reference stays valid when more clients are added, until
    // TearDown clears them.
    return *m_clients.emplace_back(std::make_unique<CPeerProcess>(commands));
}

CPeerProcess *ServerProcessTest::StartClientInOtherSession(std::vector<std::string> commands)
{
    if (!m_otherSession)
        m_otherSession = std::make_unique<testing_bus::COtherSessionBus>();
    // A bus that failed to start is kept, so later calls return null too instead of trying again.
    if (m_otherSession->Address().empty())
        return nullptr;
    commands.insert(commands.begin(), QX_SP_CLIENT);
    return m_clients.emplace_back(std::make_unique<CPeerProcess>(m_otherSession->InSession(commands))).get();
}

int ServerProcessTest::RunToEnd(std::vector<std::string> argv, const std::string &input)
{
    // Wait does not serve this thread's messages. When the program causes events for this
    // process's own sink, RunPumping is the one to use.
    CPeerProcess process(argv);
    if (!input.empty())
        process.Send(input);
    return process.Wait();
}

pid_t ServerProcessTest::ServerPid() const
{
    // The links in /proc name the resolved path, so the program's path is resolved as well before
    // the comparison.
    const std::filesystem::path program = std::filesystem::canonical(QX_SP_PROGRAM);
    pid_t newest = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The name in parentheses may itself hold blanks or parentheses, so the fields are read
        // after the last one: "12 (a) b) S 7" gives state S and parent 7.
        const std::size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream fields(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent != getpid())
            continue;
        // A zombie has no program file any more (only its short name), but is still ours to reap.
        std::error_code error;
        // The kernel keeps 15 characters of the short name, so "QX_Vistrel_Enterprise_SP" is
        // compared as "QX_Vistrel_Ente". A process that vanished meanwhile gives an empty link and
        // does not match.
        const bool ours = state == "Z" ? line.substr(open + 1, close - open - 1) ==
                                             program.filename().string().substr(0, 15)
                                       : std::filesystem::read_symlink(entry.path() / "exe", error) == program;
        if (ours)
            newest = std::max(newest, static_cast<pid_t>(std::stoi(name)));
    }
    return newest;
}

std::string ServerProcessTest::RequestersPageName(const std::string &kind, LONG cookie) const
{
    // For process 4711 and cookie 3 this is "SearchResults-4711-3.html". The program must still be
    // running, or the id in the name is 0.
    return kind + "-" + std::to_string(ServerPid()) + "-" + std::to_string(cookie) + ".html";
}

int ServerProcessTest::WaitForExit(pid_t pid)
{
    return Reap(pid);
}

std::vector<std::string> ServerProcessTest::FilesHolding(const std::string &secret) const
{
    std::vector<std::string> files;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(StateRootPath())) {
        // The exact bytes are searched for, so a secret stored in an encoded form is not found.
        if (entry.is_regular_file() && testing_support::ReadFileText(entry.path()).find(secret) != std::string::npos)
            files.push_back(entry.path().string());
    }
    return files;
}

std::string ServerProcessTest::ServerLog() const
{
    for (const auto &entry : std::filesystem::recursive_directory_iterator(StateRootPath()))
        if (entry.is_regular_file() && entry.path().filename() == kServerLogFileName)
            return testing_support::ReadFileText(entry.path());
    return "";
}

} // namespace server_process_e2e
