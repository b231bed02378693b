#include "testing/desktop_session/DesktopSession.h"

#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/files/KnownFolders.h"
#include "platform/ui/MessageLoop.h"
#include "testing/support/StateRootFixture.h"

#include <filesystem>
#include <iomanip>
#include <sstream>
#include <thread>

namespace desktop_session {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char *kServerProgram = "QX_Vistrel_Enterprise_SP";

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// The server programs of this state root (COM starts them; the state root tells them apart).
std::vector<std::string> ServerPids()
{
    const std::string root = std::string(platform::kStateRootVariable) + "=" + platform::StateRoot();
    std::vector<std::string> pids;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string command = testing_support::ReadFileText("/proc/" + pid + "/cmdline");
        const std::string program = command.substr(0, command.find('\0'));
        if (std::filesystem::path(program).filename() != kServerProgram)
            continue;
        std::istringstream environment(testing_support::ReadFileText("/proc/" + pid + "/environ"));
        for (std::string variable; std::getline(environment, variable, '\0');)
            if (variable == root)
                pids.push_back(pid);
    }
    return pids;
}

} // namespace

CDesktopSession::CDesktopSession(CDesktopClients &clients, ITelephonySide &telephony, std::ostream &out,
                                 std::chrono::milliseconds patience)
    : m_clients(clients), m_telephony(telephony), m_out(out), m_patience(patience)
{
    m_views = {
        {"outlook", [this] { return m_clients.OutlookShows(); }, true, {}},
        {"browser", [this] { return m_clients.BrowserShows(); }, true, {}},
        {"firefox", [this] { return m_clients.FirefoxShows(); }, true, {}},
        {"popup", [this] { return m_clients.PopupShows(); }, true, {}},
        {"server", [this] { return m_watcherSink ? m_watcherSink->Events() : std::vector<std::string>{}; }, false, {}},
    };
}

CDesktopSession::~CDesktopSession() { ReleaseWatcher(); }

std::string CDesktopSession::Run(const std::vector<SStep> &steps)
{
    std::string failure;
    try {
        m_out << "== the clients start" << std::endl;
        m_clients.Start();
        ConnectWatcher();
        Look();
        for (std::size_t number = 0; number < steps.size() && failure.empty(); ++number)
            failure = RunStep(number + 1, steps[number]);
    } catch (const std::exception &error) {
        failure = std::string("the clients could not start: ") + error.what();
    }
    ReleaseWatcher();
    m_out << "== the clients end: Outlook quits, the Firefox window and the browser window close" << std::endl;
    m_clients.End();
    return failure;
}

std::string CDesktopSession::RunStep(std::size_t number, const SStep &step)
{
    m_out << "== step " << number << ": " << step.action << std::endl;
    const std::size_t from = m_shown.size();
    const Clock::time_point start = Clock::now();
    if (!step.act(m_clients, m_telephony))
        return "step " + std::to_string(number) + " (" + step.action + ") failed: the action could not be done";
    const bool shown = LookUntil([&] {
        for (const SShown &expected : step.shows)
            if (!FindShown(from, expected))
                return false;
        return true;
    });
    if (!shown) {
        for (const SShown &expected : step.shows)
            if (!FindShown(from, expected))
                return "step " + std::to_string(number) + " (" + step.action + ") failed: " + expected.client +
                       " did not show \"" + expected.text + "\"";
    }
    const SShownLine *first = nullptr;
    const SShownLine *last = nullptr;
    for (const SShown &expected : step.shows) {
        const SShownLine *line = FindShown(from, expected);
        if (expected.client == "server")
            continue;
        if (!first || line->at < first->at)
            first = line;
        if (!last || line->at > last->at)
            last = line;
    }
    if (first)
        m_out << "== step " << number << " shown: first by " << first->client << " after " << std::fixed
              << std::setprecision(1) << Ms(first->at - start) << " ms, by every client after " << Ms(last->at - start)
              << " ms" << std::endl;
    if (step.memoryAfter)
        PrintServerMemory();
    return "";
}

void CDesktopSession::Look()
{
    MSG message;
    while (PeekMessage(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessage(&message);
    for (SView &view : m_views) {
        std::vector<std::string> now = view.lines();
        // A line is new when the last look had fewer of it (a repeated event counts again).
        std::vector<std::string> before = view.last;
        for (const std::string &line : now) {
            const auto seen = std::find(before.begin(), before.end(), line);
            if (seen != before.end()) {
                before.erase(seen);
                continue;
            }
            m_shown.push_back({view.client, line, Clock::now()});
            if (view.printed)
                m_out << view.client << ": " << line << std::endl;
        }
        view.last = std::move(now);
    }
}

bool CDesktopSession::LookUntil(const std::function<bool()> &done)
{
    const Clock::time_point deadline = Clock::now() + m_patience;
    for (;;) {
        Look();
        if (done())
            return true;
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

const SShownLine *CDesktopSession::FindShown(std::size_t from, const SShown &shown) const
{
    for (std::size_t index = from; index < m_shown.size(); ++index)
        if (m_shown[index].client == shown.client && m_shown[index].line.find(shown.text) != std::string::npos)
            return &m_shown[index];
    return nullptr;
}

void CDesktopSession::ConnectWatcher()
{
    if (FAILED(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                reinterpret_cast<void **>(&m_watcher))))
        throw std::runtime_error("the server program did not start");
    m_watcherSink = new qxsp_test::CEventSink;
    if (FAILED(AtlAdvise(m_watcher, m_watcherSink, DIID__IQXSPEvents, &m_watcherCookie)))
        throw std::runtime_error("the server program refused a client's events");
}

void CDesktopSession::ReleaseWatcher()
{
    if (m_watcher && m_watcherCookie)
        AtlUnadvise(m_watcher, DIID__IQXSPEvents, m_watcherCookie);
    m_watcherCookie = 0;
    if (m_watcher)
        m_watcher->Release();
    m_watcher = nullptr;
    if (m_watcherSink)
        m_watcherSink->Release();
    m_watcherSink = nullptr;
}

void CDesktopSession::PrintServerMemory()
{
    for (const std::string &pid : ServerPids()) {
        std::istringstream status(testing_support::ReadFileText("/proc/" + pid + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                m_out << "server program " << pid << ": memory after the log-in (VmRSS)"
                      << line.substr(line.find_first_not_of(" \t", 6) - 1) << std::endl;
    }
}

} // namespace desktop_session
