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

// A bus daemon of the test's own (a session bus's configuration), at the address it chose or at
// `address` ("unix:path=..."), so that a test can end it and start it again where it was: a
// stand-in system bus, or a bus whose end a program must survive. Ended when the object goes.
class CBusDaemon {
public:
    explicit CBusDaemon(const std::string &address = "");
    ~CBusDaemon();
    CBusDaemon(const CBusDaemon &) = delete;
    CBusDaemon &operator=(const CBusDaemon &) = delete;

    // "" when the daemon could not be started (or has ended).
    const std::string &Address() const { return m_address; }
    // Ends the daemon (by its process id) and waits for it: every connection to it ends.
    void End();

private:
    pid_t m_pid = -1;
    std::string m_address;
};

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
    // "" when no bus daemon could be started.
    const std::string &Address() const { return m_daemon.Address(); }
    // The argument vector that runs `argv` (starting with a program path) in that session.
    std::vector<std::string> InSession(const std::vector<std::string> &argv) const;

private:
    CBusDaemon m_daemon;
};

} // namespace testing_bus
