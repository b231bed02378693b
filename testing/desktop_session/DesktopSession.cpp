/*
 * Plays a table of steps against the clients and judges each step by the lines that come back.
 * Callbacks from the clients, the popup watch and the server watcher append to m_shown under
 * m_lock and signal m_changed. RunStep notes the time, does the act, then waits until each
 * expected text is found among lines stamped since then. m_shown is never trimmed, so that start
 * time is what keeps an earlier step's line from counting again. The clients are ended whether or
 * not the steps succeed.
 */
#include "testing/desktop_session/DesktopSession.h"

#include "testing/desktop_session/PopupRecordWatch.h"
#include "testing/desktop_session/ServerWatcher.h"

#include "platform/files/KnownFolders.h"
#include "testing/support/StateRootFixture.h"

#include <filesystem>
#include <iomanip>
#include <sstream>

namespace desktop_session {
namespace {

constexpr const char *kServerProgram = "QX_Vistrel_Enterprise_SP";
// The server's events: waited for, never printed.
constexpr const char *kServerView = "server";

double Ms(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// The server programs of this state root (COM starts them; the state root tells them apart).
std::vector<std::string> ServerPids()
{
    const std::string root = std::string(platform::kStateRootVariable) + "=" + platform::StateRoot();
    std::vector<std::string> pids;
    std::error_code error;
    // With the error code, a /proc that cannot be opened gives an empty list instead of an
    // exception.
    for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // The arguments are separated by NUL bytes, so the text up to the first is the program:
        // "/opt/bin/x\0-a\0" gives "/opt/bin/x".
        const std::string command = testing_support::ReadFileText("/proc/" + pid + "/cmdline");
        const std::string program = command.substr(0, command.find('\0'));
        if (std::filesystem::path(program).filename() != kServerProgram)
            continue;
        // Entries are NUL-separated here too. Whole NAME=value entries are compared, so a state
        // root that merely begins with this one does not match.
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
}

CDesktopSession::~CDesktopSession() = default;

std::string CDesktopSession::Run(const std::vector<SStep> &steps)
{
    std::string failure;
    Say("== the clients start, each in a process of its own");
    try {
        m_clients.Start({[this](const std::string &client, const std::string &line, Clock::time_point at) {
                             OnShown(client, line, at);
                         },
                         [this](const std::string &client) { OnEnded(client); }});
        for (const auto &[client, pid] : m_clients.Processes())
            Say("== " + client + ": process " + std::to_string(pid));
        CPopupRecordWatch popups(
            [this](const std::string &line, Clock::time_point at) { OnShown("popup", line, at); });
        CServerWatcher watcher(
            [this](const std::string &event) { OnShown(kServerView, event, Clock::now()); });
        failure = RunSteps(steps);
    } catch (const std::exception &error) {
        failure = std::string("the clients' start failed: ") + error.what();
    }
    Say("== the clients end: Outlook quits, the Firefox window and the browser window close");
    // Needed after a failed Start as well, for the clients that did come up. A step's failure
    // takes precedence over one reported here.
    const std::string ended = m_clients.End();
    return !failure.empty() || ended.empty() ? failure : "the clients' end failed: " + ended;
}

std::string CDesktopSession::RunSteps(const std::vector<SStep> &steps)
{
    for (std::size_t number = 0; number < steps.size(); ++number)
        if (std::string failure = RunStep(number + 1, steps[number]); !failure.empty())
            return failure;
    return "";
}

std::string CDesktopSession::RunStep(std::size_t number, const SStep &step)
{
    const std::string name = "step " + std::to_string(number) + " (" + step.action + ")";
    Say("== step " + std::to_string(number) + ": " + step.action);
    // Taken before the act, since a client can show the effect before the act returns; a later
    // time would lose such lines.
    const Clock::time_point start = Clock::now();
    if (!step.act(m_clients, m_telephony))
        return name + " failed: the action could not be done";
    if (const std::string missing = WaitForShown(start, step.shows); !missing.empty())
        return name + " failed: " + missing;
    std::ostringstream shown;
    {
        // Held while first and last are in use: they point into m_shown, and a push_back from
        // OnShown could move its lines.
        std::lock_guard lock(m_lock);
        const SShownLine *first = nullptr;
        const SShownLine *last = nullptr;
        for (const SShown &expected : step.shows) {
            if (expected.client == kServerView)
                continue;
            // Not null: WaitForShown has just found each expected line, and m_shown only grows.
            const SShownLine *line = FindShown(start, expected);
            if (!first || line->at < first->at)
                first = line;
            if (!last || line->at > last->at)
                last = line;
        }
        // Browser after 12.3 ms and Firefox after 40 ms gives "first by browser after 12.3 ms, by
        // every client after 40.0 ms".
        if (first)
            shown << "== step " << number << " shown: first by " << first->client << " after " << std::fixed
                  << std::setprecision(1) << Ms(first->at - start) << " ms, by every client after "
                  << Ms(last->at - start) << " ms";
    }
    // Outside the block above, because Say locks m_lock itself and a std::mutex cannot be locked
    // twice by one thread.
    if (!shown.str().empty())
        Say(shown.str());
    if (step.memoryAfter)
        PrintServerMemory();
    return "";
}

void CDesktopSession::OnShown(const std::string &client, const std::string &line, Clock::time_point at)
{
    std::lock_guard lock(m_lock);
    m_shown.push_back({client, line, at});
    if (client != kServerView)
        m_out << client << ": " << line << std::endl;
    m_changed.notify_all();
}

void CDesktopSession::OnEnded(const std::string &client)
{
    std::lock_guard lock(m_lock);
    m_ended.push_back(client);
    m_out << "== the " << client << " client's process ended" << std::endl;
    m_changed.notify_all();
}

void CDesktopSession::Say(const std::string &line)
{
    std::lock_guard lock(m_lock);
    m_out << line << std::endl;
}

std::string CDesktopSession::WaitForShown(Clock::time_point start, const std::vector<SShown> &shows)
{
    std::unique_lock lock(m_lock);
    const auto missing = [&]() -> const SShown * {
        for (const SShown &expected : shows)
            if (!FindShown(start, expected))
                return &expected;
        return nullptr;
    };
    // An ended client stops the wait early, in later steps too, as m_ended is never cleared. The
    // step still passes if all its lines are there.
    m_changed.wait_for(lock, m_patience, [&] { return !missing() || !m_ended.empty(); });
    const SShown *expected = missing();
    if (!expected)
        return "";
    if (!m_ended.empty())
        return "the " + m_ended.front() + " client's process ended";
    return expected->client + " did not show \"" + expected->text + "\"";
}

const SShownLine *CDesktopSession::FindShown(Clock::time_point start, const SShown &shown) const
{
    // The first match in order of arrival; the text may stand anywhere in the line: "5551234" is
    // found in "lines box enabled [5551234 [Active]]".
    for (const SShownLine &line : m_shown)
        if (line.at >= start && line.client == shown.client &&
            line.line.find(shown.text) != std::string::npos)
            return &line;
    return nullptr;
}

std::vector<SShownLine> CDesktopSession::Shown() const
{
    std::lock_guard lock(m_lock);
    return m_shown;
}

void CDesktopSession::PrintServerMemory()
{
    for (const std::string &pid : ServerPids()) {
        std::istringstream status(testing_support::ReadFileText("/proc/" + pid + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmRSS:", 0) == 0)
                Say("server program " + pid + ": memory after the log-in (VmRSS)" +
                    line.substr(line.find_first_not_of(" \t", 6) - 1));
    }
}

} // namespace desktop_session
