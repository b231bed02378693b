#pragma once
// The account's call logs: every search asks the server again (the enhanced list first, the
// basic one when that answer cannot be read) and shows every entry, whatever the search text.
// Placed calls are shown without the prefixes the user dials, from the contact controller's
// dialling settings.

#include "directories/QXZRIServerContactDirectory.h"

#include <string>
#include <vector>

struct SCallLogEntry;

class CQXZRICallHistoryDirectory : public CQXZRIServerContactDirectory {
public:
    std::string GetName() override { return "QXCallHistory"; }
    void RequestDirectory() override;
    int ProcessResponse(CGenericMessage *message) override;
    // Every entry of the last answer.
    std::vector<CQXContact> GetResults() override;

    // One contact per entry, appended to the contacts; `callType` is "DialedCalls",
    // "MissedCalls" or "ReceivedCalls".
    void AddCallLogEntries(const std::vector<SCallLogEntry> &entries, const std::string &callType);
    // The server's redirection type in the user's language; empty (and logged) for an unknown one.
    static std::string GetLocalizedRedirectionType(const std::string &type);

private:
    // The number to show for a placed call: without the dial-out prefix (and the national prefix
    // before it) when the number is longer than an extension.
    std::string ShownNumber(const std::string &number, const std::string &callType);
};
