/*
 * Runs dbus-daemon as a child process and points this process at it. CBusDaemon forks, executes
 * the daemon and reads the address it prints through a pipe; an empty address means failure.
 * StartPrivateSessionBus keeps one daemon for the process and exports its address, so it has to
 * come before the first session bus connection.
 */
#include "testing/bus/PrivateBus.h"

#include "platform/com/LocalServer.h"
#include "testing/support/Deadline.h"

#include <sdbus-c++/sdbus-c++.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_bus {

CBusDaemon::CBusDaemon(const std::string &address)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return;
    }
    if (pid == 0) {
        close(pipeFds[0]);
        // The daemon inherits the pipe's write end and is told its number: descriptor 5 gives
        // "--print-address=5".
        const std::string printAddress = "--print-address=" + std::to_string(pipeFds[1]);
        const std::string listen = "--address=" + address;
        // With no address given, the null ends the argument list early and the daemon's session
        // configuration chooses where to listen.
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", printAddress.c_str(),
               address.empty() ? nullptr : listen.c_str(), nullptr);
        // Reached only when execlp fails. _exit skips the exit handlers and buffered output the
        // child copied from its parent.
        _exit(127);
    }
    // The parent's copy of the write end must be closed first, or the read below would never see
    // end of file when the child dies without printing.
    close(pipeFds[1]);
    std::string printed;
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        printed += c;
    close(pipeFds[0]);
    m_pid = pid;
    if (printed.empty())
        End();
    else
        m_address = printed;
}

CBusDaemon::~CBusDaemon() { End(); }

// Can be called repeatedly: the pid is reset to -1, so the destructor does nothing after an
// earlier End. The check also keeps -1 away from kill, where it would address every process this
// one may signal. waitpid reaps the child.
void CBusDaemon::End()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    m_pid = -1;
    m_address.clear();
}

namespace {

// The private session bus lives as long as the process.
std::unique_ptr<CBusDaemon> g_daemon;

} // namespace

bool StartPrivateSessionBus()
{
    if (g_daemon)
        return true;
    // Held locally until it has an address, so a failed start leaves g_daemon empty and a later
    // call tries again.
    auto daemon = std::make_unique<CBusDaemon>();
    if (daemon->Address().empty())
        return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", daemon->Address().c_str(), 1);
    g_daemon = std::move(daemon);
    // A sanitizer build's server program can take longer than the product's start bound to come
    // up on a loaded machine: the processes on this bus wait as long as any other test bound.
    const DWORD startBound = testing_support::ScaledMs(3 * kServerStartTimeoutMs);
    setenv(kServerStartTimeoutVariable, std::to_string(startBound).c_str(), 1);
    return true;
}

std::vector<std::string> COtherSessionBus::InSession(const std::vector<std::string> &argv) const
{
    // env sets the variable for the started program alone; {"/bin/x", "a"} becomes env, the
    // assignment, "/bin/x", "a".
    std::vector<std::string> inSession = {"/usr/bin/env", "DBUS_SESSION_BUS_ADDRESS=" + Address()};
    inSession.insert(inSession.end(), argv.begin(), argv.end());
    return inSession;
}

pid_t NameOwnerProcessId(const std::string &name)
{
    try {
        auto connection = sdbus::createSessionBusConnection();
        auto bus = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
        std::uint32_t pid = 0;
        bus->callMethod("GetConnectionUnixProcessID")
            .onInterface("org.freedesktop.DBus")
            .withArguments(name)
            .storeResultsTo(pid);
        return static_cast<pid_t>(pid);
    } catch (const sdbus::Error &) {
        return 0; // no owner
    }
}

} // namespace testing_bus
