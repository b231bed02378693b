/*
 * Handles both directions of the unregister message: BuildXML writes the client's own logout, and
 * ParseXML translates the server's reason into two numbers, one for the logout and one for the
 * session.
 */
#include "connection/KTPUnRegisterMessage.h"

#include "connection/KTPFieldText.h"
#include "core/Logger.h"

#include <map>
#include <utility>

CKTPUnRegisterMessage::CKTPUnRegisterMessage()
{
    SetMessageType(0);
    SetUserType("CallClient");
}

bool CKTPUnRegisterMessage::BuildXML()
{
    CreateCommandHeaders();
    XmlNode user = AddUserHeader();
    AddAttribute(user, "userLogoutReason", "ClientLogout");
    AddChildElement(user, "applicationId", GetApplicationId(), "", "");
    ReleaseDocument();
    return true;
}

bool CKTPUnRegisterMessage::ParseXML()
{
    // Reason text → (logout reason, session reason).
    static const std::map<std::string, std::pair<int, int>> reasons = {
        {"clientlogout", {0, 0}}, {"forcelogoutr", {1, 0}}, {"forcelogoutd", {2, 7}},
        {"forcelogoutu", {3, 3}}, {"forcelogoutl", {4, 4}}, {"forcelogoutc", {5, 4}},
    };
    std::string text;
    bool found = false;
    if (FindElement("user", nullptr, "userUid", &text, &found) && found)
        SetUserUid(text);
    // The flag is shared with the uid lookup above, so it is cleared before it is used to tell
    // whether a reason is there.
    found = false;
    FindElement("user", nullptr, "userLogoutReason", &text, &found);
    if (!found)
        return true;
    text = LowerCaseAscii(text);
    // "ForceLogoutD" is looked up as "forcelogoutd" and gives logout reason 2 and session reason
    // 7.
    auto reason = reasons.find(text);
    if (reason != reasons.end()) {
        m_logoutReason = reason->second.first;
        m_sessionReason = reason->second.second;
        return true;
    }
    // The logout reason is not touched here, so only the -1 and the kept text set an unknown
    // reason apart from a client logout.
    m_sessionReason = -1;
    m_reasonText = text;
    LogEntry(LOG_INFO, "CKTPUnRegisterMessage", "ParseXML", "Unknown client logout reason: " + text);
    return true;
}
