#pragma once
// Test seam under a hive's file: makes the storage of one hive fail at its Nth operation, as a
// disk with a bad sector, another process holding the hive past its wait, or a writer killed
// mid-write would, so that a test can meet each failure at every step of a registry operation in
// turn. An operation is a read, write, sync, truncation or size query of the hive's file or its
// side files (-wal, -journal), or a lock taken on them.
//
// While a fault is set, the hive's connections are opened anew through a file layer of this seam
// (an SQLite VFS over the default one) that counts the operations; its sleeps return at once, so
// a busy hive's wait is waited out without time passing. Unset, a store's only cost is one
// atomic load per call.
//
//   SetHiveStorageFault(UserHiveFile(), {n, EStorageFault::IoError});
//   ... the operation under test ...
//   ClearHiveStorageFault();

#include <string>

namespace platform::registry {

enum class EStorageFault {
    None,    // nothing fails: the operations are only counted
    IoError, // the operation fails with an I/O error (a read, write, sync, size or lock error)
    Busy,    // every lock that another process's write transaction holds up is refused as busy: it
             // holds the hive past the wait (a hive with a write-ahead log stays readable; one
             // with a rollback journal, the machine's, does not)
    Crash,   // the process dies at the hive's `at`th write (a write, sync or truncation; reads
             // leave nothing to see), leaving its journal as a killed writer does; for a forked
             // child only
};

struct SStorageFault {
    long at = 0; // the operation, counted from 1 since the fault was set; 0 never fails
    EStorageFault kind = EStorageFault::None;
    bool lasting = false; // every operation from `at` on fails, not `at` alone (Busy always lasts)
};

// Sets the fault of the hive whose file is `file` (one hive at a time), restarting the count.
void SetHiveStorageFault(const std::string &file, const SStorageFault &fault);
void ClearHiveStorageFault();
// Operations of the hive counted since the fault was set, and the writes among them.
long HiveStorageOperations();
long HiveStorageWrites();
// Whether an operation has failed since the fault was set.
bool HiveStorageFaultHit();

// Asked by the stores when they open `file`: the VFS to open it with (null: SQLite's default).
const char *HiveStorageVfs(const std::string &file);
// Changes whenever a fault is set or cleared: a store whose connection is older opens it anew.
unsigned HiveStorageGeneration();

} // namespace platform::registry
