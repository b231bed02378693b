/*
 * Builds a status request whose command data holds only `user`.
 */
#include "connection/KTPServerStatusRequest.h"

bool CKTPServerStatusRequest::BuildXML()
{
    CreateCommandHeaders();
    AddUserHeader();
    ReleaseDocument();
    return true;
}
