/*
 * Builds the opening registration document; the headers come first because the user element hangs
 * under the command data they create.
 */
#include "connection/KTPRegisterAuthentication.h"

CKTPRegisterAuthentication::CKTPRegisterAuthentication()
{
    SetUserType("CallClient");
    SetBuildVariant(&CXMLMessage::BuildXML);
}

bool CKTPRegisterAuthentication::BuildXML()
{
    CreateCommandHeaders();
    XmlNode user = AddUserHeader();
    AddChildElement(user, "id", GetId(), "", "");
    AddChildElement(user, "applicationId", GetApplicationId(), "", "");
    ReleaseDocument();
    return true;
}
