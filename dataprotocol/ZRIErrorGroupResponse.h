#pragma once
// The server's rejection of the user-level phone directory request ("[Error 6004] ZRI XML
// Request validation error" echoing UserPhoneDirectoryGetListRequest). Carries no data; the
// contact controller asks again with the group-level command.

#include "connection/ZRIXMLMessage.h"

class CZRIErrorGroupResponse : public CZRIXMLMessage {
public:
    CZRIErrorGroupResponse();
};
