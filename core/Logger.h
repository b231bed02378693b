#pragma once
// The process's log file: one plain-text file per deliverable in the per-user logs folder, no
// rotation. Any thread may log; one lock serialises the writers, so entries never interleave.
// Two programs of the user may write one log at once (two desktop sessions each run the server
// program): the first to open it empties it, a later one adds to it, and every entry goes to the
// file's end in one write, so neither destroys nor cuts into the other's entries. The size cap is
// the file's, whoever wrote it.
//
// Entry (plain):  "<time> | <level> | <class>.<method>\n<text>\n\n"
// Entry (error):  "<time> | <level> | <class>.<method>\n<number>: <text>\n\n"
// Time is local "%Y.%m.%d %H:%M:%S". Level names are "DEBUG  ", "INFO   ", "WARNING", "ERROR  ",
// "CRITICAL". An entry below the level threshold is dropped; so is one whose text would take the
// file to the size cap (threshold 0 lifts the cap for plain entries only). The first entry the cap
// turns away leaves one last line saying that later entries are dropped, and so they are, every
// one the cap applies to, until the file is opened again.
//
// The class and method names are taken as views, so an entry that is dropped (below the
// threshold, no file) costs no string; the time stamp's text is made once per second and thread.

#include <string>
#include <string_view>

enum LogLevel { LOG_DEBUG = 0, LOG_INFO = 1, LOG_WARNING = 2, LOG_ERROR = 3, LOG_CRITICAL = 4 };

// Log file names of the deliverables.
inline constexpr const char *kServerLogFileName = "QX_Vistrel_Enterprise_SP_Log.txt";
inline constexpr const char *kOutlookLogFileName = "QX_Vistrel_Enterprise_OL_Log.txt";
inline constexpr const char *kServicesToolbarLogFileName = "QX_Vistrel_Enterprise_IE_S_Log.txt";
inline constexpr const char *kCallControlToolbarLogFileName = "QX_Vistrel_Enterprise_IE_CC_Log.txt";
inline constexpr const char *kFirefoxLogFileName = "QX_Vistrel_Enterprise_FF_Log.txt";

void SetLogOptions(int level, int capBytes);
int GetLogLevel();
// Opens the named file in the logs folder unless a file is already open, emptying it when no other
// process has it open.
void OpenLogFile(const std::string &name);
// Waits 200 ms, then closes the file under the log lock.
void CloseLogFile();
// While held, entries are kept and go to the file together when let go (or sooner, past the
// bounds of platform::CHeldAppends): the connection's reader holds them through a burst of
// documents it has already received, so that a burst costs one write instead of one an entry.
void HoldLogEntries(bool hold);

void WriteLogEntry(int level, std::string_view className, std::string_view methodName, const char *text);
void LogEntry(int level, std::string_view className, std::string_view methodName, const std::string &text);
void LogEntryText(int level, std::string_view className, std::string_view methodName, const char *text);
void LogErrorEntry(int level, int errorNumber, std::string_view className, std::string_view methodName,
                   const std::string &text);
void LogErrorEntry(int level, int errorNumber, std::string_view className, std::string_view methodName,
                   const char *text);

// The last line a log writes when its size cap first turns an entry away: "The log has reached its
// size cap of <cap> bytes: later entries are dropped." (or "later error entries" when only those
// are capped).
std::string LogSizeCapLine(long capBytes, bool errorEntriesOnly = false);

// Current local time as "%Y.%m.%d %H:%M:%S".
std::string GetTimestamp();
// The same as a view of this thread's text, valid until the thread's next call.
std::string_view CurrentTimestamp();
