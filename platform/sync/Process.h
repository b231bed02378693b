#pragma once
// Starting another program, as CreateProcess does for the system: by its argument vector (no
// shell ever reads a command line), detached from this process so that it outlives its starter.
// The program is started through an intermediate process that ends at once and is reaped here,
// so no child is left for this process to wait for and no thread watches it. And whether a
// process still runs.

#include <string>
#include <vector>

namespace platform {

// `arguments` starts with the program's path. `workingFolder` "" keeps the caller's. False when
// no process could be made; a program that cannot be run ends its own process with code 127.
bool StartDetachedProcess(const std::vector<std::string> &arguments, const std::string &workingFolder = "");
// The same; `*endWatch` becomes a descriptor that is readable once the program has ended (the
// caller closes it), or -1 when its end cannot be watched.
bool StartDetachedProcess(const std::vector<std::string> &arguments, const std::string &workingFolder,
                          int *endWatch);

// Whether a process of this id exists now (one of another user's counts, one that has ended but
// is not yet reaped too). An id names only one running process at a time, but a later one may
// get the id of one that has ended.
bool ProcessIsRunning(unsigned long processId);

} // namespace platform
