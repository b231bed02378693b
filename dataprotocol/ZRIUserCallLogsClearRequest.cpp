/*
 * Builds the command that deletes either the whole call log or chosen entries of it.
 * SetHeaderValues stores the choice and the three id texts, and CreateXML then writes them, so it
 * has to be called second.
 */
#include "dataprotocol/ZRIUserCallLogsClearRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

#include <sstream>

// The id texts are three neighbouring parameters of the same type, in the order missed, received,
// placed, so a swapped pair compiles without complaint and files ids under the wrong element.
void CZRIUserCallLogsClearRequest::SetHeaderValues(const std::string &userId, bool deleteAll,
                                                   const std::string &missedCallLogIds,
                                                   const std::string &receivedCallLogIds,
                                                   const std::string &placedCallLogIds,
                                                   const std::string &serverVersion,
                                                   const std::string &sessionId)
{
    SetUserId(userId);
    m_deleteAll = deleteAll;
    m_missedCallLogIds = missedCallLogIds;
    m_receivedCallLogIds = receivedCallLogIds;
    m_placedCallLogIds = placedCallLogIds;
    SetVersion(serverVersion);
    SetSessionId(sessionId);
}

bool CZRIUserCallLogsClearRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    SetCommandAttributes(*this, m_pendingCommand, "UserCallLogsClearRequest14sp4", false);
    AddUserId(m_pendingCommand);
    // The flag takes precedence: when it is set, the stored id texts are not looked at.
    if (m_deleteAll) {
        AddChildElement(m_pendingCommand, "deleteAllCallLogs", "true", "", "");
    } else {
        // Created even when all three id texts are empty, in which case no id elements are added
        // to it.
        XmlNode specified = CreateChildElement(m_pendingCommand, "deleteSpecifiedCallLogs", "", "", "");
        AddIds(specified, m_placedCallLogIds, "placedCallLogId");
        AddIds(specified, m_receivedCallLogIds, "receivedCallLogId");
        AddIds(specified, m_missedCallLogIds, "missedCallLogId");
    }
    ReleaseDocument();
    return true;
}

// Splits the text at white space and adds one element per piece: "12 15" gives two elements, 12
// and 15, and an empty text gives none.
void CZRIUserCallLogsClearRequest::AddIds(const XmlNode &parent, const std::string &ids,
                                          const char *elementName)
{
    std::istringstream pieces(ids); // >> skips runs of spaces, so no empty id appears
    std::string id;
    while (pieces >> id)
        AddChildElement(parent, elementName, id, "", "");
}
