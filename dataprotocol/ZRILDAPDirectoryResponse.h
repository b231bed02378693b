#pragma once
// One page of the server's LDAP directory search: a table whose column headings become the
// attribute names of the contacts read from its rows. Rows that set no attribute are dropped.

#include "connection/ZRIXMLMessage.h"
#include "core/QXContact.h"

#include <vector>

class CZRILDAPDirectoryResponse : public CZRIXMLMessage {
public:
    CZRILDAPDirectoryResponse();

    bool ParseXML() override;
    std::vector<CQXContact> GetContacts() const { return m_contacts; }
    bool HasMoreEntries() const { return m_hasMoreEntries; }
    // -1 when the answer carries hasMoreEntries, 0 when it does not.
    int GetLastPageNumber() const { return m_lastPageNumber; }
    bool IsTableMissing() const { return m_tableMissing; }

private:
    std::vector<CQXContact> m_contacts;
    bool m_tableMissing = false;
    bool m_hasMoreEntries = false;
    int m_lastPageNumber = 0;
};
