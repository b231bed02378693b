/*
 * Turns the directory table of the answer into rows, then into contact records. ParseXML first
 * maps headings to column positions through SetColumn, and ReadRow relies on those positions to
 * pick each cell's field. GetContacts leaves the rows in place, so it can fill a list again.
 */
#include "dataprotocol/ZRIGroupDirectoryResponse.h"

#include "dataprotocol/ZRITableReader.h"
#include "core/ContactList.h"

#include <strings.h>

CZRIGroupDirectoryResponse::CZRIGroupDirectoryResponse()
{
    SetMessageType(3);
    SetMessageName("ZRIGroupDirectoryResponse");
}

bool CZRIGroupDirectoryResponse::ParseXML()
{
    XmlNode table = m_document.selectSingleNode("//directoryTable");
    if (!table) {
        // A missing table still returns true; only this flag tells it from an empty directory.
        m_tableMissing = true;
        return true;
    }
    SZRITable content;
    // An unreadable table also returns true, with no rows and the missing flag left unset.
    if (!ReadZRITable(table, content))
        return true;
    for (std::size_t position = 0; position < content.headings.size(); ++position)
        SetColumn(content.headings[position], static_cast<int>(position));
    m_rows.reserve(content.RowCount());
    for (std::size_t k = 0; k < content.RowCount(); ++k)
        m_rows.push_back(ReadRow(content.Row(k)));
    return true;
}

// With headings "Name", "Number", "Mobile", the columns become 0, 1 and 2, and the others stay at
// -1. Unknown headings are skipped, and a repeated heading leaves the last position in force.
void CZRIGroupDirectoryResponse::SetColumn(const std::string &heading, int position)
{
    const std::pair<const char *, int *> columns[] = {
        {"name", &m_nameColumn},
        {"number", &m_numberColumn},
        {"extension", &m_extensionColumn},
        {"mobile", &m_mobileColumn},
        {"email address", &m_emailAddressColumn},
        {"department", &m_departmentColumn},
    };
    for (const auto &[text, column] : columns)
        if (strcasecmp(heading.c_str(), text) == 0)
            *column = position;
}

SDirectoryRow CZRIGroupDirectoryResponse::ReadRow(std::span<const XmlNode> cols) const
{
    SDirectoryRow row;
    // A column still at -1 never equals q, so its field stays empty, as do fields beyond the end
    // of a short row.
    for (int q = 0; q < static_cast<int>(cols.size()); ++q) {
        const XmlNode &col = cols[q];
        if (q == m_nameColumn)
            row.name = col.textWide();
        else if (q == m_numberColumn)
            row.number = col.text();
        else if (q == m_extensionColumn)
            row.extension = col.text();
        else if (q == m_mobileColumn)
            row.mobile = col.text();
        else if (q == m_emailAddressColumn)
            row.emailAddress = col.text();
        else if (q == m_departmentColumn)
            row.department = col.textWide();
    }
    return row;
}

void CZRIGroupDirectoryResponse::GetContacts(CContactList *list) const
{
    if (!list)
        return;
    list->Clear();
    for (const SDirectoryRow &row : m_rows) {
        auto *details = new CContactDetails;
        details->SetName(row.name);
        details->SetPhoneNumber(row.number);
        details->SetMobile(row.mobile);
        details->SetDepartment(row.department);
        details->SetExtension(row.extension);
        details->SetEmailAddress(row.emailAddress);
        list->Add(details);
    }
}
