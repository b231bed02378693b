#pragma once
// Reading of the tables that directory answers carry:
//   <table><colHeading>Name</colHeading>...<row><col>...</col>...</row>...</table>
// Element names are compared without regard to case.

#include "platform/xml/XmlNode.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// The node is an element whose name equals `name` without regard to case.
bool IsNamedNoCase(const XmlNode &node, const char *name);

struct SZRITable {
    // Heading texts; the k-th heading names column k.
    std::vector<std::string> headings;
    // The well-formed rows (a row with a child other than "col" is left out): row k's cols, by
    // position.
    std::size_t RowCount() const { return rowEnds.size(); }
    std::span<const XmlNode> Row(std::size_t k) const
    {
        const std::size_t begin = k == 0 ? 0 : rowEnds[k - 1];
        return std::span<const XmlNode>(cols).subspan(begin, rowEnds[k] - begin);
    }

    // The cols of every row, row after row, in one list (a table runs to hundreds of rows), and
    // where each row's cols end in it.
    std::vector<XmlNode> cols;
    std::vector<std::size_t> rowEnds;
};

// Reads the headings, then the rows: the first child that is neither a heading nor a row stops
// the reading with no rows (false); after the first row, the first child other than a row ends
// the rows read so far (true).
bool ReadZRITable(const XmlNode &table, SZRITable &result);
