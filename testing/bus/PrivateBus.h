#pragma once
// A private session bus for this process and the processes it starts (as dbus-run-session
// gives): a dbus-daemon of its own whose address goes into DBUS_SESSION_BUS_ADDRESS. It is
// started once, before the process first touches the bus, and stopped when the process ends,
// which also ends the local servers started on it. COM's start bound for local servers is raised
// for them all, scaled like every test bound (testing/support/Deadline.h).

#include <string>

#include <sys/types.h>

namespace testing_bus {

// False when no bus daemon could be started.
bool StartPrivateSessionBus();

// The process that owns `name` on the session bus now; 0 when nobody does.
pid_t NameOwnerProcessId(const std::string &name);

} // namespace testing_bus
