#pragma once
// The enhanced call log list in its 16 form (callLog elements with a type) or its 17sp4 form
// (extendedCallLog elements with presentation data and the call's times, from which the
// duration is worked out). A 17sp4 answer without extended entries is read as the 16 form.

#include "dataprotocol/ZRIUserCallLogsResponse.h"

#include <cstdint>

class CZRIUserEnhancedCallLogsResponse : public CZRIUserCallLogsResponse {
public:
    CZRIUserEnhancedCallLogsResponse() : CZRIUserEnhancedCallLogsResponse(false) {}
    explicit CZRIUserEnhancedCallLogsResponse(bool is17sp4);

    bool ParseXML() override;
    // True when it read the extended entries.
    virtual bool ParseExtendedCallLogs();

    // The calling party's name or number, or "Private" / "Unavailable" when it is empty.
    static std::u16string GetCallingName(const std::string &indicator, const std::u16string &name);
    static std::string GetCallingNumber(const std::string &indicator, const std::string &number);
    // HH:MM:SS of a span in milliseconds (hours within the day); empty when it cannot be worked
    // out (answer time 0, or neither end time set).
    static std::string FormatDuration(std::int64_t answerTime, std::int64_t detachedTime,
                                      std::int64_t releaseTime);

private:
    bool HasRowCount();
    void AddByType(const std::string &type, const SCallLogEntry &entry);

    bool m_is17sp4 = false;
};
