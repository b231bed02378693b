#include "platform/registry/HiveFaultLog.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <set>
#include <vector>

namespace platform::registry {
namespace {

struct SHiveFaults {
    std::mutex lock; // the writers are called under it, so none is called once removed
    std::set<std::string> files;
    std::vector<std::string> lines;
    std::vector<std::string> forTheUser; // the lines the user is told of, as bounded
    std::vector<HiveFaultLogWriter> writers;
};

// Never destroyed: a module may remove its writer while the process exits.
SHiveFaults &HiveFaults()
{
    static SHiveFaults *const faults = new SHiveFaults;
    return *faults;
}

// The lines a log opened later is handed: enough for a start, bounded for a long run whose
// hive keeps failing.
constexpr std::size_t kKeptLines = 256;

void Report(SHiveFaults &faults, const std::string &line, bool forTheUser = true)
{
    std::fprintf(stderr, "[registry] %s\n", line.c_str());
    if (faults.lines.size() < kKeptLines)
        faults.lines.push_back(line);
    if (forTheUser && faults.forTheUser.size() < kKeptLines)
        faults.forTheUser.push_back(line);
    for (const HiveFaultLogWriter writer : faults.writers)
        writer(line);
}

} // namespace

void AddHiveFaultLog(HiveFaultLogWriter writer)
{
    SHiveFaults &faults = HiveFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    if (std::find(faults.writers.begin(), faults.writers.end(), writer) == faults.writers.end())
        faults.writers.push_back(writer);
    for (const std::string &line : faults.lines)
        writer(line);
}

void RemoveHiveFaultLog(HiveFaultLogWriter writer)
{
    SHiveFaults &faults = HiveFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    faults.writers.erase(std::remove(faults.writers.begin(), faults.writers.end(), writer),
                         faults.writers.end());
}

void ReportHiveFault(const std::string &file, const std::string &cause)
{
    SHiveFaults &faults = HiveFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    if (faults.files.insert(file).second)
        Report(faults, "The registry hive \"" + file + "\" cannot be read (" + cause +
                           "); the file is left as it is.");
}

void ReportHiveWriteFailure(const std::string &file, const std::string &what, const std::string &cause,
                            bool notWaited)
{
    SHiveFaults &faults = HiveFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    Report(faults, "The registry hive \"" + file + "\" did not store " + what + " (" + cause + ").",
           !notWaited);
}

std::vector<std::string> HiveFaultsForTheUser()
{
    SHiveFaults &faults = HiveFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    return faults.forTheUser;
}

} // namespace platform::registry
