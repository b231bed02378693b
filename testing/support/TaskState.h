#pragma once
// What the kernel says a process or thread is doing, for tests that wait for another process to
// end or for a thread to block.

#include <string>

namespace testing_support {

// The state letter of /proc/<pid>/stat or /proc/self/task/<tid>/stat ('R' running, 'S' asleep,
// 'Z' ended and not yet reaped, ...); 0 when the file cannot be read (gone).
char TaskState(const std::string &statFile);
// Whether process `pid` has ended (a zombie has: it only waits to be reaped).
bool ProcessEnded(long pid);

} // namespace testing_support
