#include "connection/XmlTrafficLog.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/files/PrivateFile.h"
#include "platform/sync/CriticalSection.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <string_view>
#include <strings.h>

namespace {

struct TrafficLog {
    std::atomic<bool> enabled{false};
    CCriticalSection lock; // guards everything below
    long maximumSize = 0;
    std::FILE *file = nullptr;
    long position = 0;
};

TrafficLog &Log()
{
    static TrafficLog log;
    return log;
}

void Record(const char *heading, const std::string &text)
{
    TrafficLog &log = Log();
    if (text.empty() || !log.enabled.load())
        return;
    const std::string masked = MaskXmlSecrets(text);
    const std::string entry = GetTimestamp() + " | DEBUG | ZRS\n\t" + heading + "\n" + masked;

    CSingleLock lock(&log.lock);
    if (!log.file)
        return;
    log.position = std::ftell(log.file);
    // The cap counts the text, not the entry's heading: the file may end a little beyond it.
    if (log.position < 0 || log.position + static_cast<long>(masked.size()) > log.maximumSize)
        return;
    std::fwrite(entry.data(), 1, entry.size(), log.file);
    std::fflush(log.file);
}

// ---- masking ------------------------------------------------------------------------------

constexpr const char *kSecretElements[] = {"password",    "signedPassword", "securePassword",
                                           "oldPassword", "newPassword",    "personalMailServerPassword"};
constexpr const char *kMask = "********";

bool EndsName(char c) { return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c)); }

bool IsSecretElement(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    const std::string local(colon == std::string_view::npos ? name : name.substr(colon + 1));
    return std::any_of(std::begin(kSecretElements), std::end(kSecretElements),
                       [&](const char *secret) { return ::strcasecmp(local.c_str(), secret) == 0; });
}

// The position of the ">" that ends the start tag whose name ends at `from`, stepping over quoted
// attribute values; npos when the tag is not complete.
std::size_t StartTagEnd(const std::string &text, std::size_t from)
{
    char quote = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char c = text[i];
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (c == '>')
            return i;
    }
    return std::string::npos;
}

// Where the end tag of `name` starts at or after `from`, stepping over CDATA sections; the end of
// the text when there is none.
std::size_t EndTagStart(const std::string &text, std::string_view name, std::size_t from)
{
    constexpr std::string_view kCDataStart = "<![CDATA[";
    const std::string endTag = "</" + std::string(name);
    for (std::size_t at = text.find('<', from); at != std::string::npos; at = text.find('<', at + 1)) {
        if (text.compare(at, kCDataStart.size(), kCDataStart) == 0) {
            at = text.find("]]>", at + kCDataStart.size());
            if (at == std::string::npos)
                break;
            continue;
        }
        const std::size_t after = at + endTag.size();
        if (text.compare(at, endTag.size(), endTag) == 0 &&
            (after == text.size() || text[after] == '>' || std::isspace(static_cast<unsigned char>(text[after]))))
            return at;
    }
    return text.size();
}

} // namespace

void SetXmlTrafficLogOptions(bool enabled, long maximumSize)
{
    TrafficLog &log = Log();
    CSingleLock lock(&log.lock);
    log.enabled = enabled;
    log.maximumSize = maximumSize;
}

void OpenXmlTrafficLog()
{
    TrafficLog &log = Log();
    CSingleLock lock(&log.lock);
    if (!log.enabled.load() || log.file)
        return;
    log.file = platform::OpenPrivateFile(GetLogFilePath(kXmlTrafficLogFileName), "w");
    log.position = 0;
}

void CloseXmlTrafficLog()
{
    TrafficLog &log = Log();
    CSingleLock lock(&log.lock);
    if (log.file)
        std::fclose(log.file);
    log.file = nullptr;
}

void LogReceivedXml(const std::string &text) { Record("Received XML message from ZRS:", text); }

void LogSentXml(const std::string &text) { Record("Sent XML message to ZRS:", text); }

std::string MaskXmlSecrets(const std::string &text)
{
    std::string masked;
    std::size_t copied = 0;
    std::size_t open = text.find('<');
    while (open != std::string::npos) {
        std::size_t nameEnd = open + 1;
        while (nameEnd < text.size() && !EndsName(text[nameEnd]))
            ++nameEnd;
        const std::string_view name(text.data() + open + 1, nameEnd - open - 1);
        std::size_t next = open + 1;
        if (IsSecretElement(name)) {
            const std::size_t tagEnd = StartTagEnd(text, nameEnd);
            if (tagEnd == std::string::npos)
                break;
            next = tagEnd + 1;
            if (text[tagEnd - 1] != '/') {
                const std::size_t contentEnd = EndTagStart(text, name, next);
                if (contentEnd > next) {
                    masked.append(text, copied, next - copied).append(kMask);
                    copied = contentEnd;
                }
                next = contentEnd;
            }
        }
        open = text.find('<', next);
    }
    return masked.append(text, copied, std::string::npos);
}
