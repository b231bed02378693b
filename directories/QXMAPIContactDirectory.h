#pragma once
// The user's Outlook contacts, held in memory. An empty search starts a load on a retrieval
// thread of its own (a single-threaded COM apartment): it creates the MAPI contact loader, a
// local server of its own, advises a CQXOutlookEventSink and calls LoadContacts, during which the
// loader fires one event per contact at the sink; the load then replaces the contacts. Searches
// filter what is held; a text search that arrives during a load gets its results when the load
// ends. The directory also names callers by number and, through Outlook's automation interface,
// opens a contact's window or starts a new contact from a caller's name and number.
//
// Threads: searches run on the contact controller's search thread, the number lookup and the two
// Outlook actions on their callers' threads, and the retrieval thread replaces the contacts at
// the end of a load. One lock guards the contacts, the results, the pending text and the loaded
// flag: readers copy under it and a load swaps its list in under it. The running load's loader
// is registered in the global interface table, so that a cancel from any thread reaches it; a
// change of the folder setting makes the running load's contacts stale, so they are dropped.
// The destructor cancels a running load and waits for it.

#include "directories/QXContactContainer.h"
#include "directories/QXContactDirectory.h"
#include "platform/sync/CriticalSection.h"
#include "platform/sync/Waitable.h"

#include <string>
#include <vector>

class CQXMAPIContactDirectory : public CQXContactContainer, public IQXContactDirectory {
public:
    CQXMAPIContactDirectory();
    ~CQXMAPIContactDirectory() override;

    // IQXContactDirectory
    std::string GetName() override { return "Outlook"; }
    HANDLE PerformSearch(const std::u16string &text) override;
    std::vector<CQXContact> GetResults() override;
    void CancelSearch() override {}
    // Back to not loaded; the contacts stay until the next load replaces them.
    void ClearResults() override;

    // Whether loads read only the default Contacts folder of each store; a change empties the
    // contacts and cancels a running load.
    void SetProcessDefaultFolderOnly(bool defaultOnly);
    // A number shorter than `extensionLength` is not looked up; `matchLength` trailing characters
    // are compared.
    void SetNumberMatchLengths(int extensionLength, int matchLength);
    // Copies of the contacts whose home, business, primary or mobile number ends as `number` does.
    std::vector<CQXContact> FindContactsByNumber(const std::string &number);
    // Opens the contact's window in Outlook: 1 when shown, 0 when not.
    int DisplayContact(const std::u16string &entryId, const std::u16string &storeEntryId);
    // Opens a new, unsaved Outlook contact with the name and business number for the user to save.
    void AddVCard(const std::u16string &fullName, const std::string &number);
    // Asks the running load's loader to end its scan; does not wait.
    void CancelScan();
    // Whether a load has completed since the directory was last emptied or cleared.
    bool IsLoaded();

private:
    void ContactRetrievalThread(unsigned generation);
    // Registers the new load's loader for CancelScan; false when the directory is closing.
    bool PublishLoader(struct IQXMapiContactLoader *loader);
    void WithdrawLoader();

    CCriticalSection m_lock; // guards the container's lists and every field below but the event
    DWORD m_loaderCookie = 0; // the running load's loader in the global interface table; 0: none
    int m_scanMode = 0;       // 1 all contact folders, 2 the default one; 0 until configured
    int m_loaded = 0;
    std::u16string m_pendingText;
    HANDLE m_searchEvent;
    HANDLE m_retrievalThread = nullptr;
    bool m_loading = false;
    bool m_closing = false;
    unsigned m_generation = 0; // changes with the folder setting: a load of an older one is stale
    bool m_defaultOnly = true;
    int m_extensionLength = 5;
    int m_matchLength = 8;
};
