#pragma once
// The user's personal phone list: UserPersonalPhoneListGetListRequest with the user id.

#include "connection/ZRIXMLMessage.h"

class CZRIPersonalDirectoryRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                         const std::string &sessionId);
};
