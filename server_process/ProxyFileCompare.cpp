/*
 * Decides from a fetched text whether a newer program version is published, and starts the updater
 * if so. The received lines are reduced to the single newest announcement, which is then compared
 * with the running version number by number. A version that cannot be read as numbers never leads
 * to a start. Failures end in the log and are not returned to the caller.
 */
#include "server_process/ProxyFileCompare.h"

#include "core/Logger.h"
#include "platform/sync/Process.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *kClass = "CProxyFileCompare";
constexpr const char *kVersionKey = "version=";

// The point-separated parts as numbers; none when a part is empty, too long or not all digits.
std::optional<std::vector<unsigned long>> VersionNumbers(const std::string &text)
{
    std::vector<unsigned long> numbers;
    std::size_t start = 0;
    for (;;) {
        const std::size_t point = text.find('.', start);
        const std::string part = text.substr(start, point == std::string::npos ? std::string::npos : point - start);
        // Nine digits give at most 999999999, which fits even a 32-bit unsigned long, so stoul
        // cannot overflow or throw. A trailing point, as in "2.1.", leaves an empty last part and
        // so refuses the whole text.
        if (part.empty() || part.size() > 9 || part.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        numbers.push_back(std::stoul(part));
        if (point == std::string::npos)
            return numbers;
        start = point + 1;
    }
}

// Only an executable file named by an absolute path is started.
bool IsRunnableProgram(const std::string &path)
{
    struct stat info {};
    // The regular-file test matters because a directory can also pass the X_OK check, where the
    // bit means permission to search it.
    return !path.empty() && path.front() == '/' && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

// Whether `published` stands for the answer rather than `chosen`, found before it: a version
// understood replaces one that is not, and a newer one an older one.
bool IsNewerAnnouncement(const std::string &published, const std::string &chosen)
{
    if (!VersionNumbers(chosen))
        return VersionNumbers(published).has_value();
    // An unreadable announcement yields no comparison and so never displaces a readable one.
    return CProxyFileCompare::IsNewerVersion(published, chosen).value_or(false);
}

} // namespace

std::optional<bool> CProxyFileCompare::IsNewerVersion(const std::string &published, const std::string &current)
{
    const auto newer = VersionNumbers(published), running = VersionNumbers(current);
    if (!newer || !running)
        return std::nullopt;
    const std::size_t count = std::max(newer->size(), running->size());
    for (std::size_t i = 0; i < count; ++i) {
        // Missing parts count as 0, so "2.1" equals "2.1.0". Parts compare as numbers, not text:
        // "2.10" is newer than "2.9" because 10 > 9.
        const unsigned long a = i < newer->size() ? (*newer)[i] : 0, b = i < running->size() ? (*running)[i] : 0;
        if (a != b)
            return a > b;
    }
    return false;
}

void CProxyFileCompare::CompareTextVersions(const std::string &published, const std::string &current,
                                            const std::string &updater)
{
    if (published.empty() || current.empty() || updater.empty())
        return;
    LogEntry(LOG_INFO, kClass, "CompareTextVersions", "Published version: " + published);
    LogEntry(LOG_INFO, kClass, "CompareTextVersions", "Current version: " + current);
    const std::optional<bool> newer = IsNewerVersion(published, current);
    // No value means one of the two texts is not a version, which is kept apart from the plain
    // "not newer" below.
    if (!newer) {
        LogEntry(LOG_WARNING, kClass, "CompareTextVersions", "Version text not understood: " + published);
        return;
    }
    if (!*newer) {
        LogEntry(LOG_INFO, kClass, "CompareTextVersions", "Application is up to date.");
        return;
    }
    if (!IsRunnableProgram(updater) || !platform::StartDetachedProcess({updater}))
        LogEntry(LOG_ERROR, kClass, "CompareTextVersions", "Error starting ipdate application: " + updater);
}

void CProxyFileCompare::OnFileRead()
{
    LogEntry(LOG_INFO, kClass, "OnFileRead", "UCF File received: " + m_receivedText);
    // Every line is read before anything starts: the updater is started at most once, for the
    // newest version the answer announces, however many lines announce one.
    std::optional<std::string> newest;
    std::string line;
    while (ReadLine(line)) {
        std::string folded;
        // Dropping spaces and case lets "Version = 2.4.1" match as "version=2.4.1". The cast is
        // needed because tolower is undefined for negative char values.
        for (char c : line)
            if (c != ' ')
                folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::size_t key = folded.find(kVersionKey);
        if (key == std::string::npos)
            continue;
        const std::string published = folded.substr(key + std::string(kVersionKey).size());
        // The first announcement is taken even if unreadable, so that it still gets logged when
        // nothing better follows. With "abc", "2.9" and "2.10" in turn, each replaces the one
        // before.
        if (!newest || IsNewerAnnouncement(published, *newest))
            newest = published;
    }
    if (newest)
        CompareTextVersions(*newest, m_currentVersion, m_updaterPath);
}

void CProxyFileCompare::OnErrorEvent(const std::string &text)
{
    LogEntry(LOG_ERROR, kClass, "OnErrorEvent", "ERROR occurred with silent update: " + text);
    if (const int error = GetLastError(); error != 0) {
        char number[48];
        std::snprintf(number, sizeof number, "Error #%d occurred.", error);
        LogEntry(LOG_ERROR, kClass, "OnErrorEvent", number);
    }
}
