#pragma once
// Where the registry says that a hive's file cannot be opened or read (it is not a database, it
// is damaged, it cannot be read): once per file and process, naming the file, what is wrong with
// it, and that it was left as it is. And every write to a hive that failed (another process held
// the hive past its wait, an I/O error): what was not stored, and why. Callers only see their registry calls
// fail (a client, say, with "class not registered"), so this line is what tells the user which file to look
// at.
//
// The line goes to standard error at once, and to every log writer a module of the process has
// added: the product's log (core/Logger.h) adds its writer each time it opens its file and is
// handed the lines reported before, since the settings, and so the hives, are read before the
// log is opened.

#include <string>
#include <vector>

namespace platform::registry {

using HiveFaultLogWriter = void (*)(const std::string &line);

// Hands `writer` every line reported so far, and the later ones until it is removed; adding a
// writer that is already there only hands it the earlier lines again (its log was opened anew).
// Any thread may call the writers.
void AddHiveFaultLog(HiveFaultLogWriter writer);
// A module's writer must be removed before the module is unloaded.
void RemoveHiveFaultLog(HiveFaultLogWriter writer);

void ReportHiveFault(const std::string &file, const std::string &cause);
// `what`: the write that was not stored ("the value \"x\" of \"Key\Path\""). `notWaited`: the
// write found another process writing the hive and was made not to wait for it
// (RegistryNoWait.h); it is logged like any other, but the user is not told of it: nobody waits
// for such a write, and the next start makes it if that process has not.
void ReportHiveWriteFailure(const std::string &file, const std::string &what, const std::string &cause,
                            bool notWaited = false);

// The lines reported so far that the user is to be told of, in order: what a program tells its
// user about its hives at start.
std::vector<std::string> HiveFaultsForTheUser();

} // namespace platform::registry
