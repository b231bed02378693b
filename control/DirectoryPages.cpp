#include "control/DirectoryPages.h"

#include "core/FileUtils.h"
#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "platform/files/KnownFolders.h"
#include "platform/sync/Process.h"
#include "platform/sync/Waitable.h"
#include "platform/win/TextConversion.h"

#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace {

constexpr const char *kClass = "CDirectoryPages";

// The file names of each directory kind's template and page, without their extensions.
constexpr std::pair<int, const char *> kPageNames[] = {
    {0, "GroupDirectory"}, {1, "PersonalDirectory"}, {2, "SpeedDials"},
    {4, "CallHistory"},    {5, "SearchResults"},
};

struct SPage {
    std::string profile;
    std::string name; // the kind's: "SearchResults"
    std::string templatePath;
    std::string pagePath; // "" when there is no page to write
    LONG requester = 0;
};

// This program's part of a page's name: its process id, which no other running program has.
std::string ThisProgram() { return std::to_string(GetCurrentProcessId()); }

SPage PageOf(int kind, const std::string &profile, LONG requester)
{
    for (const auto &[pageKind, name] : kPageNames) {
        if (pageKind == kind) {
            const std::string file = requester == 0 ? std::string(name)
                                                    : std::string(name) + "-" + ThisProgram() + "-" +
                                                          std::to_string(requester);
            return {profile, name, GetConfFilePath(std::string(name) + ".xsl"),
                    GetProfileConfFilePath(file + ".html", profile), requester};
        }
    }
    return {};
}

// Where a page is made before it takes its place, beside it under a name of this program's own
// ("SearchResults-4711-3.7.part"): a client that opens the page meanwhile finds the last one whole.
std::string StagingPathOf(const SPage &page)
{
    static std::atomic<unsigned> staged{0};
    const std::string file = page.name + "-" + ThisProgram() + "-" + std::to_string(page.requester) + "." +
                             std::to_string(++staged) + ".part";
    return (std::filesystem::path(page.pagePath).parent_path() / file).string();
}

// The id of the program whose file of the kind `name` this is ("SearchResults-4711-3.html", or
// a page it was making), 0 for any other file.
unsigned long WriterOf(const std::string &file, const std::string &name)
{
    const std::string head = name + "-";
    const std::size_t end = file.find('-', head.size());
    if (!file.starts_with(head) || end == std::string::npos || end == head.size() || end - head.size() > 9)
        return 0;
    const std::string id = file.substr(head.size(), end - head.size());
    return id.find_first_not_of("0123456789") == std::string::npos ? std::stoul(id) : 0;
}

// The requesters' pages this program wrote, by folder and kind, oldest first. The order is the
// program's own, not the files' times: a clock set back would make the pages written since look
// oldest.
class CWrittenPages {
public:
    // Notes `page` as its kind's newest: the pages beyond the newest kRequestersKept, which are
    // no longer noted, oldest first.
    std::vector<std::string> Note(const SPage &page)
    {
        const std::lock_guard lock(m_lock);
        std::deque<std::string> &written =
            m_pages[std::filesystem::path(page.pagePath).parent_path().string() + "/" + page.name];
        std::erase(written, page.pagePath);
        written.push_back(page.pagePath);
        std::vector<std::string> older;
        while (written.size() > CDirectoryPages::kRequestersKept) {
            older.push_back(written.front());
            written.pop_front();
        }
        return older;
    }

private:
    std::mutex m_lock;
    std::map<std::string, std::deque<std::string>> m_pages;
};

CWrittenPages &WrittenPages()
{
    static CWrittenPages pages;
    return pages;
}

void RemovePage(const std::filesystem::path &path)
{
    std::error_code error;
    if (!std::filesystem::remove(path, error) && error)
        LogEntry(LOG_WARNING, kClass, "Render", "Could not remove the older page " + path.string() + ": " +
                                                    error.message());
}

// Keeps the pages of the newest kRequestersKept requesters of the page's kind that this program
// wrote, `page` among them, and removes the pages of the kind that programs which have ended left
// (the user's other programs keep theirs), so the folder does not grow with the clients and the
// programs that come and go.
void RemoveOlderPages(const SPage &page)
{
    for (const std::string &older : WrittenPages().Note(page))
        RemovePage(older);
    std::error_code error;
    for (const std::filesystem::directory_entry &entry :
         std::filesystem::directory_iterator(std::filesystem::path(page.pagePath).parent_path(), error)) {
        const unsigned long writer = WriterOf(entry.path().filename().string(), page.name);
        if (writer != 0 && writer != GetCurrentProcessId() && !platform::ProcessIsRunning(writer))
            RemovePage(entry.path());
    }
}

// The clients make the user's profile folder once they hear of the log-in, which is after the
// log-in's own speed dials page on a user's first log-in: a page whose folder is missing makes it
// as they do. A folder that cannot be made shows as a page that could not be written.
void MakeProfileFolderWhenMissing(const std::string &profile)
{
    if (!platform::FolderExists(GetProfileConfFilePath("", profile)))
        CreateProfileFolder(profile);
}

// The path to announce once `form` has rendered the page (or its error page) at the path it is
// given: only a page that was written anew. The page is made beside its path and then takes the
// place of the earlier one in one rename, so that a client reading it meanwhile finds the earlier
// page whole, and a write that fails (a profile folder that cannot be made, a full disk) never
// has a stale page announced as this result's.
template <class Form> std::string Rendered(const SPage &page, Form form)
{
    if (page.pagePath.empty())
        return "";
    MakeProfileFolderWhenMissing(page.profile);
    const std::string staged = StagingPathOf(page);
    form(staged);
    std::error_code error;
    if (!std::filesystem::is_regular_file(staged, error)) {
        LogEntry(LOG_ERROR, kClass, "Render",
                 "No page was written at " + page.pagePath + ": none is announced");
        return "";
    }
    std::filesystem::rename(staged, page.pagePath, error);
    if (error) {
        LogEntry(LOG_ERROR, kClass, "Render", "Could not replace " + page.pagePath + ": " + error.message());
        std::filesystem::remove(staged, error);
        return "";
    }
    if (page.requester != 0)
        RemoveOlderPages(page);
    return page.pagePath;
}

} // namespace

std::string CDirectoryPages::Render(int kind, const std::string &profile, LONG requester,
                                    const std::u16string &xml)
{
    const std::string text = Utf16ToUtf8(xml);
    const std::string_view whole = text;
    return Render(kind, profile, requester, std::span(&whole, 1));
}

std::string CDirectoryPages::Render(int kind, const std::string &profile, LONG requester,
                                    std::span<const std::string_view> xml)
{
    const SPage page = PageOf(kind, profile, requester);
    return Rendered(page,
                    [&](const std::string &path) { CFileUtils::FormPiecesHTMLPage(xml, page.templatePath, path); });
}

std::string CDirectoryPages::Render(int kind, const std::string &profile, LONG requester,
                                    const std::string &xml)
{
    const SPage page = PageOf(kind, profile, requester);
    return Rendered(page, [&](const std::string &path) {
        CFileUtils::FormHTMLPage(xml, page.templatePath, path, EncodingFor("windows-1252"));
    });
}

std::string CDirectoryPages::EncodingFor(const std::string &label)
{
    const std::string language = GetLanguageCode();
    if (language == "zh_CN")
        return "gb2312";
    if (language == "ar_custom" && IsRtlSupported() == 1)
        return "windows-1255";
    return label;
}
