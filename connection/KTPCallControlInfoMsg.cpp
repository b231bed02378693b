/*
 * Turns the controls listed in a received document into one set of bit flags.
 */
#include "connection/KTPCallControlInfoMsg.h"

#include <map>

CKTPCallControlInfoMsg::CKTPCallControlInfoMsg() { SetMessageType(1); }

bool CKTPCallControlInfoMsg::ParseXML()
{
    static const std::map<std::string, int> bits = {{"Answer", 2}, {"Hold", 4}, {"Retrieve", 8}};
    FindElement("call", nullptr, "callId", &m_callId, nullptr);
    // Reset first, so that bits of an earlier parse cannot survive.
    m_controlFlags = 0;
    if (!m_document)
        return false;
    for (const XmlNode &control : m_document.selectNodes("//control")) {
        if (control.text() != "True")
            continue;
        std::optional<std::string> type = control.getAttribute("controlType");
        if (!type)
            continue;
        auto bit = bits.find(*type);
        // "Answer" and "Retrieve" both at "True" give 2 | 8 = 10; a repeated control changes
        // nothing, and an unknown type adds no bit.
        if (bit != bits.end())
            m_controlFlags |= bit->second;
    }
    return true;
}
