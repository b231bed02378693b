#pragma once
// Owns the eight directories of the server process (numbered as below), sends the data protocol
// requests of the server-hosted ones, hands them every contact answer, and runs each search on a
// thread of its own that waits for the directories, gathers their results and hands the
// directory's XML document to the notification sinks.
//
//   0 group   1 personal   2 speed dials   3 Outlook contacts   4 call history
//   5 search results (the directories of the search list)   6 server LDAP   7 direct LDAP
//
// A search of 3 or 7 alone runs but reports nothing (they render no page); in a combined search
// the direct LDAP directory's size-limit flag adds the size-limit notice. An empty search also
// has the Outlook directory, when enabled, load the Outlook contacts again.
//
// A search of server-hosted directories started while the call-control session is up but the
// data login has not ended yet waits for the data login (at most its time-out); without the data
// session a request is never sent, so its directory is not waited for and the search reports the
// partial-results notice at once. When the session ends (its connection dropped, or a logout)
// the waiting searches stop waiting and report what they have, with that notice.
//
// Each search carries its requester (the number its caller gave, kNoRequester for none) and hands
// it back with its result, so a result goes to whoever asked for it.
//
// One search runs at a time. A request that comes while one runs waits, in order, and runs when
// the searches before it have ended: every request taken is answered. While both wait, a
// requester's newer request of a directory takes the place of its older one of the same
// directory (the requester shows only the newer page). At most kWaitingSearchesMax requests wait:
// one more is refused (StartSearch gives false, so the caller can answer its client), and so is
// every request once the directories are released.
//
// When the server refuses the user-level group directory, the running search that waits for it
// (of the group directory, or a combined one) ends and runs again at once, before the waiting
// requests and whatever their number, with its text and requester: its group directory request
// now goes at the group level, so its client's page holds the group's contacts. When the server
// refuses both speed-dial lists, a running search of the speed dials stops waiting and reports
// with the partial-results notice.
//
// Threads: searches start on the user-interface thread or the reader thread; answers arrive on
// the socket reader thread; model changes on whichever thread changed the model. A search thread
// runs the searches one after the other until none waits. The running search waits for its
// directories at most its time-out (the options' directory search time-out) in all, together with
// its own cancel and lost-answers events, so neither waits for the time-out to end. Every search
// thread is kept until it has ended and is joined before the directories are deleted.

#include "connection/ResponseHandler.h"
#include "core/Observer.h"
#include "core/QXContact.h"
#include "directories/QXServerMsgSender.h"
#include "platform/sync/CriticalSection.h"
#include "platform/sync/Waitable.h"

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class COptionsConfig;
class COptionsLDAPConfig;
class COptionsOLConfig;
class CQXMAPIContactDirectory;
class CSocketManager;
class CZRIManager;
class IContactNotificationSink;
class IDiallingSettings;
class IQXContactDirectory;

class CContactController : public IObserver, public IResponseHandler, public IQXServerMsgSender {
public:
    static constexpr int kDirectoryCount = 8;
    // How many requests may wait while a search runs.
    static constexpr std::size_t kWaitingSearchesMax = 32;

    CContactController();
    ~CContactController() override;
    CContactController(const CContactController &) = delete;
    CContactController &operator=(const CContactController &) = delete;

    // Keeps the manager and registers as the handler of the contact answers (category 3).
    bool SetSocketManager(CSocketManager *socketManager);
    void SetZRIManager(CZRIManager *zriManager);
    // Whether the next group directory request carries the exact-user-group criterion.
    void SetExactUserGroup(bool exactUserGroup);

    void AddNotificationSink(IContactNotificationSink *sink);
    void RemoveNotificationSink(IContactNotificationSink *sink);

    // Rebuilds the search list from the options and keeps the source of the dialling settings.
    virtual void ConfigureDirectories(const COptionsConfig &options, IDiallingSettings *settings);
    // Takes a search of the directory (5: the search list) and returns at once: true when it runs
    // or waits for its turn (its result goes to the sinks with `requester`), false when it is
    // refused (too many wait, or the directories are released).
    virtual bool StartSearch(const std::u16string &text, int directory, DWORD timeout, LONG requester);
    // Whether a search runs or waits.
    bool IsSearching();

    // IQXServerMsgSender
    void Reserved(int) override {}
    void RequestPersonalDirectory() override;
    void RequestGroupDirectory() override;
    void RequestSpeedDials() override;
    void RequestEnhancedCallHistory(bool enhanced) override;
    void RequestLDAPDirectory(const std::string &searchText, int pageNumber, bool lastPage) override;

    // IResponseHandler: the contact answers, on the reader thread.
    bool ProcessResponse(CGenericMessage *message) override;
    // IObserver: session (1), service (5) and credentials (10) models.
    void Update(int subjectId, IStateChangedEvent *event) override;

