#pragma once
// The server's LDAP directory: every search asks the server again, page by page, and every entry
// the server returns is a result (no local filtering). Pages are appended on the reader thread
// while a search may read them.

#include "directories/QXZRIServerContactDirectory.h"

class CQXZRILDAPDirectory : public CQXZRIServerContactDirectory {
public:
    std::string GetName() override { return "QXLDAPDirectory"; }
    // The first page, for the kept search text.
    void RequestDirectory() override;
    // Appends the page; asks for the next one while the server has more, else signals.
    int ProcessResponse(CGenericMessage *message) override;
    std::vector<CQXContact> GetResults() override;
    // Ends the wait of a search in progress.
    void CancelSearch() override;
    void Filter(const std::u16string &) override {}

private:
    int m_pageNumber = 0;
};
