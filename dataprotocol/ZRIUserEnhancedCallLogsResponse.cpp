/*
 * Reads the enhanced call log answer into the lists inherited from the basic one. With the 17sp4
 * flag set, ParseXML tries the extended entries first and falls back to the plain callLog elements
 * when none are read. An extended entry is gathered in two steps: ReadExtendedField collects the
 * raw values, then the type, indicator and times decide number, name and duration. Both paths end
 * in AddByType, which picks the list.
 */
#include "dataprotocol/ZRIUserEnhancedCallLogsResponse.h"

#include "core/ResourceLoader.h"
#include "core/Utils.h"
#include "dataprotocol/ZRITableReader.h"
#include "platform/win/TextConversion.h"

#include <cstdio>
#include <cstdlib>

namespace {

// These two are ids handed to ResourceLoader::GetString for a party whose name or number is empty.
constexpr int kPrivateText = 346;
constexpr int kUnavailableText = 344;

// A millisecond time; 64 bits because today's epoch milliseconds exceed 32 bits.
std::int64_t ReadMilliseconds(const XmlNode &node) { return std::strtoll(node.text().c_str(), nullptr, 10); }

// Chooses the text for an empty name or number. The variant lets each caller accept its own
// indicator: "Anonymous URI" hides the number but not the name, for which it gives the unavailable
// text. The comparison is exact, including case.
int AbsentPartyText(const std::string &indicator, const char *anonymousVariant)
{
    const bool hidden =
        indicator == "Anonymous" || indicator == anonymousVariant || indicator == "Anonymous Unavailable";
    return hidden ? kPrivateText : kUnavailableText;
}

// The values of an extended entry that the type decides about.
struct SPresentation {
    // Held apart from the entry because the children can come in any order, and which party is
    // shown is known only once the type has been read.
    std::string type;
    std::string callingNumber;
    std::u16string callingName;
    std::string indicator;
    std::string calledNumber;
    std::u16string calledName;
    std::int64_t detachedTime = 0;
    std::int64_t releaseTime = 0;
    std::int64_t answerTime = 0;
};

// Stores one child in the entry or in the values, according to its name. Names are matched without
// regard to case, a child with an unknown name is ignored, and a repeated one overwrites the
// earlier value.
void ReadExtendedField(const XmlNode &child, SCallLogEntry &entry, SPresentation &values)
{
    // Pairs each element name with the string it fills; a new plain text field needs only a line
    // here. The wide texts and the converted time are handled separately at the end.
    const std::pair<const char *, std::string *> texts[] = {
        {"callLogType", &values.type},
        {"countrycode", &entry.countryCode},
        {"callLogId", &entry.callLogId},
        {"callingPresentationNumber", &values.callingNumber},
        {"callingPresentationIndicator", &values.indicator},
        {"calledNumber", &values.calledNumber},
        {"serviceInvocationCalledNumber", &entry.serviceInvocationCalledNumber},
        {"serviceInvocationDisposition", &entry.serviceInvocationDisposition},
        {"outgoingDnis", &entry.outgoingDnis},
    };
    for (const auto &[name, field] : texts)
        if (IsNamedNoCase(child, name)) {
            *field = child.text();
            return;
        }
    const std::pair<const char *, std::int64_t *> times[] = {{"detachedTime", &values.detachedTime},
                                                             {"releaseTime", &values.releaseTime},
                                                             {"answerTime", &values.answerTime}};
    for (const auto &[name, field] : times)
        if (IsNamedNoCase(child, name)) {
            *field = ReadMilliseconds(child);
            return;
        }
    if (IsNamedNoCase(child, "callingPresentationName"))
        values.callingName = child.textWide();
    else if (IsNamedNoCase(child, "calledDirectoryName"))
        values.calledName = child.textWide();
    else if (IsNamedNoCase(child, "name"))
        entry.name = child.textWide();
    else if (IsNamedNoCase(child, "time"))
        entry.time = CUtils::ServerTimeToLocalTime(child.text());
}

} // namespace

// The message type is the one set by the base class constructor; only the name is replaced here.
CZRIUserEnhancedCallLogsResponse::CZRIUserEnhancedCallLogsResponse(bool is17sp4) : m_is17sp4(is17sp4)
{
    SetMessageName("ZRIUserEnhancedCallLogsResponse");
}

// Treats an answer without a row count as rejected. Only a missing or empty count does this: the
// text "0" passes and simply leads to empty lists.
bool CZRIUserEnhancedCallLogsResponse::HasRowCount()
{
    XmlNode rows = m_document.selectSingleNode("//totalNumberOfRows");
    if (!rows || !rows.firstChild() || rows.text().empty()) {
        m_rejected = true;
        return false;
    }
    return true;
}

