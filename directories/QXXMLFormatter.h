#pragma once
// Renders a list of contacts as the directory's XML document.

#include "core/QXContact.h"

#include <string>
#include <vector>

class IQXXMLFormatter {
public:
    // The contacts' cached entry XML is built on the way, hence not const.
    virtual std::u16string WriteXml(std::vector<CQXContact> &contacts) = 0;

protected:
    ~IQXXMLFormatter() = default; // never deleted through this interface
};
