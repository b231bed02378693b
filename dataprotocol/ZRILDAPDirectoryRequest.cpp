/*
 * Builds the query for one page of an LDAP directory search. SetHeaderValues must come first,
 * because CreateXML decides from the stored search key and page number which optional elements to
 * write.
 */
#include "dataprotocol/ZRILDAPDirectoryRequest.h"

#include "dataprotocol/ZRICommandFrame.h"

void CZRILDAPDirectoryRequest::SetHeaderValues(const std::string &userId, const std::string &serverVersion,
                                               const std::string &sessionId, const std::string &searchKey,
                                               int pageNumber, int lastPage)
{
    SetUserId(userId);
    SetVersion(serverVersion);
    SetSessionId(sessionId);
    m_searchKey = searchKey;
    m_pageNumber = pageNumber;
    m_lastPage = lastPage;
}

bool CZRILDAPDirectoryRequest::CreateXML()
{
    CreateCommandHeaders();
    AddSessionId();
    SetCommandAttributes(*this, m_pendingCommand, "UserLDAPIntegrationGetDirectoryListRequest", true);
    AddUserId(m_pendingCommand);
    if (!m_searchKey.empty())
        AddChildElement(m_pendingCommand, "searchKey", m_searchKey, "", "");
    // The last-page flag counts only together with a page number: page 2 with flag 1 gives
    // lastPage "true" and then number 2, while page 0 with flag 1 writes no page element at all.
    if (m_pageNumber != 0) {
        XmlNode page = CreateChildElement(m_pendingCommand, "page", "", "", "");
        if (m_lastPage != 0)
            AddChildElement(page, "lastPage", "true", "", "");
        AddChildElement(page, "number", std::to_string(m_pageNumber), "", "");
    }
    ReleaseDocument();
    return true;
}
