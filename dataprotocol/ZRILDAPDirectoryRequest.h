#pragma once
// One page of the server's LDAP directory search: UserLDAPIntegrationGetDirectoryListRequest with
// the user id, the search key (when not empty) and, for a page number other than 0, the page
// element (lastPage "true" when flagged, then the number).

#include "connection/ZRIXMLMessage.h"

class CZRILDAPDirectoryRequest : public CZRIXMLMessage {
public:
    bool CreateXML() override;
    void SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                         const std::string &sessionId, const std::string &searchKey, int pageNumber,
                         int lastPage);

private:
    std::string m_searchKey;
    int m_pageNumber = 0;
    int m_lastPage = 0;
};