// The type must match exactly, including case. An entry with another type, or with none, goes into
// no list.
void CZRIUserEnhancedCallLogsResponse::AddByType(const std::string &type, const SCallLogEntry &entry)
{
    if (type == "Placed")
        m_placedCalls.push_back(entry);
    else if (type == "Received")
        m_receivedCalls.push_back(entry);
    else if (type == "Missed")
        m_missedCalls.push_back(entry);
}

bool CZRIUserEnhancedCallLogsResponse::ParseXML()
{
    if (IsErrorAnswer())
        return true;
    // False can mean two things. Without extended entries the plain form is read below; without a
    // row count the answer is already marked rejected, and the check below fails again and ends
    // the parsing.
    if (m_is17sp4 && ParseExtendedCallLogs())
        return true;
    if (!HasRowCount())
        return true;
    for (const XmlNode &node : m_document.selectNodes("//callLog")) {
        SCallLogEntry entry;
        std::string type;
        // The type is not a field of the entry, so it is picked out here and everything else goes
        // to the reader shared with the basic list.
        for (const XmlNode &child : node.childNodes())
            if (IsNamedNoCase(child, "callLogType"))
                type = child.text();
            else
                ReadCommonField(child, entry);
        AddByType(type, entry);
    }
    return true;
}

bool CZRIUserEnhancedCallLogsResponse::ParseExtendedCallLogs()
{
    if (!HasRowCount())
        return false;
    const XmlNodeList logs = m_document.selectNodes("//extendedCallLog");
    // Both element names have to occur somewhere in the document. Returning false at this point
    // has not touched the lists, so the fallback starts clean.
    if (!m_document.selectSingleNode("//extendedEntry") || logs.length() == 0)
        return false;
    for (const XmlNode &node : logs) {
        SCallLogEntry entry;
        entry.isEnhanced = true;
        SPresentation values;
        for (const XmlNode &child : node.childNodes())
            ReadExtendedField(child, entry, values);
        // Has to follow the loop, since the times are complete only after all children have been
        // read.
        entry.duration = FormatDuration(values.answerTime, values.detachedTime, values.releaseTime);
        // A placed call shows the party that was called, any other type the party that called.
        // Only the calling side gets a substitute text when it is empty; an empty called number or
        // name stays empty.
        if (values.type == "Placed") {
            entry.phoneNumber = values.calledNumber;
            entry.name = values.calledName;
        } else {
            entry.phoneNumber = GetCallingNumber(values.indicator, values.callingNumber);
            entry.name = GetCallingName(values.indicator, values.callingName);
        }
        AddByType(values.type, entry);
    }
    return true;
}

// Measures from the answer to the end of the call, where the detached time is preferred to the
// release time. Answer 1000, detached 0 and release 3726000 leave 3725000 ms, or 3725 seconds,
// which gives "01:02:05".
std::string CZRIUserEnhancedCallLogsResponse::FormatDuration(std::int64_t answerTime,
                                                             std::int64_t detachedTime,
                                                             std::int64_t releaseTime)
{
    std::int64_t end = 0;
    if (answerTime != 0 && detachedTime != 0)
        end = detachedTime;
    else if (answerTime != 0 && releaseTime != 0)
        end = releaseTime;
    else
        return "";
    // Whole seconds only: the division drops the remaining milliseconds, so 1999 ms counts as 1
    // second.
    const long long seconds = (end - answerTime) / 1000;
    char text[32];
    // The hours wrap at 24, so a span of 25 hours is written "01:00:00".
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", (seconds / 3600) % 24, (seconds / 60) % 60,
                  seconds % 60);
    return text;
}

std::u16string CZRIUserEnhancedCallLogsResponse::GetCallingName(const std::string &indicator,
                                                                const std::u16string &name)
{
    // A name that was delivered is shown as it is, whatever the indicator says; the indicator
    // matters only for an empty one. GetCallingNumber follows the same rule.
    if (!name.empty())
        return name;
    // The resource text is converted because names are kept as UTF-16, while numbers are plain
    // strings.
    return Utf8ToUtf16(ResourceLoader::GetString(AbsentPartyText(indicator, "Anonymous Name")));
}

std::string CZRIUserEnhancedCallLogsResponse::GetCallingNumber(const std::string &indicator,
                                                               const std::string &number)
{
    if (!number.empty())
        return number;
    return ResourceLoader::GetString(AbsentPartyText(indicator, "Anonymous URI"));
}
