#pragma once
// A scope that makes the registry writes of one thread to one hive a single transaction: the
// hive keeps all of them when the scope commits, and none when the scope ends without a commit or
// the process dies before it. For a save of several values that must not be torn apart:
//
//     CRegistryTransaction save(UserHive());
//     ... RegCreateKeyEx, RegSetValueEx, RegDeleteValue ... (a call that fails undoes only itself)
//     if (!save.Commit()) ...   // nothing of the save is stored
//
// The scope belongs to the thread that opened it, which must also end it. Meanwhile the registry
// calls of the process's other threads on that hive wait for its end, so they neither join its
// transaction nor see its writes early: keep the scope to the writes, and never wait in it for
// another thread. Other processes read the hive as it was until the commit, and their writes wait
// for it (the hive's busy time-out); opening the scope waits for theirs in the same way.
//
// Scopes nest: an inner scope's commit hands its writes to the outer one, and an inner scope that
// ends without a commit undoes its own writes only.

#include "platform/registry/RegistryStore.h"

namespace platform::registry {

class CRegistryTransaction {
public:
    explicit CRegistryTransaction(CRegistryStore &hive);
    ~CRegistryTransaction();
    CRegistryTransaction(const CRegistryTransaction &) = delete;
    CRegistryTransaction &operator=(const CRegistryTransaction &) = delete;

    // Ends the scope keeping its writes. False when they were not kept: the transaction could
    // not begin (a hive that cannot be opened, another process writing past the busy time-out)
    // or was lost or failed to commit (a full disk).
    bool Commit();

private:
    CRegistryStore &m_hive;
    bool m_open = true;
};

// A scope whose reads see one state of the hive: a list read value by value while another thread
// of the process stores a new one reads the old list or the new one, never a mixture. It writes
// nothing of its own and waits for no other process's writer.
class CRegistryReadScope {
public:
    explicit CRegistryReadScope(CRegistryStore &hive) : m_hive(hive) { m_hive.BeginScope(true); }
    ~CRegistryReadScope() { m_hive.EndScope(false); }
    CRegistryReadScope(const CRegistryReadScope &) = delete;
    CRegistryReadScope &operator=(const CRegistryReadScope &) = delete;

private:
    CRegistryStore &m_hive;
};

} // namespace platform::registry
