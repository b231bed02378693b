#pragma once
// The enhanced call log list, in the form the server's release takes:
//   UserEnhancedCallLogsGetListRequest16: userId, responsePagingControl (start 1, page size 20)
//   UserEnhancedCallLogsGetListRequest17sp4: userId, dateTimeRange from 00:00 local time on the
//     first day of the previous month to now, each with the zone's offset at that moment
// Servers from release 18 on, and release 17 with software version "17sp4", take the 17sp4 form.

#include "connection/ZRIXMLMessage.h"

#include <ctime>

class CZRIUserEnhancedCallLogsRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    virtual bool CreateXML17sp4();
    void SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                         const std::string &sessionId);

    // "%Y-%m-%dT%H:%M:%S" of the local time at `when`, followed by the zone's offset from UTC at
    // that moment ("+01:00", "-05:00"; an offset of zero is written "-00:00").
    static std::string FormatLocalTime(std::time_t when);
    // 00:00:00 local time on the first day of the month before the one of `now`.
    static std::time_t StartOfPreviousMonth(std::time_t now);

protected:
    // The current time; tests replace it.
    virtual std::time_t CurrentTime() const { return std::time(nullptr); }
};
