/*
 * Copies the fields of a received call report into members, with the numeric ones going through
 * ReadInteger.
 */
#include "connection/KTPCallUpdateMessage.h"

#include "connection/KTPFieldText.h"

CKTPCallUpdateMessage::CKTPCallUpdateMessage() { SetMessageType(1); }

bool CKTPCallUpdateMessage::ParseXML()
{
    FindElement("remoteNumber", &m_remoteNumber, nullptr, nullptr, nullptr);
    FindElementWide("remoteName", &m_remoteName, nullptr, nullptr, nullptr);
    FindElement("remoteCountryCode", &m_remoteCountryCode, nullptr, nullptr, nullptr);
    FindElement("call", nullptr, "callId", &m_callId, nullptr);
    m_state = ReadInteger("state");
    m_releaseCause = ReadInteger("releaseCause");
    m_personality = ReadInteger("personality");
    return true;
}

// The text starts out empty for each field, so a missing element reaches LeadingInteger as an
// empty text and yields 0.
int CKTPCallUpdateMessage::ReadInteger(const char *name)
{
    std::string text;
    FindElement(name, &text, nullptr, nullptr, nullptr);
    return LeadingInteger(text);
}
