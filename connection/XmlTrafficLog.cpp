#include "connection/XmlTrafficLog.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/files/PrivateFile.h"
#include "platform/sync/CriticalSection.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string_view>
#include <strings.h>

namespace {

constexpr const char *kReceivedHeading = "Received XML message from ZRS:";

struct TrafficLog {
    std::atomic<bool> enabled{false};
    CCriticalSection lock; // guards everything below
    long maximumSize = 0;
    std::FILE *file = nullptr;
    long position = 0; // where the next entry goes: the file is only ever written here
};

TrafficLog &Log()
{
    static TrafficLog log;
    return log;
}

// Writes one entry of text whose secrets are already masked, followed by `tail`.
void RecordMasked(const char *heading, std::string_view masked, std::string_view tail)
{
    TrafficLog &log = Log();
    if (masked.empty() || !log.enabled.load())
        return;
    std::string entry = GetTimestamp();
    entry.reserve(entry.size() + 32 + masked.size() + tail.size());
    entry.append(" | DEBUG | ZRS\n\t").append(heading).append("\n").append(masked).append(tail);

    CSingleLock lock(&log.lock);
    if (!log.file)
        return;
    // The cap counts the text, not the entry's heading: the file may end a little beyond it.
    if (log.position < 0 || log.position + static_cast<long>(masked.size() + tail.size()) > log.maximumSize)
        return;
    if (std::fwrite(entry.data(), 1, entry.size(), log.file) == entry.size())
        log.position += static_cast<long>(entry.size());
    else
        log.position = std::ftell(log.file); // what did reach the file
    std::fflush(log.file);
}

void Record(const char *heading, const std::string &text)
{
    if (!text.empty() && Log().enabled.load())
        RecordMasked(heading, MaskXmlSecrets(text), {});
}

// ---- masking ------------------------------------------------------------------------------

// The elements whose content is secret, and those that carry their secret in an attribute (the
// session key of the registration).
struct SSecret {
    std::string_view element;
    const char *attribute; // null: the element's content is the secret
};
constexpr SSecret kSecrets[] = {
    {"password", nullptr},    {"signedPassword", nullptr}, {"securePassword", nullptr},
    {"oldPassword", nullptr}, {"newPassword", nullptr},    {"personalMailServerPassword", nullptr},
    {"sessionKey", "key"},
};
constexpr const char *kMask = "********";

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool EndsName(char c) { return c == '>' || c == '/' || c == '=' || IsSpace(c); }

// The name without its namespace prefix.
std::string_view LocalName(std::string_view name)
{
    const std::size_t colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// The two names are equal, whatever the letter case. No allocation, and a length check first.
bool EqualNames(std::string_view name, std::string_view wanted)
{
    return name.size() == wanted.size() && ::strncasecmp(name.data(), wanted.data(), wanted.size()) == 0;
}

bool NameIs(std::string_view name, std::string_view wanted) { return EqualNames(LocalName(name), wanted); }

// What the element of this name keeps secret; null for all but a few. One lookup for every tag of
// every document.
const SSecret *SecretOf(std::string_view element)
{
    const std::string_view local = LocalName(element);
    for (const SSecret &secret : kSecrets)
        if (EqualNames(local, secret.element))
            return &secret;
    return nullptr;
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
            (after == text.size() || text[after] == '>' || IsSpace(text[after])))
            return at;
    }
    return text.size();
}

// Appends the start tag's text from `copied` on to `masked`, with the value of the attribute
// masked, and returns how far the text is copied. The tag runs from `from` (after the element's
// name) to `end`.
std::size_t MaskAttribute(const std::string &text, std::size_t from, std::size_t end, const char *attribute,
                          std::string &masked, std::size_t copied)
{
    std::size_t at = from;
    while (at < end) {
        while (at < end && (EndsName(text[at]) && text[at] != '='))
            ++at;
        const std::size_t nameStart = at;
        while (at < end && !EndsName(text[at]))
            ++at;
        const std::string_view name(text.data() + nameStart, at - nameStart);
        while (at < end && IsSpace(text[at]))
            ++at;
        if (at >= end || text[at] != '=') {
            at += name.empty() ? 1 : 0;
            continue;
        }
        ++at;
        while (at < end && IsSpace(text[at]))
            ++at;
        if (at >= end || (text[at] != '"' && text[at] != '\''))
            continue;
        const std::size_t valueStart = at + 1;
        const std::size_t close = text.find(text[at], valueStart);
        const std::size_t valueEnd = close == std::string::npos || close > end ? end : close;
        if (NameIs(name, attribute) && valueEnd > valueStart) {
            masked.append(text, copied, valueStart - copied).append(kMask);
            copied = valueEnd;
        }
        at = valueEnd + 1;
    }
    return copied;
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

void LogReceivedXml(const std::string &text) { Record(kReceivedHeading, text); }

void LogReceivedMaskedXml(const std::string &masked) { RecordMasked(kReceivedHeading, masked, "\n\n"); }

void LogSentXml(const std::string &text) { Record("Sent XML message to ZRS:", text); }

std::string MaskXmlSecrets(const std::string &text)
{
    std::string masked;
    MaskXmlSecrets(text, masked);
    return masked;
}

void MaskXmlSecrets(const std::string &text, std::string &masked)
{
    masked.clear();
    std::size_t copied = 0;
    std::size_t open = text.find('<');
    while (open != std::string::npos) {
        std::size_t nameEnd = open + 1;
        while (nameEnd < text.size() && !EndsName(text[nameEnd]))
            ++nameEnd;
        const std::string_view name(text.data() + open + 1, nameEnd - open - 1);
        std::size_t next = open + 1;
        const SSecret *secret = name.empty() ? nullptr : SecretOf(name);
        if (secret && secret->attribute) {
            // A start tag cut off still masks what it holds of the value.
            const std::size_t tagEnd = std::min(StartTagEnd(text, nameEnd), text.size());
            copied = MaskAttribute(text, nameEnd, tagEnd, secret->attribute, masked, copied);
            next = tagEnd;
        } else if (secret) {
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
    masked.append(text, copied, std::string::npos);
}
