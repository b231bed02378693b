/*
 * Builds the confirmation of a received message by creating the command headers first and then
 * hanging the id and the child elements on the user element.
 */
#include "connection/KTPAcknowledgementMessage.h"

CKTPAcknowledgementMessage::CKTPAcknowledgementMessage() { SetUserType("CallClient"); }

bool CKTPAcknowledgementMessage::BuildXML()
{
    CreateCommandHeaders();
    XmlNode user = AddUserHeader();
    AddAttribute(user, "id", GetId());
    AddChildElement(user, "message", "", "messageName", m_acknowledgedMessage);
    AddChildElement(user, "applicationId", GetApplicationId(), "", "");
    ReleaseDocument();
    return true;
}
