/*
 * Reads the answers to both speed-dial lists in one pass over the document's commands, choosing by
 * type without regard to case. List answers go through ReadEntries into one shared vector, while
 * error answers only set a flag. GetContacts then hands over copies and empties the vector, so it
 * has to follow ParseXML.
 */
#include "dataprotocol/ZRIGetSpeedDialResponse.h"

#include "dataprotocol/ZRITableReader.h"
#include "core/ContactList.h"

#include <strings.h>

namespace {
bool EqualsNoCase(const std::string &text, const char *other) { return strcasecmp(text.c_str(), other) == 0; }
} // namespace

CZRIGetSpeedDialResponse::CZRIGetSpeedDialResponse()
{
    SetMessageType(3);
    SetMessageName("ZRIGetSpeedDialResponse");
}

bool CZRIGetSpeedDialResponse::ParseXML()
{
    for (const XmlNode &command : m_document.selectNodes("//command")) {
        std::string type;
        std::string echo;
        GetAttributeText(command, "xsi:type", type);
        GetAttributeText(command, "echo", echo);
        if (EqualsNoCase(type, "UserSpeedDial8GetListResponse"))
            ReadEntries(command, 0);
        else if (EqualsNoCase(type, "UserSpeedDial100GetListResponse17sp1"))
            ReadEntries(command, 1);
        else if (EqualsNoCase(type, "c:ErrorResponse")) {
            // An error answer does not say by its type which list failed; the echoed request name
            // does. Any other echo is ignored.
            if (EqualsNoCase(echo, "UserSpeedDial8GetListRequest"))
                m_speedDial8Rejected = true;
            else if (EqualsNoCase(echo, "UserSpeedDial100GetListRequest17sp1"))
                m_speedDial100Rejected = true;
        }
    }
    // True even when a list was rejected or no command matched, so callers have to check the
    // rejection flags.
    return true;
}

void CZRIGetSpeedDialResponse::ReadEntries(const XmlNode &command, int kind)
{
    for (const XmlNode &child : command.childNodes()) {
        if (IsNamedNoCase(child, "prefix")) {
            m_prefix = child.text();
            continue;
        }
        if (!IsNamedNoCase(child, "speedDialEntry"))
            continue;
        CContactDetails entry;
        for (const XmlNode &field : child.childNodes()) {
            if (IsNamedNoCase(field, "speedCode"))
                entry.SetSpeedCode(field.text());
            else if (IsNamedNoCase(field, "phoneNumber"))
                entry.SetPhoneNumber(field.text());
            else if (IsNamedNoCase(field, "description"))
                entry.SetDescription(field.textWide());
        }
        entry.SetSpeedDialKind(kind);
        // The entry takes the prefix read so far, so a prefix element counts only for the entries
        // that follow it.
        if (kind == 1)
            entry.SetPrefix(m_prefix);
        m_entries.push_back(entry);
    }
}

void CZRIGetSpeedDialResponse::GetContacts(CContactList *list)
{
    if (!list)
        return;
    for (const CContactDetails &entry : m_entries)
        list->Add(entry.Clone());
    m_entries.clear();
}
