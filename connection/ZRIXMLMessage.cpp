/*
 * Builds the frame of a ZRI document, keeping the command element detached until ReleaseDocument
 * so that a session id added meanwhile comes before it.
 */
#include "connection/ZRIXMLMessage.h"

CZRIXMLMessage::CZRIXMLMessage() { SetProtocol("ZRI"); }

bool CZRIXMLMessage::CreateCommandHeaders()
{
    if (!CreateDocument("CZRIXMLMessage"))
        return false;
    AddAttribute(m_documentElement, "protocol", GetProtocol());
    AddAttribute(m_documentElement, "xmlns", "C");
    m_document.appendChild(m_documentElement);
    m_pendingCommand = m_document.createElement("command");
    return true;
}

void CZRIXMLMessage::ReleaseDocument()
{
    // Both references end up empty, so a second call does nothing and the command is appended only
    // once.
    if (m_pendingCommand) {
        if (m_documentElement)
            m_documentElement.appendChild(m_pendingCommand);
        m_pendingCommand = XmlNode();
    }
    m_documentElement = XmlNode();
}

bool CZRIXMLMessage::CreateXML() { return true; }

void CZRIXMLMessage::ToString(std::string &text) { SerialiseDocument("CZRIXMLMessage", text); }

void CZRIXMLMessage::AddSessionId()
{
    // The empty xmlns takes sessionId out of the namespace "C" that the document element declares.
    if (!m_sessionId.empty())
        AddChildElement(m_documentElement, "sessionId", m_sessionId, "xmlns", "");
}

void CZRIXMLMessage::AddUserId(const XmlNode &parent)
{
    if (parent && !m_userId.empty())
        AddChildElement(parent, "userId", m_userId, "", "");
}
