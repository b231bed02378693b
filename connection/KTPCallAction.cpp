/*
 * Collects an action, its call ids and an optional number, and turns them into one action element
 * under the user element.
 */
#include "connection/KTPCallAction.h"

CKTPCallAction::CKTPCallAction() { SetUserType("CallClient"); }

// Repeated calls add up and duplicates are kept, so each id passed in yields its own actionParam
// element.
void CKTPCallAction::AddCallIds(const std::vector<std::string> &callIds)
{
    m_callIds.insert(m_callIds.end(), callIds.begin(), callIds.end());
}

bool CKTPCallAction::BuildXML()
{
    CreateCommandHeaders();
    XmlNode user = AddUserHeader();
    XmlNode action = CreateChildElement(user, "action", "", "actionType", m_action);
    for (const std::string &callId : m_callIds)
        AddChildElement(action, "actionParam", callId, "actionParamName", "CallId");
    if (!m_number.empty())
        AddChildElement(action, "actionParam", m_number, "actionParamName", "Number");
    AddChildElement(user, "applicationId", GetApplicationId(), "", "");
    ReleaseDocument();
    return true;
}
