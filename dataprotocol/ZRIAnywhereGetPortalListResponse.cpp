/*
 * Turns a portal list answer into portal records. ParseXML picks the commands whose xsi:type is
 * the portal list response and hands each portalTable child to ReadTable, which first maps
 * headings to column positions and then appends one portal per row to m_portals.
 */
#include "dataprotocol/ZRIAnywhereGetPortalListResponse.h"

#include "dataprotocol/ZRITableReader.h"

#include <array>

CZRIAnywhereGetPortalListResponse::CZRIAnywhereGetPortalListResponse()
{
    SetMessageType(2);
    SetMessageName("CZRIAnywhereGetPortalListResponse");
}

bool CZRIAnywhereGetPortalListResponse::ParseXML()
{
    try {
        for (const XmlNode &command : m_document.selectNodes("//command")) {
            std::string type;
            GetAttributeText(command, "xsi:type", type);
            if (type != "UserCalVoraAnywhereGetAvailablePortalListResponse")
                continue;
            for (const XmlNode &child : command.childNodes())
                if (IsNamedNoCase(child, "portalTable"))
                    ReadTable(child);
        }
    } catch (...) {
        // A document that cannot be read leaves the portals read so far.
    }
    return true;
}

void CZRIAnywhereGetPortalListResponse::ReadTable(const XmlNode &table)
{
    static const std::array<const char *, 4> kHeadings = {"Portal Name", "Phone Number", "Extension",
                                                          "Language"};
    std::array<long, 4> columns = {0, 0, 0, 0}; // an absent heading reads column 0
    const XmlNodeList children = table.childNodes();
    // A heading's position is its index among all children before the first row, so with four
    // headings and nothing between them, "Language" in fourth place gives 3 and reads the cell at
    // index 3 of each row.
    for (long p = 0; p < children.length() && children.item(p).nodeName() != "row"; ++p) {
        const XmlNode child = children.item(p);
        if (child.nodeName() != "colHeading")
            continue;
        for (std::size_t k = 0; k < kHeadings.size(); ++k)
            if (child.text() == kHeadings[k])
                columns[k] = p;
    }
    for (const XmlNode &row : children) {
        if (row.nodeName() != "row")
            continue;
        SVYPortal portal;
        std::array<std::string *, 4> fields = {&portal.portalName, &portal.phoneNumber, &portal.extension,
                                               &portal.language};
        const XmlNodeList cols = row.childNodes();
        for (long q = 0; q < cols.length(); ++q) {
            if (cols.item(q).nodeName() != "col")
                continue;
            // The first field whose column matches takes the cell. If "Extension" has no heading,
            // its column stays 0; with "Portal Name" at 0 too, cell 0 goes to portalName and the
            // extension stays empty.
            for (std::size_t k = 0; k < fields.size(); ++k)
                if (columns[k] == q) {
                    *fields[k] = cols.item(q).text();
                    break;
                }
        }
        m_portals.push_back(portal);
    }
}
