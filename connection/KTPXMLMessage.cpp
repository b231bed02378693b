/*
 * Builds the frame shared by the KTP messages and serialises it. CreateCommandHeaders stores the
 * nodes that later steps append to, so it must run before AddUserHeader.
 */
#include "connection/KTPXMLMessage.h"

CKTPXMLMessage::CKTPXMLMessage() { SetProtocol("KTP"); }

bool CKTPXMLMessage::CreateCommandHeaders()
{
    if (!CreateDocument("CKTPXMLMessage"))
        return false;
    AddAttribute(m_documentElement, "protocol", GetProtocol());
    if (!GetVersion().empty())
        AddAttribute(m_documentElement, "version", GetVersion());
    m_document.appendChild(m_documentElement);
    m_command = CreateChildElement(m_documentElement, "command", "", "commandType", GetCommandName());
    m_commandData = CreateChildElement(m_command, "commandData", "", "", "");
    return true;
}

void CKTPXMLMessage::ReleaseDocument()
{
    // Only the node references are emptied; `m_document` still holds the tree for ToString to
    // serialise. AddUserHeader returns a null node after this, until the headers are created
    // again.
    m_commandData = XmlNode();
    m_command = XmlNode();
    m_documentElement = XmlNode();
}

void CKTPXMLMessage::ToString(std::string &text) { SerialiseDocument("CKTPXMLMessage", text); }

XmlNode CKTPXMLMessage::AddUserHeader()
{
    if (!m_commandData)
        return XmlNode();
    XmlNode user = CreateChildElement(m_commandData, "user", "", "", "");
    if (!GetUserType().empty())
        AddAttribute(user, "userType", GetUserType());
    if (!GetUserUid().empty())
        AddAttribute(user, "userUid", GetUserUid());
    return user;
}
