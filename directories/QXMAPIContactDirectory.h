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
// flag: readers copy under it and a load swaps its list in under it. A cancel from any thread runs
// on the retrieval thread (as work of its apartment, which it serves in every wait); a change of
// the folder setting makes the running load's contacts stale, so they are dropped. The destructor
// cancels a running load and waits for it.
//
// Bounds: the wait for LoadContacts ends when the load has taken longer than the machine setting
// "outlookLoadTimeout" (default 120,000 ms) or no event has come for "outlookLoadProgressTimeout"
// (default 30,000 ms). The load is then cancelled, logged as failed, and the contacts that came
// are kept. A cancelled load (that one, or another thread's) has a grace of 5 s at most (no more
// than the progress bound) to end; a loader that has not ended by then, stuck in its MAPI
// library, is left to end on its own. These bounds hold whatever the bound of every call across
// processes: the load's call is given up only at their last deadline. A call given up sooner all
// the same is the load's time-out as well. A load that fails is logged and leaves the contacts
// and the loaded flag as they were.

#include "directories/QXContactContainer.h"
#include "directories/QXContactDirectory.h"
#include "platform/com/Proxy.h"
#include "platform/sync/CriticalSection.h"
#include "platform/sync/Waitable.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CApartment;
class CQXOutlookEventSink;
struct IQXMapiContactLoader;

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
    // Asks the running load's loader to end its scan and waits until it has taken the request
    // (at most the cancel grace), not for the load's end.
    void CancelScan();
    // Whether a load has completed since the directory was last emptied or cleared.
    bool IsLoaded();

private:
    using Clock = std::chrono::steady_clock;
    // The bounds of a load, from the machine settings (milliseconds).
    struct SLoadBounds {
        DWORD totalMs;
        DWORD progressMs;
        DWORD CancelGraceMs() const;
        // The latest a load that began at `start` is waited for: its whole bound and a cancel's
        // grace. Its call is given up then, not sooner.
        Clock::time_point LastDeadline(Clock::time_point start) const;
    };
    static SLoadBounds ReadLoadBounds();

    void ContactRetrievalThread(unsigned generation);
    // Makes the new load's loader reachable by CancelScan; false when the directory is closing.
    bool PublishLoader(IQXMapiContactLoader *loader);
    void WithdrawLoader();
    // On the retrieval thread: waits for LoadContacts' end within the bounds, cancelling the scan
    // when they are passed. `timedOut` tells that they were; `abandoned` that the loader did not
    // end within the grace after a cancel, and was left.
    HRESULT WaitForLoad(const IRpcChannel::CallEnd &load, const CQXOutlookEventSink &sink, Clock::time_point start,
                        bool &timedOut, bool &abandoned);
    // On the retrieval thread: LoadContacts was given up before the wait's deadline, so its end
    // can no longer be waited for. That is the load's time-out too: the scan is cancelled, and
    // the loader is `abandoned` unless it took the cancel within the grace.
    HRESULT LoadGivenUp(bool &timedOut, bool &abandoned);
    // On the retrieval thread: asks the loader to cancel, once, and waits at most the grace for its
    // answer.
    void CancelRunningScan();

    CCriticalSection m_lock; // guards the container's lists and every field below but the event
    // The retrieval thread's apartment while its loader can be cancelled; null otherwise.
    std::shared_ptr<CApartment> m_loadApartment;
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

    // The running load's, touched on the retrieval thread only.
    IQXMapiContactLoader *m_loader = nullptr;
    SLoadBounds m_bounds{};
    std::optional<Clock::time_point> m_cancelledAt;
    bool m_cancelTaken = false; // the loader answered the cancel within the grace
};
