#pragma once
// Clears call logs: UserCallLogsClearRequest14sp4 (no echo) with the user id and either
// deleteAllCallLogs "true" or deleteSpecifiedCallLogs holding one element per id of the
// placed, received and missed id texts (ids separated by spaces), in that order.

#include "connection/ZRIXMLMessage.h"

class CZRIUserCallLogsClearRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &userId, bool deleteAll, const std::string &missedCallLogIds,
                         const std::string &receivedCallLogIds, const std::string &placedCallLogIds,
                         const std::string &serverVersion, const std::string &sessionId);

private:
    void AddIds(const XmlNode &parent, const std::string &ids, const char *elementName);

    bool m_deleteAll = false;
    std::string m_placedCallLogIds;
    std::string m_receivedCallLogIds;
    std::string m_missedCallLogIds;
};
