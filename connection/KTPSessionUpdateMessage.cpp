/*
 * Reads end-point control and the conference from a session update. Earlier conference results are
 * cleared before the early returns, so an update without a conference leaves state 0 and no list.
 */
#include "connection/KTPSessionUpdateMessage.h"

#include <map>

namespace {

int ConferenceState(const std::string &text)
{
    static const std::map<std::string, int> states = {{"Active", 2}, {"Held", 3}, {"Released", 5}};
    auto state = states.find(text);
    // Matching is case-sensitive: "Held" gives 3, while "held" gives 0 like any unknown text.
    return state == states.end() ? 0 : state->second;
}

} // namespace

CKTPSessionUpdateMessage::CKTPSessionUpdateMessage() { SetMessageType(1); }

bool CKTPSessionUpdateMessage::ParseXML()
{
    std::string text;
    m_hasEpControl = FindElement("epControl", &text, nullptr, nullptr, nullptr);
    m_epControl = m_hasEpControl && text == "True";

    m_conferenceCalls.reset();
    m_conferenceState = 0;
    if (!m_document)
        return true;
    XmlNode conference = m_document.selectSingleNode("//QuorvelDocument//conference");
    if (!conference)
        return true;
    GetAttributeText(conference, "conferenceState", text);
    m_conferenceState = ConferenceState(text);
    for (const XmlNode &child : conference.childNodes()) {
        if (child.nodeType() != XmlNodeType::Element || child.nodeName() != "callIn")
            continue;
        std::optional<std::string> callInId = child.getAttribute("callInId");
        if (!callInId)
            continue;
        // The list is created with the first id found, so a conference whose `callIn` children all
        // lack `callInId` still yields null, not an empty list.
        if (!m_conferenceCalls)
            m_conferenceCalls = std::make_unique<std::vector<std::string>>();
        m_conferenceCalls->push_back(*callInId);
    }
    return true;
}
