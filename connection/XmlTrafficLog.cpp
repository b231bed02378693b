#include "connection/XmlTrafficLog.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/files/HeldAppends.h"
#include "platform/files/PrivateFile.h"
#include "platform/sync/CriticalSection.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <strings.h>


namespace {

constexpr const char *kReceivedHeading = "Received XML message from ZRS:";

struct TrafficLog {
    std::atomic<bool> enabled{false};
    CCriticalSection lock; // guards everything below
    long maximumSize = 0;
    std::FILE *file = nullptr;
    bool full = false; // the cap has turned an entry away since the file was opened
    platform::CHeldAppends appends; // knows where the open file ends
};

TrafficLog &Log()
{
    static TrafficLog log;
    return log;
}

// Under the log's lock, with the file open: writes the parts of one entry to the end of the file in
// one write, so that another program writing the same log never cuts into it.
void WriteLocked(TrafficLog &log, std::initializer_list<std::string_view> parts)
{
    log.appends.Append(::fileno(log.file), parts);
}

// Under the log's lock, with the file open: whether the cap turns away an entry of `textSize` bytes
// of text. The cap counts the text, not the entry's heading, so the file may end a little beyond it.
// The first entry it turns away leaves a last line saying so, as the general log does; every later
// one is dropped too, even one short enough to fit, so that line stays the last word on them.
bool CapTurnsAway(TrafficLog &log, std::size_t textSize)
{
    if (log.full)
        return true;
    // The cap is the file's: another program's entries count too.
    const long end = log.appends.End();
    if (end >= 0 && end + static_cast<long>(textSize) <= log.maximumSize)
        return false;
    log.full = true;
    const std::string line = LogSizeCapLine(log.maximumSize) + "\n";
    constexpr std::string_view kWarning = " | WARNING | ZRS\n\t";
    const std::string_view timestamp = CurrentTimestamp();
    WriteLocked(log, {timestamp, kWarning, line});
    return true;
}

// Writes one entry of text whose secrets are already masked, followed by `tail`: its pieces go to
// the file in one write, without being copied into one text first (a directory answer runs to tens
// of kilobytes). The stream's buffer is always empty between entries, so the file's descriptor is
// written directly.
void RecordMasked(const char *heading, std::string_view masked, std::string_view tail)
{
    TrafficLog &log = Log();
    if (masked.empty() || !log.enabled.load())
        return;
    const std::string_view timestamp = CurrentTimestamp();
    constexpr std::string_view kLevel = " | DEBUG | ZRS\n\t";
    const std::string_view headingText(heading);

    CSingleLock lock(&log.lock);
    if (!log.file || CapTurnsAway(log, masked.size() + tail.size()))
        return;
    WriteLocked(log, {timestamp, kLevel, headingText, "\n", masked, tail});
}

void Record(const char *heading, const std::string &text)
{
    if (text.empty() || !Log().enabled.load())
        return;
    std::string buffer;
    RecordMasked(heading, MaskedXml(text, buffer), {});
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

// Whether `lower` (lower-case) occurs in the text with the letter at `at` of it where the text holds
// `letter` in either case.
bool HasAround(std::string_view text, char letter, std::string_view lower, std::size_t at)
{
    for (const char c : {letter, static_cast<char>(letter - ('a' - 'A'))})
        for (const char *p = text.data();
             (p = static_cast<const char *>(std::memchr(p, c, text.data() + text.size() - p))); ++p) {
            const std::size_t position = static_cast<std::size_t>(p - text.data());
            if (position >= at && EqualNames(text.substr(position - at, lower.size()), lower))
                return true;
        }
    return false;
}

// Whether the text may hold a secret at all: the name of every element that holds one ends in
// "password" or is "sessionKey" (any letter case), so a text with neither "ssword" nor "sessionkey"
// in it has none. A few passes of memchr, far cheaper than reading every tag (most documents hold
// no secret).
bool MayHoldSecret(std::string_view text)
{
    return !text.empty() && (HasAround(text, 'w', "ssword", 2) || HasAround(text, 'k', "sessionkey", 7));
}

// Appends to `masked` the text up to each secret with the secret replaced by the mask, and returns
// how far the text is taken: the rest, from there on, is the caller's to append. Appends nothing
// when the text holds no secret.
std::size_t AppendMaskedPieces(const std::string &text, std::string &masked)
{
    if (!MayHoldSecret(text))
        return 0;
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
    // Empties the file unless the server program of another session of the user writes it now.
    log.file = platform::OpenSharedAppendFile(GetLogFilePath(kXmlTrafficLogFileName));
    log.appends.Open(log.file ? ::fileno(log.file) : -1);
    log.full = false;
}

void CloseXmlTrafficLog()
{
    TrafficLog &log = Log();
    CSingleLock lock(&log.lock);
    if (log.file) {
        log.appends.WriteHeld(::fileno(log.file));
        std::fclose(log.file);
    }
    log.file = nullptr;
}

void HoldXmlTrafficLogEntries(bool hold)
{
    TrafficLog &log = Log();
    CSingleLock lock(&log.lock);
    log.appends.Hold(hold, log.file ? ::fileno(log.file) : -1);
}

void LogReceivedXml(const std::string &text) { Record(kReceivedHeading, text); }

void LogReceivedMaskedXml(const std::string &masked) { RecordMasked(kReceivedHeading, masked, "\n\n"); }

void LogSentXml(const std::string &text) { Record("Sent XML message to ZRS:", text); }

std::string MaskXmlSecrets(const std::string &text)
{
    std::string masked;
    const std::size_t copied = AppendMaskedPieces(text, masked);
    masked.append(text, copied, std::string::npos);
    return masked;
}

const std::string &MaskedXml(const std::string &text, std::string &buffer)
{
    buffer.clear();
    const std::size_t copied = AppendMaskedPieces(text, buffer);
    if (buffer.empty()) // nothing was masked: every piece appended ends in the mask
        return text;
    buffer.append(text, copied, std::string::npos);
    return buffer;
}
