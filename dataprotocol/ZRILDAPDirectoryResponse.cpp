/*
 * Turns the answer's table into contacts, one per row, and notes whether further entries exist. A
 * missing or unreadable table still counts as a successful parse, so callers tell these cases
 * apart through the getters.
 */
#include "dataprotocol/ZRILDAPDirectoryResponse.h"

#include "dataprotocol/ZRITableReader.h"

CZRILDAPDirectoryResponse::CZRILDAPDirectoryResponse() { SetMessageType(3); }

bool CZRILDAPDirectoryResponse::ParseXML()
{
    m_hasMoreEntries = false;
    XmlNode table = m_document.selectSingleNode("//ldapEntryTable");
    if (!table) {
        m_tableMissing = true;
        return true;
    }
    SZRITable content;
    // Leaves before hasMoreEntries is read, so the flag stays false.
    if (!table.firstChild() || !ReadZRITable(table, content))
        return true;
    for (std::size_t k = 0; k < content.RowCount(); ++k) {
        const std::span<const XmlNode> cols = content.Row(k);
        CQXContact contact;
        // Stops at the shorter of row and headings, so surplus cells are ignored.
        for (std::size_t q = 0; q < cols.size() && q < content.headings.size(); ++q) {
            const std::string text = cols[q].text();
            if (!text.empty())
                contact.SetAttribute(content.headings[q], text);
        }
        if (!(contact == CQXContact()))
            m_contacts.push_back(contact);
    }
    XmlNode more = m_document.selectSingleNode("//hasMoreEntries");
    m_hasMoreEntries = IsTextTrue(more);
    // Depends on the element's presence, not its value: "false" also gives -1.
    m_lastPageNumber = more ? -1 : 0;
    return true;
}
