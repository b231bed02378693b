#pragma once
// The machine hive as an installer step killed in the middle of its write leaves it: the step's
// write is larger than SQLite's page cache, so the cache spills (the journal is synced, which
// makes it hot, and the file itself is partly overwritten) before the step is killed. Until a
// writer rolls the journal back, a read-only reader (product code) can read nothing of the hive.

namespace testing_support {

// Forks the installer step, kills it mid-write and waits for it; the hive must exist (seeded).
// Fails the test when the step could not write or left no journal.
void KillAnInstallerStepMidWrite();

} // namespace testing_support
