#include "dataprotocol/ZRITableReader.h"

#include <strings.h>

bool IsNamedNoCase(const XmlNode &node, const char *name)
{
    return node && node.nodeType() == XmlNodeType::Element && strcasecmp(node.nodeName().c_str(), name) == 0;
}

namespace {

// The cols of a row; false when the row holds a child of another name.
bool ReadRow(const XmlNode &row, std::vector<XmlNode> &cols)
{
    // Walked in place: a snapshot of the children would be one more list per row.
    for (XmlNode col = row.firstChild(); col;) {
        if (!IsNamedNoCase(col, "col"))
            return false;
        XmlNode next = col.nextSibling();
        cols.push_back(std::move(col));
        col = std::move(next);
    }
    return true;
}

} // namespace

bool ReadZRITable(const XmlNode &table, SZRITable &result)
{
    XmlNode child = table.firstChild();
    for (; child && !IsNamedNoCase(child, "row"); child = child.nextSibling()) {
        if (!IsNamedNoCase(child, "colHeading"))
            return false;
        result.headings.push_back(child.text());
    }
    for (; child && IsNamedNoCase(child, "row"); child = child.nextSibling()) {
        std::vector<XmlNode> cols;
        cols.reserve(result.headings.size()); // a row has a col per heading: the room is made once
        if (ReadRow(child, cols))
            result.rows.push_back(std::move(cols));
    }
    return true;
}
