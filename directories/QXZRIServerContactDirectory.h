#pragma once
// The base of the directories whose data come from the server: the group, personal, speed-dial,
// call-history, search-results and server LDAP directories. A search of a directory that is not
// loaded asks the server (RequestDirectory) and leaves the result event reset until the answer
// arrives; once loaded, a search filters locally and signals at once.
//
// Answers arrive on the socket reader thread, searches run on the search thread and
// ClearResults on the session's thread: the lists, the loaded flag and the search text are
// guarded by the directory's own lock, and the sender is called without it held.

#include "core/ContactList.h"
#include "directories/QXContactContainer.h"
#include "directories/QXServerHostedDirectory.h"
#include "directories/QXXMLFormatter.h"
#include "platform/sync/CriticalSection.h"

class CQXZRIServerContactDirectory : public CQXContactContainer,
                                     public IQXServerHostedDirectory,
                                     public IQXXMLFormatter {
public:
    CQXZRIServerContactDirectory();
    ~CQXZRIServerContactDirectory() override;

    // Asks the server for the directory's data (only when a sender is set).
    virtual void RequestDirectory() = 0;

    HANDLE PerformSearch(const std::u16string &text) override;
    std::vector<CQXContact> GetResults() override;
    void CancelSearch() override {}
    void ClearResults() override;
    void SetServerMsgSender(IQXServerMsgSender *sender) override;
    void SetContactController(CContactController *controller) override;

    // The declaration, the directory's element and each contact's entry on lines of their own.
    std::u16string WriteXml(std::vector<CQXContact> &contacts) override;
    CXmlPieces WriteXmlPieces(std::vector<CQXContact> &contacts) override;

    // Turns each record of the list into a contact appended to the contacts (the list is not
    // emptied first); returns how many were added.
    int AddContactsFromResponse(CContactList *list);

protected:
    // An answer's records are in: appends them, filters with the kept search text, marks the
    // directory loaded and signals the result event.
    void TakeEntries(CContactList *list);
    // The answer of the class the directory waits for: 0 for any other message. An unreadable
    // answer (its table missing) changes nothing and signals nothing; the search ends by its
    // time-out and the directory asks again next time.
    template <typename Response> int TakeAnswer(CGenericMessage *message)
    {
        auto *response = dynamic_cast<Response *>(message);
        if (!response)
            return 0;
        if (!response->IsTableMissing()) {
            CContactList list;
            response->GetContacts(&list);
            TakeEntries(&list);
        }
        return 1;
    }

    IQXServerMsgSender *Sender();
    CContactController *Controller();
    std::u16string SearchText();
    // The element that encloses one contact in the document; none by default.
    virtual std::string WrapperOf(const CQXContact &contact) const;

    CCriticalSection m_lock;
    bool m_loaded = false;
    std::u16string m_searchText;
    HANDLE m_resultEvent;

private:
    IQXServerMsgSender *m_sender = nullptr;
    CContactController *m_controller = nullptr;
};
