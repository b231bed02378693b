#pragma once
// One registry hive kept in an SQLite file: a tree of keys, each with named, typed values.
// Key and value names compare without regard to ASCII case. Sub-keys list in name order, values
// in the order they were first written (rewriting a value keeps its place).
//
// Every operation is one transaction, so a process killed in the middle of a write leaves the
// old or the new state, never a mixture; a transaction scope (RegistryTransaction.h) makes the
// operations of one thread a single transaction. Several processes share a file safely: the user
// hive runs in WAL mode, and every connection waits (busy time-out) instead of failing while
// another process writes. The file's name is asked for on every operation, so moving the state
// root (as tests do) moves the hive too; a forked child opens its own connection. The user hive
// and its -wal and -shm files are private to the user (mode 0600).
//
// A read-only store is for the machine hive of product code: it never creates or writes the file
// and reads a missing file as an empty hive.
//
// A file that cannot be opened or read (not a database, damaged) is never repaired or replaced:
// its operations fail with ERROR_REGISTRY_IO_FAILED, and HiveFaultLog.h says so once.

#include "platform/win/Types.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <sys/types.h>

struct sqlite3;
struct sqlite3_stmt;

namespace platform::registry {

// Path of a key below the hive's root, one name per level; empty for the root itself.
using KeyPath = std::vector<std::string>;

struct RegistryValueData {
    std::string name; // "" is the key's default value
    DWORD type = 0;
    std::vector<BYTE> data;
};

// Result codes beyond those of platform/win/Types.h.
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_REGISTRY_IO_FAILED = 1016;

class CRegistryStore {
public:
    enum class Mode {
        ReadOnly,       // product code's view of the machine hive
        ReadWrite,      // the user hive (WAL)
        InstallerWrite, // the seeding tool's access to the machine hive (rollback journal, so
                        // read-only readers never need to create side files)
    };

    CRegistryStore(std::function<std::string()> file, Mode mode);
    ~CRegistryStore();
    CRegistryStore(const CRegistryStore &) = delete;
    CRegistryStore &operator=(const CRegistryStore &) = delete;

    // The results are Windows error codes. Value operations give ERROR_KEY_DELETED when the key
    // is missing and ERROR_FILE_NOT_FOUND when the value is; key operations give
    // ERROR_FILE_NOT_FOUND for a missing key. A read-only store refuses writes with
    // ERROR_ACCESS_DENIED; a failing file gives ERROR_REGISTRY_IO_FAILED.
    DWORD KeyExists(const KeyPath &path);
    DWORD CreateKey(const KeyPath &path, bool &created);
    DWORD QueryValue(const KeyPath &path, const std::string &name, RegistryValueData &value);
    DWORD SetValue(const KeyPath &path, const RegistryValueData &value);
    DWORD DeleteValue(const KeyPath &path, const std::string &name);
    // Deletes a key without sub-keys (ERROR_ACCESS_DENIED when it has some) with its values.
    DWORD DeleteKey(const KeyPath &path);
    // Deletes the key with everything below it; with `keepKey` only its values and sub-keys.
    DWORD DeleteTree(const KeyPath &path, bool keepKey);
    DWORD SubKeys(const KeyPath &path, std::vector<std::string> &names);
    DWORD Values(const KeyPath &path, std::vector<RegistryValueData> &values);

    // Name of the file the store uses now.
    std::string File() const { return m_file(); }

private:
    friend class CRegistryTransaction;
    friend class CRegistryReadScope;
    using Body = std::function<DWORD()>;

    DWORD Run(bool write, const Body &body);
    // A write: run as Run does; a failure is reported (HiveFaultLog.h) naming `what` of the key.
    DWORD Write(const char *what, const KeyPath &path, const std::string *valueName, const Body &body);
    // Waits for another process's write lock up to the busy time-out, or not at all inside the
    // calling thread's CRegistryNoWait scope (RegistryNoWait.h).
    void FollowCallersWait();
    // Why the last statement failed, in the words of the failed-write reports.
    std::string FailureText() const;
    // Marks the thread's scope as lost, keeping the first cause for the reports of its writes.
    void LoseScope(const std::string &cause);
    DWORD Transact(bool write, const Body &body);
    void Undo(bool scoped);
    // The calling thread's transaction scopes (RegistryTransaction.h): the outermost takes the
    // store for its thread and begins the transaction, which its end commits or rolls back; an
    // inner one is a savepoint. End gives whether the scope's writes were kept. A scope to read
    // begins a read transaction only (no write lock, no wait for another process's writer): its
    // reads see one state of the hive, and no other thread of the process writes meanwhile.
    void BeginScope(bool toRead = false);
    bool EndScope(bool commit);
    // With m_lock held once by this thread and the file open: begins a write transaction. While
    // another process holds the hive's write lock, the wait for it (up to the busy time-out) runs
    // with m_lock released, so the process's other threads are not held up by it; the file may
    // have been opened again meanwhile.
    bool BeginImmediate();
    // After a failure of SQLite: says (HiveFaultLog.h) that the file cannot be used when the
    // failure is the file's own: on opening, any but another process holding the file; later, a
    // file that is not a database, is damaged or cannot be read.
    void ReportFileFault(const std::string &file, bool opening);
    bool EnsureOpen();
    void Close();
    bool OpenFile(const std::string &file);
    // Whether the open file holds the hive's tables and root key.
    bool HasRoot();
    bool Execute(const char *sql);
    sqlite3_stmt *Statement(const char *sql);
    // Id of the key at `path`, or 0 when it does not exist.
    long long Find(const KeyPath &path);
    long long FindChild(long long parent, const std::string &name);

    std::function<std::string()> m_file;
    Mode m_mode;
    // Held by a transaction scope from its beginning to its end, and by every call, except while
    // either waits for another process's write lock (BeginImmediate).
    std::recursive_mutex m_lock;
    int m_scopeDepth = 0;
    bool m_scopeLost = false; // the scope's transaction did not begin or was given up: its calls fail
    std::string m_scopeFailure; // why the scope was lost
    std::string m_failure;      // why the last call failed
    sqlite3 *m_db = nullptr;
    std::string m_openFile; // hive file that m_db belongs to
    bool m_standIn = false; // m_db is an empty in-memory hive standing in for a missing file
    pid_t m_owner = 0;      // process that opened m_db
    bool m_waits = true;    // m_db waits out the busy time-out
    unsigned m_generation = 0; // of the storage fault seam (HiveStorageFaults.h) m_db was opened under
    std::vector<std::pair<const char *, sqlite3_stmt *>> m_statements;
};

} // namespace platform::registry
