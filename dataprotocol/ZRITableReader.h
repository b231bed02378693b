#pragma once
// Reading of the tables that directory answers carry:
//   <table><colHeading>Name</colHeading>...<row><col>...</col>...</row>...</table>
// Element names are compared without regard to case.

#include "platform/xml/XmlNode.h"

#include <string>
#include <vector>

// The node is an element whose name equals `name` without regard to case.
bool IsNamedNoCase(const XmlNode &node, const char *name);

struct SZRITable {
    // Heading texts; the k-th heading names column k.
    std::vector<std::string> headings;
    // The cols of each well-formed row, by position. A row with a child other than "col" is left out.
    std::vector<std::vector<XmlNode>> rows;
};

// Reads the headings, then the rows: the first child that is neither a heading nor a row stops
// the reading with no rows (false); after the first row, the first child other than a row ends
// the rows read so far (true).
bool ReadZRITable(const XmlNode &table, SZRITable &result);
