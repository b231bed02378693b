#pragma once
// The basic call log list: placed, received and missed entries. An answer with a summary is an
// error answer: `rejected` is set and the lists stay empty.

#include "connection/ZRIXMLMessage.h"

#include <string>
#include <vector>

struct SCallLogEntry {
    bool isEnhanced = false; // read from the extended entries of the 17sp4 form
    std::string countryCode;
    std::string callLogId;
    std::string phoneNumber;
    std::u16string name;
    std::string time;     // the server's time stamp as local time
    std::string duration; // HH:MM:SS (17sp4 entries only)
    std::string serviceInvocationCalledNumber;
    std::string serviceInvocationDisposition;
    std::string outgoingDnis;
};

class CZRIUserCallLogsResponse : public CZRIXMLMessage {
public:
    CZRIUserCallLogsResponse();

    bool ParseXML() override;
    const std::vector<SCallLogEntry> &GetPlacedCalls() const { return m_placedCalls; }
    const std::vector<SCallLogEntry> &GetReceivedCalls() const { return m_receivedCalls; }
    const std::vector<SCallLogEntry> &GetMissedCalls() const { return m_missedCalls; }
    bool IsRejected() const { return m_rejected; }

protected:
    // Reads the child shared by both forms into the entry; false when the child is not one of them.
    static bool ReadCommonField(const XmlNode &child, SCallLogEntry &entry);
    // Sets `rejected` when the document carries a summary (an error answer).
    bool IsErrorAnswer();

    std::vector<SCallLogEntry> m_placedCalls;
    std::vector<SCallLogEntry> m_missedCalls;
    std::vector<SCallLogEntry> m_receivedCalls;
    bool m_rejected = false;

private:
    static void FillList(const XmlNodeList &nodes, std::vector<SCallLogEntry> &list);
};
