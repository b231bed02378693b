#pragma once
// A scope in which the registry calls of this thread do not wait for another process that is
// writing a hive: a write that would wait fails at once (and is named in the log, as every failed
// write is). For writes that nobody waits for, made where waiting would hold up what a user or a
// client waits for, such as a program's start:
//
//     { CRegistryNoWait noWait; AddMenuEntry(); }   // added now, or logged as not added
//
// Scopes nest; each belongs to the thread that opened it.

namespace platform::registry {

class CRegistryNoWait {
public:
    CRegistryNoWait();
    ~CRegistryNoWait();
    CRegistryNoWait(const CRegistryNoWait &) = delete;
    CRegistryNoWait &operator=(const CRegistryNoWait &) = delete;
};

// Whether the calls of this thread wait for a busy hive (no scope is open). Asked by the stores.
bool RegistryCallsWait();

} // namespace platform::registry
