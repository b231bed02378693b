/*
 * Reads the basic call log answer into three lists, one per kind of call. ParseXML first rules out
 * an error answer, then FillList makes one entry per matching node. The error check and
 * ReadCommonField are also used by the derived enhanced answer.
 */
#include "dataprotocol/ZRIUserCallLogsResponse.h"

#include "core/Utils.h"
#include "dataprotocol/ZRITableReader.h"

CZRIUserCallLogsResponse::CZRIUserCallLogsResponse()
{
    SetMessageType(2);
    SetMessageName("ZRIUserCallLogsResponse");
}

bool CZRIUserCallLogsResponse::IsErrorAnswer()
{
    // The flag is only ever set here, not cleared, so a message once rejected stays rejected.
    if (m_document.selectSingleNode("//summary"))
        m_rejected = true;
    return m_rejected;
}

bool CZRIUserCallLogsResponse::ParseXML()
{
    // An error answer also returns true, so a caller has to ask IsRejected to tell it from an
    // empty log.
    if (IsErrorAnswer())
        return true;
    FillList(m_document.selectNodes("//placed"), m_placedCalls);
    FillList(m_document.selectNodes("//received"), m_receivedCalls);
    FillList(m_document.selectNodes("//missed"), m_missedCalls);
    return true;
}

bool CZRIUserCallLogsResponse::ReadCommonField(const XmlNode &child, SCallLogEntry &entry)
{
    if (IsNamedNoCase(child, "countrycode"))
        entry.countryCode = child.text();
    else if (IsNamedNoCase(child, "callLogId"))
        entry.callLogId = child.text();
    else if (IsNamedNoCase(child, "phonenumber"))
        entry.phoneNumber = child.text();
    else if (IsNamedNoCase(child, "name"))
        entry.name = child.textWide();
    else if (IsNamedNoCase(child, "time"))
        entry.time = CUtils::ServerTimeToLocalTime(child.text());
    else
        return false;
    return true;
}

void CZRIUserCallLogsResponse::FillList(const XmlNodeList &nodes, std::vector<SCallLogEntry> &list)
{
    list.clear();
    for (const XmlNode &node : nodes) {
        SCallLogEntry entry;
        // The result is ignored on purpose of tolerance: a child with an unknown name leaves the
        // entry as it is.
        for (const XmlNode &child : node.childNodes())
            ReadCommonField(child, entry);
        list.push_back(entry);
    }
}
