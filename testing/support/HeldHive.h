#pragma once
// A hive whose write lock is held, as another process's long transaction holds it: a connection
// of its own begins a write transaction on the hive file and keeps it open while the object
// lives. Meanwhile every registry call of the process that writes, or begins a transaction scope,
// waits for the lock up to the hive's busy time-out and then fails; reads go on.
//
//   { testing_support::CHeldHive held(platform::registry::UserHiveFile()); ... a save fails ... }

#include <string>

struct sqlite3;

namespace testing_support {

class CHeldHive {
public:
    // The hive file must exist (the registry has used it).
    explicit CHeldHive(const std::string &file);
    ~CHeldHive();
    CHeldHive(const CHeldHive &) = delete;
    CHeldHive &operator=(const CHeldHive &) = delete;

private:
    sqlite3 *m_db = nullptr;
};

} // namespace testing_support