    // The speed-dial prefix of the last speed-dial answer.
    std::string GetSpeedDialCode();
    // The Outlook directory's operations: the contacts of a caller's number (none until loaded),
    // whether it has loaded (always when Outlook is not enabled), opening a contact in Outlook
    // (1 shown, 0 not) and starting a new one from a caller.
    virtual std::vector<CQXContact> FindOutlookContactsByNumber(const std::string &number);
    bool IsOutlookDirectoryLoaded();
    virtual int DisplayOutlookContact(const std::u16string &entryId, const std::u16string &storeEntryId);
    virtual void AddVCard(const std::u16string &fullName, const std::string &number);

    // Deletes call logs on the server: all of them, or those of the space-separated ids. Whether
    // the request was sent (not without a session).
    bool ClearCallLogs(bool deleteAll, const std::string &missedIds, const std::string &receivedIds,
                       const std::string &placedIds);

    // Cancels every search, waits for their threads, then deletes the directories.
    void ReleaseDirectories();

    // The dialling settings (empty, empty and 5 until configured).
    std::string GetNationalPrefix();
    std::string GetDialOutPrefix();
    int GetVCardExtnLength();

private:
    // ConfigureDirectories steps for the Outlook and the direct LDAP directories, from their options.
    void ConfigureOutlook(const COptionsOLConfig &outlook);
    void ConfigureDirectLDAP(const COptionsLDAPConfig &ldap);
    CQXMAPIContactDirectory *OutlookDirectory();
    struct SSearchRequest {
        std::u16string text;
        int directory;
        DWORD timeout;
        LONG requester;
        bool groupAskedAgain = false; // runs again after the user-level group directory was refused
    };
    // A handle closed when its last holder lets go: a canceller may still wait on a search's
    // thread while another thread reaps it.
    using SharedHandle = std::shared_ptr<void>;
    struct SSearch {
        SSearchRequest request;
        SharedHandle cancel;
        SharedHandle lost; // the session ended: the answers still missing will not come
    };
    struct SSearchThread {
        SharedHandle thread;
        DWORD threadId;
    };

    // Under the state lock: runs the request now, or lets it wait its turn; false when refused.
    bool Take(SSearchRequest request);
    static SSearch NewSearch(SSearchRequest request);
    // The search thread: runs the search it was started for, then each waiting one in turn.
    void SearchThread();
    // Makes the next waiting request the running search; none (and none runs) when none waits.
    std::optional<SSearch> NextSearch();
    void RunSearch(const SSearch &search);
    // Waits, while the session is up, for its data login, at most `timeout`; false when cancelled.
    bool WaitForDataLogin(HANDLE cancel, HANDLE lost, DWORD timeout);
    // Whether a server-hosted directory's request can go out now.
    bool CanAskTheServer();
    // Waits for every event together with the cancel and lost events, at most `timeout` in all;
    // false when cancelled.
    bool WaitForDirectories(const std::vector<HANDLE> &events, HANDLE cancel, HANDLE lost, DWORD timeout);
    void MergeSearchResults(const std::u16string &text, std::vector<CQXContact> &results, int directory,
                            bool partial, bool sizeLimit, LONG requester);
    // The server refused the user-level group directory: the running search that waits for it
    // ends and runs next, asking it at the group level.
    void AskTheRefusedGroupDirectoryAgain();
    // The server refused the speed dials: a running search of them waits no more.
    void EndWaitForRefusedSpeedDials();
    // Signals the running search's lost-answers event.
    void AnswersLost();
    // Closes the handles of search threads that have ended.
    void ReapSearchThreads();
    // The request is filled and sent; false when there is no ZRI manager (logged as `method`).
    template <typename Request, typename Prepare>
    bool Send(const char *method, Request &request, Prepare prepare);
    IQXContactDirectory *Directory(int number);
    std::vector<IContactNotificationSink *> Sinks();
    IDiallingSettings *DiallingSettings();
    std::string UserId();

    CCriticalSection m_stateLock; // the fields below up to the search lock
    CSocketManager *m_socketManager = nullptr;
    CZRIManager *m_zriManager = nullptr;
    std::string m_userId;
    int m_loginState = 0;
    bool m_sessionDown = true; // the call-control session has ended (or never begun)
    std::array<IQXContactDirectory *, kDirectoryCount> m_directories{};
    std::vector<int> m_searchList;
    std::vector<IContactNotificationSink *> m_sinks;
    int m_outlookEnabled = 0;
    bool m_exactUserGroup = true;
    IDiallingSettings *m_diallingSettings = nullptr;
    std::optional<SSearch> m_running;     // the one search that runs
    std::deque<SSearchRequest> m_waiting; // the requests that wait for it, in order
    std::vector<SSearchThread> m_threads; // every search thread not yet reaped
    bool m_released = false;              // the directories are gone: no search is taken

    HANDLE m_dataLoggedIn; // manual reset: the data login has ended (m_loginState)
};
