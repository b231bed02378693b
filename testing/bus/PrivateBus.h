#pragma once
// A private session bus for this process and the processes it starts (as dbus-run-session
// gives): a dbus-daemon of its own whose address goes into DBUS_SESSION_BUS_ADDRESS. It is
// started once, before the process first touches the bus, and stopped when the process ends,
// which also ends the local servers started on it. COM's start bound for local servers is raised
// for them all, scaled like every test bound (testing/support/Deadline.h).

#include <string>
#include <vector>

#include <sys/types.h>

namespace testing_bus {

// False when no bus daemon could be started.
bool StartPrivateSessionBus();

// The process that owns `name` on the session bus now; 0 when nobody does.
pid_t NameOwnerProcessId(const std::string &name);

// The session bus of another desktop session of the same user (a remote session beside the local
// one): a dbus-daemon of its own, which this process does not use. The programs run in that
// session (InSession) meet on it, so a client there starts a server program of its own on the
// same state root. The daemon is stopped when the object goes: end that session's programs first.
class COtherSessionBus {
public:
    COtherSessionBus();
    ~COtherSessionBus();
    COtherSessionBus(const COtherSessionBus &) = delete;
    COtherSessionBus &operator=(const COtherSessionBus &) = delete;

    // "" when no bus daemon could be started.
    const std::string &Address() const { return m_address; }
    // The argument vector that runs `argv` (starting with a program path) in that session.
    std::vector<std::string> InSession(const std::vector<std::string> &argv) const;

private:
    pid_t m_daemon = -1;
    std::string m_address;
};

} // namespace testing_bus
