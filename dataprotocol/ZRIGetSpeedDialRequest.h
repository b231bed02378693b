#pragma once
// Both speed-dial lists in one document: UserSpeedDial8GetListRequest, then
// UserSpeedDial100GetListRequest17sp1, each with the user id.

#include "connection/ZRIXMLMessage.h"

class CZRIGetSpeedDialRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                         const std::string &sessionId);
};
