#include "server_process/WebPopUrl.h"

#include "core/Logger.h"

#include "platform/registry/Registry.h"
#include "platform/sync/Process.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <unistd.h>

namespace {

constexpr const char *kClass = "CWebPopUrl";
constexpr const char *kBrowserCommandKey = "http\\shell\\open\\command";
// The most the browser command is read with, terminating zero included.
constexpr DWORD kMaxBrowserCommand = 260;
// Where no browser is registered, the desktop's own opener is used when it is installed.
constexpr const char *kFallbackOpener = "xdg-open";

std::string FindOnPath(const std::string &program)
{
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty())
            continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return "";
}

std::string Trim(const std::string &text)
{
    const char *blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string ToLower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace

bool CWebPopUrl::ReplacePlaceholder(const std::string &placeholder, const std::string &value, bool replaceAll)
{
    if (placeholder.empty())
        return false;
    std::size_t at = m_url.find(placeholder);
    if (at == std::string::npos)
        return false;
    if (!replaceAll)
        return true;
    while (at != std::string::npos) {
        m_url.replace(at, placeholder.size(), value);
        at = m_url.find(placeholder, at + value.size());
    }
    return true;
}

std::string CWebPopUrl::FillTemplate()
{
    // No placeholder begins another, so at most one matches at any position.
    const std::pair<const char *, std::string> values[] = {
        {"__REMOTE_PHONE__", m_remotePhone},
        {"__REMOTE_NAME__", m_remoteName},
        {"__USER__", m_user},
        {"__FIRST__", m_profile.firstName},
        {"__LAST__", m_profile.lastName},
        {"__EMAIL__", m_profile.email},
        {"__GROUP__", m_profile.groupName},
        {"__SERVICE_PROVIDER__", m_profile.serviceProviderName},
        {"__PHONE__", m_profile.phone},
        {"__CALL_TYPE__", m_callType},
    };
    // One pass over the template: a value is never read again, so a caller whose name spells a
    // placeholder gets that text in the address, not the user's data that it names.
    std::string filled;
    for (std::size_t at = 0; at < m_url.size();) {
        const auto found = std::find_if(std::begin(values), std::end(values), [&](const auto &entry) {
            return m_url.compare(at, std::strlen(entry.first), entry.first) == 0;
        });
        if (found == std::end(values)) {
            filled.push_back(m_url[at++]);
            continue;
        }
        filled += PercentEncoded(found->second);
        at += std::strlen(found->first);
    }
    m_url = Trim(filled);
    for (std::size_t at = m_url.find(' '); at != std::string::npos; at = m_url.find(' ', at + 3))
        m_url.replace(at, 1, "%20");
    return m_url;
}

bool CWebPopUrl::Launch()
{
    FillTemplate();
    // The browser would take such an address for one of its options.
    if (!m_url.empty() && m_url.front() == '-') {
        LogEntry(LOG_ERROR, kClass, "Launch", "The web pop address begins with \"-\"; it is not opened");
        return false;
    }
    std::string browser = GetDefaultBrowser();
    if (browser.empty())
        browser = FindOnPath(kFallbackOpener);
    if (browser.empty()) {
        LogEntry(LOG_ERROR, kClass, "Launch", "No web browser is registered; the web pop is not opened");
        return false;
    }
    return platform::StartDetachedProcess({browser, m_url});
}

std::string CWebPopUrl::GetDefaultBrowser()
{
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, kBrowserCommandKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return "";
    char buffer[kMaxBrowserCommand] = {};
    DWORD size = sizeof buffer;
    DWORD type = 0;
    const LSTATUS status = RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return "";
    std::string command(buffer, strnlen(buffer, std::min<std::size_t>(size, sizeof buffer)));
    const bool quoted = !command.empty() && command.front() == '"';
    if (quoted)
        command.erase(0, 1);
    const std::size_t exe = ToLower(command).find(".exe");
    if (exe != std::string::npos)
        return command.substr(0, exe + 4);
    // Without ".exe" (a program of this system): a quoted path ends at its closing quote.
    if (quoted)
        return command.substr(0, command.find('"'));
    return command;
}
