/*
 * Builds the request for a user's enhanced call logs in one of two forms, by page or by date
 * range. CreateXML chooses the form from the server version given to SetHeaderValues and the
 * process-wide software version. The date range is worked out by the two static time helpers,
 * which use the local zone of this machine.
 */
#include "dataprotocol/ZRIUserEnhancedCallLogsRequest.h"

#include "core/Utils.h"
#include "dataprotocol/ZRICommandFrame.h"
#include "dataprotocol/ZRIProtocolValues.h"

#include <cstdio>
#include <cstdlib>

void CZRIUserEnhancedCallLogsRequest::SetHeaderValues(const std::string &userId,
                                                      const std::string &serverVersion,
                                                      const std::string &sessionId)
{
    SetUserVersionSession(*this, userId, serverVersion, sessionId);
}

bool CZRIUserEnhancedCallLogsRequest::CreateXML()
{
    const int major = CUtils::GetMajorVersion(GetServerVersion());
    // For release 17 the software version must already have been received and stored. While that
    // text is empty, or differs from "17sp4" in any way, the older form below is sent.
    if (major >= 18 || (major == 17 && GetServerSoftwareVersion() == "17sp4"))
        return CreateXML17sp4();

    CreateCommandHeaders();
    AddSessionId();
    SetCommandAttributes(*this, m_pendingCommand, "UserEnhancedCallLogsGetListRequest16", true);
    AddUserId(m_pendingCommand);
    XmlNode paging = CreateChildElement(m_pendingCommand, "responsePagingControl", "", "", "");
    if (paging) {
        // Asks for one page only: indexes start at 1 and the page holds 20 entries.
        AddChildElement(paging, "responseStartIndex", "1", "", "");
        AddChildElement(paging, "responsePageSize", "20", "", "");
    }
    ReleaseDocument();
    return true;
}

bool CZRIUserEnhancedCallLogsRequest::CreateXML17sp4()
{
    CreateCommandHeaders();
    AddSessionId();
    SetCommandAttributes(*this, m_pendingCommand, "UserEnhancedCallLogsGetListRequest17sp4", true);
    AddUserId(m_pendingCommand);
    XmlNode range = CreateChildElement(m_pendingCommand, "dateTimeRange", "", "", "");
    if (range) {
        // Read once, so that both ends of the range come from the same moment even if a month ends
        // in between.
        const std::time_t now = CurrentTime();
        AddChildElement(range, "startDateTime", FormatLocalTime(StartOfPreviousMonth(now)), "", "");
        AddChildElement(range, "endDateTime", FormatLocalTime(now), "", "");
    }
    ReleaseDocument();
    return true;
}

// Works on the broken-down local time and lets mktime normalise it: 15 March 2024 10:30 becomes 1
// February 2024 00:00, and any day in January 2024 becomes 1 December 2023.
std::time_t CZRIUserEnhancedCallLogsRequest::StartOfPreviousMonth(std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    // Without this, 31 March would turn into 31 February, which mktime would carry into March
    // again.
    local.tm_mday = 1;
    local.tm_mon -= 1; // mktime carries January back to December of the year before
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // localtime_r filled in the flag for now. Kept for a start date on the other side of a clock
    // change, it would move the result by an hour, possibly into the month before.
    local.tm_isdst = -1; // the zone's rules for that date decide
    return std::mktime(&local);
}

std::string CZRIUserEnhancedCallLogsRequest::FormatLocalTime(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // The offset in effect at that moment, daylight saving included.
    const long eastMinutes = local.tm_gmtoff / 60;
    const long magnitude = std::labs(eastMinutes);
    char offset[48];
    // The sign is written by itself, so hours and minutes must come from the magnitude. An offset
    // of -12600 seconds is -210 minutes and gives "-03:30"; dividing the signed value would put a
    // minus in both parts.
    std::snprintf(offset, sizeof offset, "%c%02ld:%02ld", eastMinutes > 0 ? '+' : '-', magnitude / 60,
                  magnitude % 60);
    return std::string(text) + offset;
}
