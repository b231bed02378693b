/*
 * Exchanges switches and records with a test through two text files per name. Each query takes the
 * lock and goes through CurrentSwitches, which reads the file again only when its stat differs
 * from the one kept with the cached lines. SetSwitches replaces the file by rename and leaves the
 * cache alone, so the next query notices the new file.
 */
#include "hosts/standin/StandInFiles.h"

#include "platform/files/KnownFolders.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace standin {

namespace {

std::vector<std::string> Lines(std::istream &text)
{
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> FileLines(const std::string &path)
{
    std::ifstream file(path);
    return Lines(file);
}

// The same file with the same content as when `before` was taken.
bool Unchanged(const struct stat &now, const struct stat &before)
{
    // Device and inode tell a replaced file, size and times one rewritten in place; ctime also
    // moves when a writer sets mtime back after a same-size edit.
    return now.st_dev == before.st_dev && now.st_ino == before.st_ino && now.st_size == before.st_size &&
           now.st_mtim.tv_sec == before.st_mtim.tv_sec && now.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
           now.st_ctim.tv_sec == before.st_ctim.tv_sec && now.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
}

} // namespace

CStandInFiles::CStandInFiles(const std::string &name)
{
    const std::string folder = platform::UserDataFolder() + "/standins";
    platform::CreateFolderTree(folder);
    m_switches = folder + "/" + name + ".switches";
    m_record = folder + "/" + name + ".record";
}

CStandInFiles::~CStandInFiles()
{
    for (const int file : {m_readFile, m_recordFile})
        if (file >= 0)
            ::close(file);
}

const std::vector<std::string> &CStandInFiles::CurrentSwitches() const
{
    struct stat now = {};
    if (::stat(m_switches.c_str(), &now) != 0) {
        // Without a switches file no switch is set: the held file and the old lines go, and a file
        // that appears later is read afresh.
        if (m_readFile >= 0)
            ::close(m_readFile);
        m_readFile = -1;
        m_lines.clear();
        return m_lines;
    }
    if (m_readFile >= 0 && Unchanged(now, m_read))
        return m_lines;
    if (m_readFile >= 0)
        ::close(m_readFile);
    m_lines.clear();
    m_readFile = ::open(m_switches.c_str(), O_RDONLY | O_CLOEXEC);
    // fstat describes the file really opened, which a rename may have put in place since the stat
    // above; keeping "now" could pair the old identity with the new lines.
    if (m_readFile < 0 || ::fstat(m_readFile, &m_read) != 0) {
        if (m_readFile >= 0)
            ::close(m_readFile);
        m_readFile = -1; // read again at the next use
        return m_lines;
    }
    std::string text;
    char buffer[4096];
    // pread starts after the bytes already collected: a 5000-byte file gives 4096 at offset 0, 904
    // at 4096, then 0, which ends the loop.
    for (ssize_t got;
         (got = ::pread(m_readFile, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    std::istringstream lines(text);
    m_lines = Lines(lines);
    return m_lines;
}

bool CStandInFiles::Has(const std::string &line) const { return HasAny({line}); }

bool CStandInFiles::HasAny(std::initializer_list<std::string> lines) const
{
    std::lock_guard lock(m_lock);
    const std::vector<std::string> &switches = CurrentSwitches();
    return std::any_of(switches.begin(), switches.end(), [&](const std::string &each) {
        return std::find(lines.begin(), lines.end(), each) != lines.end();
    });
}

std::string CStandInFiles::Value(const std::string &name, const std::string &fallback) const
{
    // The equals sign belongs to the prefix, so the name "a" skips "ab=1"; "a=b=c" gives "b=c",
    // and "a=" gives an empty string, not the fallback.
    const std::string prefix = name + "=";
    std::lock_guard lock(m_lock);
    for (const std::string &each : CurrentSwitches())
        if (each.compare(0, prefix.size(), prefix) == 0)
            return each.substr(prefix.size());
    return fallback;
}

std::vector<std::string> CStandInFiles::Switches() const
{
    std::lock_guard lock(m_lock);
    // Copied before the lock is released, since another thread's query may refill m_lines.
    return CurrentSwitches();
}

void CStandInFiles::SetSwitches(const std::vector<std::string> &lines) const
{
    // A new file in place of the old: readers see either whole, and a new identity.
    static std::atomic<unsigned> files{0};
    // Process id and counter keep two writers, in one process or two, from sharing a temporary
    // file.
    const std::string made =
        m_switches + "." + std::to_string(::getpid()) + "-" + std::to_string(files++) + ".new";
    {
        std::ofstream file(made, std::ios::trunc);
        for (const std::string &line : lines)
            file << line << '\n';
    }
    std::rename(made.c_str(), m_switches.c_str());
}

void CStandInFiles::Record(const std::string &line) const
{
    const std::string text = line + "\n";
    std::lock_guard lock(m_lock);
    if (m_recordFile < 0)
        m_recordFile = ::open(m_record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (m_recordFile < 0)
        return;
    // One write per line, appended: lines of processes that record at once never mix.
    [[maybe_unused]] const ssize_t written = ::write(m_recordFile, text.data(), text.size());
}

std::vector<std::string> CStandInFiles::Records() const { return FileLines(m_record); }

} // namespace standin
