#include "testing/bus/PrivateBus.h"

#include "platform/com/LocalServer.h"
#include "testing/support/Deadline.h"

#include <sdbus-c++/sdbus-c++.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_bus {
namespace {

struct SDaemon {
    pid_t pid = -1;
    ~SDaemon()
    {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

SDaemon g_daemon;

// Starts a session bus daemon: its process, and its address in `address`; -1 when none started.
pid_t StartBusDaemon(std::string &address)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return -1;
    }
    if (pid == 0) {
        close(pipeFds[0]);
        const std::string printAddress = "--print-address=" + std::to_string(pipeFds[1]);
        execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", "--nopidfile", printAddress.c_str(), nullptr);
        _exit(127);
    }
    close(pipeFds[1]);
    address.clear();
    char c = 0;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n')
        address += c;
    close(pipeFds[0]);
    if (address.empty()) {
        waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

} // namespace

bool StartPrivateSessionBus()
{
    if (g_daemon.pid > 0)
        return true;
    std::string address;
    const pid_t pid = StartBusDaemon(address);
    if (pid < 0)
        return false;
    g_daemon.pid = pid;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // A sanitizer build's server program can take longer than the product's start bound to come
    // up on a loaded machine: the processes on this bus wait as long as any other test bound.
    const DWORD startBound = testing_support::ScaledMs(3 * kServerStartTimeoutMs);
    setenv(kServerStartTimeoutVariable, std::to_string(startBound).c_str(), 1);
    return true;
}

COtherSessionBus::COtherSessionBus() { m_daemon = StartBusDaemon(m_address); }

COtherSessionBus::~COtherSessionBus()
{
    if (m_daemon > 0) {
        kill(m_daemon, SIGTERM);
        waitpid(m_daemon, nullptr, 0);
    }
}

std::vector<std::string> COtherSessionBus::InSession(const std::vector<std::string> &argv) const
{
    std::vector<std::string> inSession = {"/usr/bin/env", "DBUS_SESSION_BUS_ADDRESS=" + m_address};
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
