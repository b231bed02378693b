#include "control/DirectoryPages.h"

#include "core/FileUtils.h"
#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "platform/files/KnownFolders.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <filesystem>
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

SPage PageOf(int kind, const std::string &profile, LONG requester)
{
    for (const auto &[pageKind, name] : kPageNames) {
        if (pageKind == kind) {
            const std::string file =
                requester == 0 ? std::string(name) : std::string(name) + "-" + std::to_string(requester);
            return {profile, name, GetConfFilePath(std::string(name) + ".xsl"),
                    GetProfileConfFilePath(file + ".html", profile), requester};
        }
    }
    return {};
}

// Whether `file` is a requester's page of the kind `name` ("SearchResults-3.html").
bool IsRequestersPage(const std::string &file, const std::string &name)
{
    const std::string head = name + "-", tail = ".html";
    if (file.size() <= head.size() + tail.size() || !file.starts_with(head) || !file.ends_with(tail))
        return false;
    const std::string_view number(file.data() + head.size(), file.size() - head.size() - tail.size());
    const std::size_t digits = number.starts_with('-') ? 1 : 0;
    return number.size() > digits && number.find_first_not_of("0123456789", digits) == std::string_view::npos;
}

// Keeps the newest kRequestersKept requesters' pages of the page's kind, `page` among them.
void RemoveOldestRequestersPages(const SPage &page)
{
    namespace fs = std::filesystem;
    std::error_code error;
    std::vector<std::pair<fs::file_time_type, fs::path>> pages;
    for (const fs::directory_entry &entry :
         fs::directory_iterator(fs::path(page.pagePath).parent_path(), error))
        if (IsRequestersPage(entry.path().filename().string(), page.name))
            pages.emplace_back(entry.last_write_time(error), entry.path());
    if (pages.size() <= CDirectoryPages::kRequestersKept)
        return;
    std::sort(pages.begin(), pages.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    for (std::size_t i = CDirectoryPages::kRequestersKept; i < pages.size(); ++i)
        if (pages[i].second != fs::path(page.pagePath) && !fs::remove(pages[i].second, error) && error)
            LogEntry(LOG_WARNING, kClass, "Render",
                     "Could not remove the older page " + pages[i].second.string() + ": " + error.message());
}

// The clients make the user's profile folder once they hear of the log-in, which is after the
// log-in's own speed dials page on a user's first log-in: a page whose folder is missing makes it
// as they do. A folder that cannot be made shows as a page that could not be written.
void MakeProfileFolderWhenMissing(const std::string &profile)
{
    if (!platform::FolderExists(GetProfileConfFilePath("", profile)))
        CreateProfileFolder(profile);
}

// The path to announce once `form` has rendered the page: only a page (or its error page) that
// was written anew. What an earlier result left at the path goes first, so a write that fails
// (a profile folder that cannot be made, a full disk) never has a stale page announced as this
// result's.
template <class Form> std::string Rendered(const SPage &page, Form form)
{
    if (page.pagePath.empty())
        return "";
    MakeProfileFolderWhenMissing(page.profile);
    std::error_code error;
    std::filesystem::remove(page.pagePath, error);
    if (error) {
        LogEntry(LOG_ERROR, kClass, "Render", "Could not replace " + page.pagePath + ": " + error.message());
        return "";
    }
    form();
    if (!std::filesystem::is_regular_file(page.pagePath, error)) {
        LogEntry(LOG_ERROR, kClass, "Render",
                 "No page was written at " + page.pagePath + ": none is announced");
        return "";
    }
    if (page.requester != 0)
        RemoveOldestRequestersPages(page);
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
    return Rendered(page, [&] { CFileUtils::FormPiecesHTMLPage(xml, page.templatePath, page.pagePath); });
}

std::string CDirectoryPages::Render(int kind, const std::string &profile, LONG requester,
                                    const std::string &xml)
{
    const SPage page = PageOf(kind, profile, requester);
    return Rendered(page, [&] {
        CFileUtils::FormHTMLPage(xml, page.templatePath, page.pagePath, EncodingFor("windows-1252"));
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
