/*
 * Sets only the name and type that identify this answer.
 */
#include "dataprotocol/ZRIErrorGroupResponse.h"

CZRIErrorGroupResponse::CZRIErrorGroupResponse()
{
    SetMessageName("ErrorGroupResponse");
    SetMessageType(3);
}
