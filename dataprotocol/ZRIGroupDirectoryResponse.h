#pragma once
// The answer to either group directory command: a table whose headings say which column holds
// the name, number, extension, mobile, e-mail address and department of each row.

#include "connection/ZRIXMLMessage.h"

#include <span>
#include <string>
#include <vector>

class CContactList;

struct SDirectoryRow {
    std::u16string name;
    std::string number;
    std::string extension;
    std::string mobile;
    std::string emailAddress;
    std::u16string department;
};

class CZRIGroupDirectoryResponse : public CZRIXMLMessage {
public:
    CZRIGroupDirectoryResponse();

    bool ParseXML() override;
    // Empties the list and appends one new record per row; nothing for a null list.
    void GetContacts(CContactList *list) const;
    bool IsTableMissing() const { return m_tableMissing; }
    const std::vector<SDirectoryRow> &GetRows() const { return m_rows; }

private:
    void SetColumn(const std::string &heading, int position);
    SDirectoryRow ReadRow(std::span<const XmlNode> cols) const;

    std::vector<SDirectoryRow> m_rows;
    bool m_tableMissing = false;
    int m_nameColumn = -1;
    int m_numberColumn = -1;
    int m_extensionColumn = -1;
    int m_mobileColumn = -1;
    int m_emailAddressColumn = -1;
    int m_departmentColumn = -1;
};
