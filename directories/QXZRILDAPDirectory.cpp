/*
 * Collects the pages of a server-side search into one contact list. RequestDirectory resets the
 * list and page number and asks for page 0; each answer is appended and either triggers the next
 * request or ends the search by signalling. The search text is copied under the lock and sent
 * after its release.
 */
#include "directories/QXZRILDAPDirectory.h"

#include "dataprotocol/ZRILDAPDirectoryResponse.h"
#include "directories/QXServerMsgSender.h"
#include "platform/win/TextConversion.h"

void CQXZRILDAPDirectory::RequestDirectory()
{
    IQXServerMsgSender *sender = Sender();
    if (!sender)
        return;
    std::string text;
    {
        CSingleLock lock(&m_lock);
        m_pageNumber = 0;
        m_contacts.clear();
        text = Utf16ToUtf8(m_searchText);
    }
    sender->RequestLDAPDirectory(text, 0, true);
}

int CQXZRILDAPDirectory::ProcessResponse(CGenericMessage *message)
{
    auto *response = dynamic_cast<CZRILDAPDirectoryResponse *>(message);
    if (!response)
        return 0;
    std::string text;
    int page = 0;
    bool lastPage = false;
    {
        CSingleLock lock(&m_lock);
        for (const CQXContact &contact : response->GetContacts())
            m_contacts.push_back(contact);
        if (!response->HasMoreEntries()) {
            m_loaded = false; // the next search asks the server again
            SetEvent(m_resultEvent);
            return 1;
        }
        // The value read from hasMoreEntries is -1 unless the server typed it as a number.
        lastPage = response->GetLastPageNumber() == m_pageNumber;
        // Page 0 was the first request, so its answer moves this to 1 and page 1 is asked for
        // next.
        page = ++m_pageNumber;
        text = Utf16ToUtf8(m_searchText);
    }
    if (IQXServerMsgSender *sender = Sender())
        sender->RequestLDAPDirectory(text, page, lastPage);
    return 1;
}

std::vector<CQXContact> CQXZRILDAPDirectory::GetResults()
{
    CSingleLock lock(&m_lock);
    return m_contacts;
}

// The woken search can then read the pages appended so far.
void CQXZRILDAPDirectory::CancelSearch() { SetEvent(m_resultEvent); }
