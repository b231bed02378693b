#include "control/DirectoryPages.h"

#include "core/FileUtils.h"
#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "platform/win/TextConversion.h"

#include <string_view>
#include <utility>

namespace {

// The file names of each directory kind's template and page, without their extensions.
constexpr std::pair<int, const char *> kPageNames[] = {
    {0, "GroupDirectory"}, {1, "PersonalDirectory"}, {2, "SpeedDials"},
    {4, "CallHistory"},    {5, "SearchResults"},
};

struct SPage {
    std::string templatePath;
    std::string pagePath; // "" when there is no page to write
};

SPage PageOf(int kind, const std::string &profile)
{
    for (const auto &[pageKind, name] : kPageNames) {
        if (pageKind == kind)
            return {GetConfFilePath(std::string(name) + ".xsl"),
                    GetProfileConfFilePath(std::string(name) + ".html", profile)};
    }
    return {};
}

} // namespace

std::string CDirectoryPages::Render(int kind, const std::string &profile, const std::u16string &xml)
{
    const SPage page = PageOf(kind, profile);
    if (page.pagePath.empty())
        return "";
    CFileUtils::FormUtf8HTMLPage(Utf16ToUtf8(xml), page.templatePath, page.pagePath, EncodingFor("utf-8"));
    return page.pagePath;
}

std::string CDirectoryPages::Render(int kind, const std::string &profile, const std::string &xml)
{
    const SPage page = PageOf(kind, profile);
    if (page.pagePath.empty())
        return "";
    CFileUtils::FormHTMLPage(xml, page.templatePath, page.pagePath, EncodingFor("windows-1252"));
    return page.pagePath;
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
