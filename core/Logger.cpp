#include "core/Logger.h"

#include "core/Folders.h"
#include "core/ProcessGlobals.h"
#include "platform/files/HeldAppends.h"
#include "platform/files/PrivateFile.h"
#include "platform/registry/HiveFaultLog.h"
#include "platform/sync/Waitable.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>


namespace {

// The file pointer and threshold are read without the lock before an entry is built (a cheap
// early exit); everything else happens under LogLock().
std::atomic<FILE *> g_file{nullptr};
std::atomic<int> g_threshold{1};
long g_capBytes = 0;
bool g_full = false; // the cap has turned an entry away since the file was opened, under LogLock()
platform::CHeldAppends g_appends; // under LogLock(); knows where the open file ends

enum class EntryForm { Plain, Error };

bool IsLevelKnown(int level) { return level >= LOG_DEBUG && level <= LOG_CRITICAL; }

// "<number>: ", which starts an error entry's text, in this thread's buffer.
const char *ErrorPrefix(int errorNumber)
{
    thread_local char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%d: ", errorNumber);
    return prefix;
}

// Under LogLock(), with the file open: writes the entry as it is, whatever the cap, in one write
// to the end of the file, so that another program writing the same log never cuts into it.
void WriteLocked(FILE *file, EntryForm form, int level, int errorNumber, std::string_view className,
                 std::string_view methodName, const char *text)
{
    const std::string_view errorPrefix =
        form == EntryForm::Error ? std::string_view(ErrorPrefix(errorNumber)) : std::string_view();
    g_appends.Append(::fileno(file), {CurrentTimestamp(), " | ", LogLevelNames()[level], " | ", className, ".",
                                      methodName, "\n", errorPrefix, text, "\n\n"});
}

// Under LogLock(): whether the cap turns the entry away. The first entry it turns away leaves a
// last line saying so; every later one it applies to is dropped too, even one short enough to
// fit, so that line stays the last word on them.
bool CapTurnsAway(FILE *file, EntryForm form, const char *text)
{
    // Threshold 0 lifts the cap for plain entries, as a detailed log is meant to hold everything.
    const bool plainUncapped = g_threshold.load() == 0;
    if (form == EntryForm::Plain && plainUncapped)
        return false;
    if (g_full)
        return true;
    // The cap is the file's: another program's entries count too.
    if (g_appends.End() + static_cast<long>(std::strlen(text)) < g_capBytes)
        return false;
    g_full = true;
    const std::string line = LogSizeCapLine(g_capBytes, plainUncapped);
    WriteLocked(file, EntryForm::Plain, LOG_WARNING, 0, "Logger", "WriteEntry", line.c_str());
    return true;
}

void WriteEntry(EntryForm form, int level, int errorNumber, std::string_view className,
                std::string_view methodName, const char *text)
{
    if (!g_file.load() || level < g_threshold.load() || !IsLevelKnown(level))
        return;
    if (!text)
        text = "";

    CSingleLock lock(&LogLock());
    FILE *file = g_file.load();
    if (!file || CapTurnsAway(file, form, text))
        return;
    WriteLocked(file, form, level, errorNumber, className, methodName, text);
}

// The registry's word on a hive it cannot read goes to this module's log too.
void LogHiveFault(const std::string &line)
{
    WriteEntry(EntryForm::Plain, LOG_ERROR, 0, "Registry", "OpenHive", line.c_str());
}

// Withdraws the writer when the module is unloaded (the registry outlives the module's log).
struct SHiveFaultLogLink {
    ~SHiveFaultLogLink() { platform::registry::RemoveHiveFaultLog(&LogHiveFault); }
};

// Called with the log open, outside the log's lock (the registry calls the writer under its own).
void LinkHiveFaultLog()
{
    platform::registry::AddHiveFaultLog(&LogHiveFault);
    static SHiveFaultLogLink link;
}

} // namespace

void SetLogOptions(int level, int capBytes)
{
    CSingleLock lock(&LogLock());
    g_threshold = level;
    g_capBytes = capBytes;
}

int GetLogLevel() { return g_threshold.load(); }

void OpenLogFile(const std::string &name)
{
    {
        CSingleLock lock(&LogLock());
        if (g_file.load())
            return;
        // Empties an earlier run's file unless another program of the user writes it now; only
        // the user may read the log.
        FILE *file = platform::OpenSharedAppendFile(GetLogFilePath(name));
        g_appends.Open(file ? ::fileno(file) : -1);
        g_file = file;
        g_full = false;
    }
    // Settings are read before the log opens: what the registry found wrong meanwhile is
    // written now.
    LinkHiveFaultLog();
}

void CloseLogFile()
{
    if (!g_file.load())
        return;
    Sleep(200);
    CSingleLock lock(&LogLock());
    if (FILE *file = g_file.exchange(nullptr)) {
        g_appends.WriteHeld(::fileno(file));
        std::fclose(file);
    }
}

void HoldLogEntries(bool hold)
{
    CSingleLock lock(&LogLock());
    FILE *file = g_file.load();
    g_appends.Hold(hold, file ? ::fileno(file) : -1);
}

void WriteLogEntry(int level, std::string_view className, std::string_view methodName, const char *text)
{
    WriteEntry(EntryForm::Plain, level, 0, className, methodName, text);
}

void LogEntry(int level, std::string_view className, std::string_view methodName, const std::string &text)
{
    WriteLogEntry(level, className, methodName, text.c_str());
}

void LogEntryText(int level, std::string_view className, std::string_view methodName, const char *text)
{
    WriteLogEntry(level, className, methodName, text);
}

void LogErrorEntry(int level, int errorNumber, std::string_view className, std::string_view methodName,
                   const std::string &text)
{
    WriteEntry(EntryForm::Error, level, errorNumber, className, methodName, text.c_str());
}

void LogErrorEntry(int level, int errorNumber, std::string_view className, std::string_view methodName,
                   const char *text)
{
    WriteEntry(EntryForm::Error, level, errorNumber, className, methodName, text);
}

std::string LogSizeCapLine(long capBytes, bool errorEntriesOnly)
{
    return "The log has reached its size cap of " + std::to_string(capBytes) + " bytes: later " +
           (errorEntriesOnly ? "error entries" : "entries") + " are dropped.";
}

std::string GetTimestamp() { return std::string(CurrentTimestamp()); }

std::string_view CurrentTimestamp()
{
    // Every entry of a busy connection asks within the same second: the local time is converted
    // and formatted when the second changes only.
    thread_local std::time_t second = -1;
    thread_local char text[32] = {};
    thread_local std::size_t length = 0;
    const std::time_t now = std::time(nullptr);
    if (now != second) {
        std::tm local{};
        ::localtime_r(&now, &local);
        length = std::strftime(text, sizeof text, "%Y.%m.%d %H:%M:%S", &local);
        second = now;
    }
    return std::string_view(text, length);
}
