#include "dataprotocol/ZRITableReader.h"

bool IsNamedNoCase(const XmlNode &node, const char *name)
{
    return node && node.nodeType() == XmlNodeType::Element && node.nameEqualsNoCase(name);
}

namespace {

// Appends the cols of a row; false, with nothing appended, when the row holds a child of another
// name.
bool ReadRow(const XmlNode &row, std::vector<XmlNode> &cols)
{
    // Walked in place: a snapshot of the children would be one more list per row.
    const std::size_t begin = cols.size();
    for (XmlNode col = row.firstChild(); col; col.toNextSibling()) {
        if (!IsNamedNoCase(col, "col")) {
            cols.resize(begin);
            return false;
        }
        cols.push_back(col);
    }
    return true;
}

} // namespace

bool ReadZRITable(const XmlNode &table, SZRITable &result)
{
    XmlNode child = table.firstChild();
    for (; child && !IsNamedNoCase(child, "row"); child.toNextSibling()) {
        if (!IsNamedNoCase(child, "colHeading"))
            return false;
        result.headings.push_back(child.text());
    }
    for (; child && IsNamedNoCase(child, "row"); child.toNextSibling())
        if (ReadRow(child, result.cols))
            result.rowEnds.push_back(result.cols.size());
    return true;
}
