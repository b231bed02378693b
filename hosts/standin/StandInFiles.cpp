#include "hosts/standin/StandInFiles.h"

#include "platform/files/KnownFolders.h"

#include <fcntl.h>
#include <fstream>
#include <unistd.h>

namespace standin {

CStandInFiles::CStandInFiles(const std::string &name)
{
    const std::string folder = platform::UserDataFolder() + "/standins";
    platform::CreateFolderTree(folder);
    m_switches = folder + "/" + name + ".switches";
    m_record = folder + "/" + name + ".record";
}

std::vector<std::string> CStandInFiles::Lines(const std::string &path) const
{
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

bool CStandInFiles::Has(const std::string &line) const
{
    for (const std::string &each : Lines(m_switches))
        if (each == line)
            return true;
    return false;
}

std::string CStandInFiles::Value(const std::string &name, const std::string &fallback) const
{
    const std::string prefix = name + "=";
    for (const std::string &each : Lines(m_switches))
        if (each.compare(0, prefix.size(), prefix) == 0)
            return each.substr(prefix.size());
    return fallback;
}

std::vector<std::string> CStandInFiles::Switches() const { return Lines(m_switches); }

void CStandInFiles::SetSwitches(const std::vector<std::string> &lines) const
{
    std::ofstream file(m_switches, std::ios::trunc);
    for (const std::string &line : lines)
        file << line << '\n';
}

void CStandInFiles::Record(const std::string &line) const
{
    // One write per line, appended: lines of threads that record at once never mix.
    const int file = open(m_record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (file < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = write(file, text.data(), text.size());
    close(file);
}

std::vector<std::string> CStandInFiles::Records() const { return Lines(m_record); }

} // namespace standin
