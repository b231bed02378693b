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
    std::vector<HiveFaultLogWriter> writers;
};

// Never destroyed: a module may remove its writer while the process exits.
SHiveFaults &HiveFaults()
{
    static SHiveFaults *const faults = new SHiveFaults;
    return *faults;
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
    if (!faults.files.insert(file).second)
        return;
    const std::string line =
        "The registry hive \"" + file + "\" cannot be read (" + cause + "); the file is left as it is.";
    std::fprintf(stderr, "[registry] %s\n", line.c_str());
    faults.lines.push_back(line);
    for (const HiveFaultLogWriter writer : faults.writers)
        writer(line);
}

std::vector<std::string> ReportedHiveFaults()
{
    SHiveFaults &faults = HiveFaults();
    std::lock_guard<std::mutex> guard(faults.lock);
    return faults.lines;
}

} // namespace platform::registry
