#pragma once
// The basic call log list: UserBasicCallLogsGetListRequest14sp4 with the user id.

#include "connection/ZRIXMLMessage.h"

class CZRIUserCallLogsRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                         const std::string &sessionId);
};
