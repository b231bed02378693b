/*
 * Runs contact searches over eight directories, one search at a time, and hands the results to the
 * registered sinks as XML. StartSearch starts a worker thread or queues the request; the worker
 * starts the directories concerned, waits for their events, merges what arrived and takes the next
 * request. Requests to the server go out through the Request methods, and replies come back
 * through ProcessResponse to the directories. Update follows the session, which decides whether a
 * search waits, asks or gives up. The threads meet in state guarded by m_stateLock and in events
 * that end a wait.
 */
#include "directories/ContactController.h"

#include "directories/QXDirectLDAPContactDirectory.h"
#include "directories/QXMAPIContactDirectory.h"

#include "connection/SocketManager.h"
#include "core/AppDataModelUpdated.h"
#include "core/CredentialsModelUpdated.h"
#include "core/Logger.h"
#include "core/OptionsConfig.h"
#include "core/ResourceLoader.h"
#include "core/SessionModelUpdated.h"
#include "dataprotocol/ZRIGetSpeedDialRequest.h"
#include "dataprotocol/ZRIGetSpeedDialResponse.h"
#include "dataprotocol/ZRIGroupDirectoryRequest.h"
#include "dataprotocol/ZRILDAPDirectoryRequest.h"
#include "dataprotocol/ZRIManager.h"
#include "dataprotocol/ZRIPersonalDirectoryRequest.h"
#include "dataprotocol/ZRIUserCallLogsClearRequest.h"
#include "dataprotocol/ZRIUserCallLogsRequest.h"
#include "dataprotocol/ZRIUserEnhancedCallLogsRequest.h"
#include "directories/ContactNotificationSink.h"
#include "directories/DiallingSettings.h"
#include "directories/QXSearchDirectory.h"
#include "directories/QXZRICallHistoryDirectory.h"
#include "directories/QXZRIGroupDirectory.h"
#include "directories/QXZRILDAPDirectory.h"
#include "directories/QXZRIPersonalDirectory.h"
#include "directories/QXZRISpeedDialDirectory.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char *kClass = "CContactController";
// Positions in m_directories; the constructor creates the directories in exactly this order.
constexpr int kGroup = 0, kPersonal = 1, kSpeedDials = 2, kOutlook = 3, kCallHistory = 4, kSearch = 5,
              kServerLDAP = 6, kDirectLDAP = 7;
// Emptied when the call-control session ends, so that their next search asks the server again.
constexpr int kClearedOnLogout[] = {kGroup, kPersonal, kSpeedDials, kSearch, kServerLDAP};

constexpr int kSessionModel = 1, kServiceModel = 5, kCredentialsModel = 10;
constexpr int kLoggedIn = 2;
constexpr int kPartialResultsString = 164, kSizeLimitString = 315;

// A pseudo contact holding just a message, so that a notice can travel among the results to the
// sinks.
CQXContact Notice(int stringId)
{
    CQXContact notice;
    notice.SetAttribute("Message", ResourceLoader::GetString(stringId));
    return notice;
}

} // namespace

// The event is manual reset and starts unset: once the data login sets it, later searches pass
// without waiting until Update resets it.
CContactController::CContactController() : m_dataLoggedIn(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
    m_directories = {
        new CQXZRIGroupDirectory,       new CQXZRIPersonalDirectory, new CQXZRISpeedDialDirectory,
        new CQXMAPIContactDirectory,    new CQXZRICallHistoryDirectory, new CQXSearchDirectory,
        new CQXZRILDAPDirectory,        new CQXDirectLDAPContactDirectory};
    for (IQXContactDirectory *directory : m_directories)
        if (auto *hosted = dynamic_cast<IQXServerHostedDirectory *>(directory))
            hosted->SetServerMsgSender(this);
    static_cast<IQXServerHostedDirectory *>(m_directories[kCallHistory])->SetContactController(this);
}

// Release comes first, because it ends the search threads that may be waiting for the event closed
// here.
CContactController::~CContactController()
{
    ReleaseDirectories();
    CloseHandle(m_dataLoggedIn);
}

// Needs a manager: the pointer is used without a test. It is stored before registering, so that a
// reply arriving at once can already be followed by new requests.
bool CContactController::SetSocketManager(CSocketManager *socketManager)
{
    {
        CSingleLock lock(&m_stateLock);
        m_socketManager = socketManager;
    }
    socketManager->RegisterResponseHandler(3, this);
    return true;
}

void CContactController::SetZRIManager(CZRIManager *zriManager)
{
    CSingleLock lock(&m_stateLock);
    m_zriManager = zriManager;
}

void CContactController::SetExactUserGroup(bool exactUserGroup)
{
    CSingleLock lock(&m_stateLock);
    m_exactUserGroup = exactUserGroup;
}

// A sink added twice is called twice; RemoveNotificationSink takes out all its entries.
void CContactController::AddNotificationSink(IContactNotificationSink *sink)
{
    if (!sink)
        return;
    CSingleLock lock(&m_stateLock);
    m_sinks.push_back(sink);
}

void CContactController::RemoveNotificationSink(IContactNotificationSink *sink)
{
    CSingleLock lock(&m_stateLock);
    std::erase(m_sinks, sink);
}

// A copy, so that sinks are called without the lock and may add or remove sinks meanwhile. One
// removed during such a round can still get that round's call.
std::vector<IContactNotificationSink *> CContactController::Sinks()
{
    CSingleLock lock(&m_stateLock);
    return m_sinks;
}

std::string CContactController::UserId()
{
    CSingleLock lock(&m_stateLock);
    return m_userId;
}

// Gives null for a number out of range and after the release, so callers test the result. The
// pointer is used after the lock is gone; ReleaseDirectories keeps it valid for searches by
// waiting for their threads.
IQXContactDirectory *CContactController::Directory(int number)
{
    if (number < 0 || number >= kDirectoryCount)
        return nullptr;
    CSingleLock lock(&m_stateLock);
    return m_directories[number];
}

// Rebuilds the list a combined search walks, which is also the order of its results. With Outlook
// on and LDAP connection type 2 it becomes 0, 1, 3, 7. A running search keeps the copy it took at
// its start.
void CContactController::ConfigureDirectories(const COptionsConfig &options, IDiallingSettings *settings)
{
    CSingleLock lock(&m_stateLock);
    m_searchList = {kGroup, kPersonal};
    m_diallingSettings = settings;
    m_outlookEnabled = options.GetOLConfig().GetOlIntegration() ? 1 : 0;
    if (m_outlookEnabled) {
        m_searchList.push_back(kOutlook);
        ConfigureOutlook(options.GetOLConfig());
    }
    const int ldapConnection = options.GetLDAPConfig().GetConnectionType();
    if (ldapConnection == 1 || ldapConnection == 2) {
        ConfigureDirectLDAP(options.GetLDAPConfig());
        m_searchList.push_back(kDirectLDAP);
    }
}

CQXMAPIContactDirectory *CContactController::OutlookDirectory()
{
    return dynamic_cast<CQXMAPIContactDirectory *>(Directory(kOutlook));
}

// Runs under the lock ConfigureDirectories holds, as ConfigureDirectLDAP does, and so reads
// m_directories directly.
void CContactController::ConfigureOutlook(const COptionsOLConfig &outlook)
{
    auto *directory = static_cast<CQXMAPIContactDirectory *>(m_directories[kOutlook]);
    if (!directory)
        return; // released
    directory->SetProcessDefaultFolderOnly(!outlook.GetRetrieveAllFolders());
    const SOutlookOptions &options = outlook.GetOutlookOptions();
    directory->SetNumberMatchLengths(options.GetVCardExtnLength(), options.GetVCardDiffLength());
}

void CContactController::ConfigureDirectLDAP(const COptionsLDAPConfig &ldap)
{
    auto *directory = static_cast<CQXDirectLDAPContactDirectory *>(m_directories[kDirectLDAP]);
    if (!directory)
        return; // released
    directory->SetInitParameters(ldap.GetDirectoryName(), ldap.GetDirectoryPort(), ldap.GetUseSSL() != 0);
    const bool authentication = ldap.GetRequireAuthentication() != 0;
    // Without required authentication the stored login and password are not passed on at all.
    directory->SetBindParameters(authentication, authentication ? ldap.GetLogin() : std::string(),
                                 authentication ? ldap.GetPassword() : std::string(),
                                 CQXDirectLDAPContactDirectory::kBindNegotiate);
    const std::vector<COptionsLDAPConfig::AttributeMapping> mappings = ldap.GetAttributeMappings();
    std::vector<std::string> remoteNames;
    for (const auto &[remote, local] : mappings)
        remoteNames.push_back(remote);
    directory->SetSearchParameters(ldap.GetSearchBase(), ldap.GetRecursiveSearch() ? 2 : 1, remoteNames, remoteNames,
                                   ldap.GetSearchFilter());
    directory->SetAttributeMap(mappings);
}

// Returns as soon as the search is started or queued; false means it was refused and no result
// will come.
bool CContactController::StartSearch(const std::u16string &text, int directory, DWORD timeout, LONG requester)
{
    ReapSearchThreads();
    CSingleLock lock(&m_stateLock); // the thread is listed before anyone can cancel it
    return Take({text, directory, timeout, requester});
}

// Expects the caller to hold the lock. An idle controller starts a thread; otherwise the request
// waits. If requester 7 has a search of directory 5 waiting for "an" and asks for "ann", the new
// text takes the old one's place in the queue, so repeated requests do not fill it. The running
// search is not stopped by this.
bool CContactController::Take(SSearchRequest request)
{
    // Composed first, because the request is moved away below.
    const std::string asked = "directory " + std::to_string(request.directory) + " for requester " +
                              std::to_string(request.requester);
    if (m_released) {
        LogEntry(LOG_WARNING, kClass, "StartSearch",
                 "Search of " + asked + " refused: the directories are released");
        return false;
    }
    if (!m_running) {
        // Set before the thread starts, since SearchThread begins by copying it.
        m_running = NewSearch(std::move(request));
        DWORD threadId = 0;
        const SharedHandle thread(StartThread([this] { SearchThread(); }, &threadId), CloseHandle);
        m_threads.push_back({thread, threadId});
        return true;
    }
    const auto older = std::find_if(m_waiting.begin(), m_waiting.end(), [&](const SSearchRequest &waiting) {
        return waiting.requester == request.requester && waiting.directory == request.directory;
    });
    if (older != m_waiting.end()) {
        *older = std::move(request);
        LogEntry(LOG_DEBUG, kClass, "StartSearch",
                 "Search of " + asked + " replaces its older one, which waits");
        return true;
    }
    if (m_waiting.size() >= kWaitingSearchesMax) {
        LogEntry(LOG_WARNING, kClass, "StartSearch",
                 "Search of " + asked + " refused: " + std::to_string(m_waiting.size()) +
                     " searches wait already");
        return false;
    }
    m_waiting.push_back(std::move(request));
    LogEntry(LOG_DEBUG, kClass, "StartSearch", "Search of " + asked + " waits for the running one");
    return true;
}

// New events for each search, so a signal meant for the previous one cannot end the next. The
// handles are shared: the worker's copy keeps them open after m_running has moved on.
CContactController::SSearch CContactController::NewSearch(SSearchRequest request)
{
    return {std::move(request), SharedHandle(CreateEvent(nullptr, TRUE, FALSE, nullptr), CloseHandle),
            SharedHandle(CreateEvent(nullptr, TRUE, FALSE, nullptr), CloseHandle)};
}

// One thread serves the whole queue. It works on a copy of m_running, so the lock is free while
// RunSearch waits.
void CContactController::SearchThread()
{
    std::optional<SSearch> search;
    {
        CSingleLock lock(&m_stateLock);
        search = m_running;
    }
    for (; search; search = NextSearch())
        RunSearch(*search);
}

// Testing the queue and clearing m_running happen under one lock. A request arriving just before
// is seen here, and one arriving just after finds nothing running and starts a new thread, so none
// is left waiting without a thread.
std::optional<CContactController::SSearch> CContactController::NextSearch()
{
    CSingleLock lock(&m_stateLock);
    if (m_released || m_waiting.empty()) {
        m_running.reset();
        return std::nullopt;
    }
    m_running = NewSearch(std::move(m_waiting.front()));
    m_waiting.pop_front();
    return m_running;
}

// A wait of zero only asks whether a thread has ended, so running ones stay listed for
// ReleaseDirectories.
void CContactController::ReapSearchThreads()
{
    CSingleLock lock(&m_stateLock);
    std::erase_if(m_threads, [](const SSearchThread &each) {
        return WaitForSingleObject(each.thread.get(), 0) == WAIT_OBJECT_0;
    });
}

bool CContactController::IsSearching()
{
    CSingleLock lock(&m_stateLock);
    return m_running.has_value() || !m_waiting.empty();
}

// Unlike the cancel event, the lost event ends only the waiting: the search still reports what it
// has. Queued searches are untouched and get their own events when they start.
void CContactController::AnswersLost()
{
    CSingleLock lock(&m_stateLock);
    if (m_running)
        SetEvent(m_running->lost.get());
}

// ProcessResponse switches to the group level before calling this, so the repeated search asks
// differently. The running search is cancelled and a marked copy goes to the front of the queue; a
// second refusal finds the mark and returns. Only directories 0 and 5 involve the group directory.
void CContactController::AskTheRefusedGroupDirectoryAgain()
{
    CSingleLock lock(&m_stateLock);
    if (!m_running)
        return;
    const SSearchRequest &running = m_running->request;
    // Asked again once: a group level refused as well ends at the search's time-out.
    if ((running.directory != kGroup && running.directory != kSearch) || running.groupAskedAgain)
        return;
    SetEvent(m_running->cancel.get());
    // Runs next, unless the requester has asked for a newer search of it meanwhile, which asks
    // at the group level too. It was taken already, so the waiting bound does not refuse it.
    const bool newer = std::any_of(m_waiting.begin(), m_waiting.end(), [&](const SSearchRequest &waiting) {
        return waiting.requester == running.requester && waiting.directory == running.directory;
    });
    if (newer)
        return;
    SSearchRequest again = running;
    again.groupAskedAgain = true;
    m_waiting.push_front(std::move(again));
    LogEntry(LOG_DEBUG, kClass, "ProcessResponse",
             "The search of directory " + std::to_string(running.directory) + " for requester " +
                 std::to_string(running.requester) +
                 " runs again, asking the group directory at the group level");
}

// Uses the lost event, not cancel, so that the requester still gets a report. A combined search is
// left alone, as ConfigureDirectories never lists the speed dials for it.
void CContactController::EndWaitForRefusedSpeedDials()
{
    CSingleLock lock(&m_stateLock);
    if (m_running && m_running->request.directory == kSpeedDials)
        SetEvent(m_running->lost.get());
}

// The order matters. m_released first stops new and queued searches, then the running one is
// cancelled, and the threads are awaited without the lock, which they need in order to finish.
// Only then are the directories deleted. A search thread that gets here itself is not awaited, as
// it would wait for itself forever. A second call finds null pointers, and deleting those does
// nothing.
void CContactController::ReleaseDirectories()
{
    std::vector<SharedHandle> threads;
    {
        CSingleLock lock(&m_stateLock);
        m_released = true;
        m_waiting.clear();
        if (m_running)
            SetEvent(m_running->cancel.get());
        for (const SSearchThread &each : m_threads)
            if (each.threadId != GetCurrentThreadId())
                threads.push_back(each.thread);
    }
    // The running search waits with its cancel event, so its thread ends promptly.
    for (const SharedHandle &thread : threads)
        WaitForSingleObject(thread.get(), INFINITE);
    ReapSearchThreads();
    CSingleLock lock(&m_stateLock);
    for (IQXContactDirectory *&directory : m_directories) {
        delete directory;
        directory = nullptr;
    }
}

// Runs on the search thread without the lock, on copies of the settings it needs. A cancel noticed
// during either wait ends it without a report; a time-out or a lost connection leads to a report
// of what arrived.
void CContactController::RunSearch(const SSearch &search)
{
    const std::u16string &text = search.request.text;
    const int number = search.request.directory;
    const DWORD timeout = search.request.timeout;
    const LONG requester = search.request.requester;
    const HANDLE cancel = search.cancel.get();
    const HANDLE lost = search.lost.get();
    std::vector<int> searchList;
    bool outlookEnabled = false;
    {
        CSingleLock lock(&m_stateLock);
        searchList = m_searchList;
        outlookEnabled = m_outlookEnabled == 1;
    }
    LogEntry(LOG_DEBUG, kClass, "SearchThread",
             "Searching contacts for " + Utf16ToUtf8(text) + " in directory: " + std::to_string(number));

    // Empty text also starts an Outlook search, whatever directory was asked for. Its event is not
    // kept, so this call alone adds nothing to wait for.
    if (text.empty() && outlookEnabled)
        if (IQXContactDirectory *outlook = Directory(kOutlook)) {
            LogEntry(LOG_DEBUG, kClass, "SearchOL", "");
            outlook->PerformSearch(u"");
        }

    // The directories searched, in order, each with its event; a directory not built in is skipped.
    std::vector<std::pair<int, IQXContactDirectory *>> searched;
    // Directory 5 stands for the configured list; it is not searched itself but writes the XML in
    // MergeSearchResults.
    for (int each : number == kSearch ? searchList : std::vector<int>{number})
        if (IQXContactDirectory *directory = Directory(each))
            searched.emplace_back(each, directory);
    const bool asksTheServer = std::any_of(searched.begin(), searched.end(), [](const auto &entry) {
        return dynamic_cast<IQXServerHostedDirectory *>(entry.second) != nullptr;
    });
    if (asksTheServer && !WaitForDataLogin(cancel, lost, timeout))
        return;
    const bool canAsk = CanAskTheServer();
    std::vector<HANDLE> events;
    // events matches searched entry by entry, while awaited holds only those worth waiting for. A
    // directory left out of awaited still counts as unanswered below, so it is reported as missing
    // without using up the time-out.
    std::vector<HANDLE> awaited;
    for (const auto &[each, directory] : searched) {
        const HANDLE event = directory->PerformSearch(text);
        events.push_back(event);
        // Without the data session the request was never sent, so no answer will come.
        const bool unanswerable = !canAsk && dynamic_cast<IQXServerHostedDirectory *>(directory) &&
                                  WaitForSingleObject(event, 0) != WAIT_OBJECT_0;
        if (!unanswerable)
            awaited.push_back(event);
    }

    if (!WaitForDirectories(awaited, cancel, lost, timeout))
        return;
    // Which directories answered in time, taken before any is cancelled: a cancelled search may
    // still signal its end, but with no results, and its page must say that they are missing.
    std::vector<bool> answered;
    for (const HANDLE event : events)
        answered.push_back(WaitForSingleObject(event, 0) == WAIT_OBJECT_0);

    std::vector<CQXContact> results;
    bool partial = false;
    bool sizeLimit = false;
    // The direct LDAP worker may still append: stop it before its flag is read.
    auto *directLDAP = static_cast<CQXDirectLDAPContactDirectory *>(Directory(kDirectLDAP));
    if (number == kSearch && directLDAP) {
        directLDAP->CancelSearch();
        sizeLimit = directLDAP->IsSizeLimitExceeded();
    }
    for (std::size_t at = 0; at < searched.size(); ++at) {
        const auto &[each, directory] = searched[at];
        if (number == kSearch)
            directory->CancelSearch();
        // No answer in time means none of its results are used, even if some exist.
        if (!answered[at]) {
            partial = true;
            if (number == kSearch)
                LogEntry(LOG_DEBUG, "CContactController-----", "SearchThread",
                         "Directory " + std::to_string(each) +
                             " has timed out and no partial results available");
            continue;
        }
        std::vector<CQXContact> found = directory->GetResults();
        // The level is tested first because writing out each contact is wasted work when the entry
        // is not logged.
        if (number == kSearch && GetLogLevel() <= LOG_DEBUG) {
            std::string entry = "Directory " + std::to_string(each) +
                                " processed, results are: " + std::to_string(found.size()) + " entries:\n";
            for (CQXContact &contact : found)
                entry += contact.WriteXml();
            LogEntry(LOG_DEBUG, kClass, "SearchThread", entry);
        }
        results.insert(results.end(), found.begin(), found.end());
    }
    MergeSearchResults(text, results, number, partial, sizeLimit, requester);
}

bool CContactController::CanAskTheServer()
{
    CSingleLock lock(&m_stateLock);
    return m_loginState == kLoggedIn && m_zriManager != nullptr;
}

// False only for a cancel. After a login, a lost connection or a time-out the search goes on, and
// CanAskTheServer then tells whether the server can be asked. The time spent here is not taken
// from the later wait: with a time-out of 3000 both together may last 6000 milliseconds.
bool CContactController::WaitForDataLogin(HANDLE cancel, HANDLE lost, DWORD timeout)
{
    {
        CSingleLock lock(&m_stateLock);
        if (m_loginState == kLoggedIn || m_sessionDown)
            return true; // logged in, or nothing is on its way
    }
    LogEntry(LOG_DEBUG, kClass, "SearchThread", "Waiting for the data login");
    // Cancel stands first, because the lowest index is returned when several are set.
    const HANDLE waits[] = {cancel, lost, m_dataLoggedIn};
    if (WaitForMultipleObjects(3, waits, FALSE, timeout) != WAIT_OBJECT_0)
        return true;
    LogEntry(LOG_DEBUG, kClass, "SearchThread", "Search cancelled");
    return false;
}

// All events share one deadline: with 3000 milliseconds and a first answer after 1000, the second
// has 2000 left. True means that the search should report, even if answers are missing.
bool CContactController::WaitForDirectories(const std::vector<HANDLE> &events, HANDLE cancel, HANDLE lost,
                                            DWORD timeout)
{
    LogEntry(LOG_DEBUG, kClass, "SearchThread", "line no:741");
    const ULONGLONG deadline = GetTickCount64() + timeout;
    // The events are manual reset: one that was signalled stays so while the next is awaited.
    for (const HANDLE event : events) {
        const ULONGLONG now = GetTickCount64();
        const HANDLE waits[] = {cancel, lost, event};
        // The comparison keeps the unsigned difference from wrapping once the deadline has passed;
        // a wait of zero still notices an event already set.
        const DWORD waited =
            WaitForMultipleObjects(3, waits, FALSE, now < deadline ? static_cast<DWORD>(deadline - now) : 0);
        // Timed out, or the connection went (what is still missing will not come): report.
        if (waited != WAIT_OBJECT_0 + 2)
            break;
    }
    // Tested anew, since the loop may have ended for another reason while a cancel came in.
    if (WaitForSingleObject(cancel, 0) != WAIT_OBJECT_0)
        return true;
    LogEntry(LOG_DEBUG, kClass, "SearchThread", "Search cancelled");
    return false;
}

// The directory asked for also formats the answer; if it cannot, or is released, the sinks hear
// nothing. Notices follow the contacts. The sinks are called on the search thread.
void CContactController::MergeSearchResults(const std::u16string &, std::vector<CQXContact> &results,
                                            int directory, bool partial, bool sizeLimit, LONG requester)
{
    auto *formatter = dynamic_cast<IQXXMLFormatter *>(Directory(directory));
    if (!formatter)
        return;
    if (partial)
        results.push_back(Notice(kPartialResultsString));
    if (sizeLimit)
        results.push_back(Notice(kSizeLimitString));
    const CXmlPieces xml = formatter->WriteXmlPieces(results);
    for (IContactNotificationSink *sink : Sinks())
        sink->OnDirectoryResultPieces(directory, xml.Pieces(), requester);
}

// Common path of the requests: prepare fills the request, and only a filled one reaches the
// socket. Both managers are copied under the lock and called without it. The result says whether
// the request went out, not whether the server accepted it; method only names the caller in the
// log.
template <typename Request, typename Prepare>
bool CContactController::Send(const char *method, Request &request, Prepare prepare)
{
    CZRIManager *zri = nullptr;
    CSocketManager *socket = nullptr;
    {
        CSingleLock lock(&m_stateLock);
        zri = m_zriManager;
        socket = m_socketManager;
    }
    if (!zri) {
        LogEntry(LOG_WARNING, kClass, method, "No OSS/ZRI managers set!");
        return false;
    }
    return prepare(*zri) && socket && socket->Send(&request);
}

// Without the data login nothing is sent and the caller is not told.
void CContactController::RequestPersonalDirectory()
{
    {
        CSingleLock lock(&m_stateLock);
        if (m_loginState != kLoggedIn)
            return;
    }
    CZRIPersonalDirectoryRequest request;
    const std::string user = UserId();
    Send("RequestPersonalDirectory", request,
         [&](CZRIManager &zri) { return zri.PreparePersonalDirectoryRequest(request, user); });
}

// The group level holds for one request. After a refusal m_exactUserGroup is false; this call
// takes that value, puts true back and sends at the group level, and the call after it is
// user-level again. A failed send restores false.
void CContactController::RequestGroupDirectory()
{
    bool exact = true;
    {
        CSingleLock lock(&m_stateLock);
        if (m_loginState != kLoggedIn)
            return;
        // The next request is user-level again once this one has gone. Set before sending: the
        // server's refusal of this one may be read before Send returns, and must not be undone.
        exact = std::exchange(m_exactUserGroup, true);
    }
    CZRIGroupDirectoryRequest request;
    const std::string user = UserId();
    if (!Send("RequestGroupDirectory", request,
              [&](CZRIManager &zri) { return zri.PrepareGroupDirectoryRequest(request, user, exact); }) &&
        !exact)
        SetExactUserGroup(false); // not sent: the next one still goes at the group level
}

void CContactController::RequestSpeedDials()
{
    CZRIGetSpeedDialRequest request;
    const std::string user = UserId();
    Send("RequestSpeedDials", request,
         [&](CZRIManager &zri) { return zri.PrepareSpeedDialRequest(request, user); });
}

void CContactController::RequestEnhancedCallHistory(bool enhanced)
{
    const std::string user = UserId();
    if (enhanced) {
        CZRIUserEnhancedCallLogsRequest request;
        Send("RequestEnhancedCallHistory", request,
             [&](CZRIManager &zri) { return zri.PrepareEnhancedCallLogsRequest(request, user); });
    } else {
        CZRIUserCallLogsRequest request;
        Send("RequestEnhancedCallHistory", request,
             [&](CZRIManager &zri) { return zri.PrepareCallLogsRequest(request, user); });
    }
}

void CContactController::RequestLDAPDirectory(const std::string &searchText, int pageNumber, bool lastPage)
{
    CZRILDAPDirectoryRequest request;
    const std::string user = UserId();
    Send("RequestLDAPDirectory", request, [&](CZRIManager &zri) {
        return zri.PrepareLDAPDirectoryRequest(request, user, searchText, pageNumber, lastPage);
    });
}

// True means sent, not that the server has cleared anything. The early test returns without the
// warning Send would log.
bool CContactController::ClearCallLogs(bool deleteAll, const std::string &missedIds,
                                       const std::string &receivedIds, const std::string &placedIds)
{
    CZRIUserCallLogsClearRequest request;
    const std::string user = UserId();
    {
        CSingleLock lock(&m_stateLock);
        if (!m_zriManager)
            return false;
    }
    return Send("ClearCallLogs", request, [&](CZRIManager &zri) {
        return zri.PrepareCallLogsClearRequest(request, user, deleteAll, missedIds, receivedIds, placedIds);
    });
}

// Replies passed on by Update arrive here as well as those from the registered handler. Two kinds
// are handled on the spot; the rest is offered to each server-hosted directory, which has to tell
// its own answers apart.
bool CContactController::ProcessResponse(CGenericMessage *message)
{
    if (!message)
        return false;
    const std::string name = message->GetCommandName();
    if (name == "ZRIGetSpeedDialResponse") {
        auto *speedDials = dynamic_cast<CZRIGetSpeedDialResponse *>(message);
        // Only when both kinds of speed dials are refused is the directory unavailable; with one
        // refused, the response goes on to the directories for the other.
        if (speedDials && speedDials->IsSpeedDial8Rejected() && speedDials->IsSpeedDial100Rejected()) {
            for (IContactNotificationSink *sink : Sinks())
                sink->OnSpeedDialsUnavailable();
            EndWaitForRefusedSpeedDials();
            return true;
        }
    }
    if (name == "ErrorGroupResponse") {
        // The switch comes before the repeat: once cancelled, the running search may end at once
        // and the queued one ask immediately.
        SetExactUserGroup(false);
        AskTheRefusedGroupDirectoryAgain();
        return true;
    }
    for (int number = 0; number < kDirectoryCount; ++number)
        if (auto *hosted = dynamic_cast<IQXServerHostedDirectory *>(Directory(number)))
            hosted->ProcessResponse(message);
    return true;
}

// An event of an unexpected type, or null, is ignored, as the casts then give null. Session
// updates of type 0 with state 0 or 5 count as the end of the session; type 1 with state 2 is the
// data login that searches wait for.
void CContactController::Update(int subjectId, IStateChangedEvent *event)
{
    if (subjectId == kSessionModel) {
        auto *session = dynamic_cast<CSessionModelUpdated *>(event);
        if (!session)
            return;
        if (session->GetUpdateType() == 0 && (session->GetState() == 0 || session->GetState() == 5)) {
            for (int number : kClearedOnLogout)
                if (IQXContactDirectory *directory = Directory(number))
                    directory->ClearResults();
            {
                // The state changes before the lost event is signalled, so a search woken by it
                // finds in CanAskTheServer that asking is pointless.
                CSingleLock lock(&m_stateLock);
                m_loginState = 0;
                m_sessionDown = true;
            }
            ResetEvent(m_dataLoggedIn);
            AnswersLost();
        } else if (session->GetUpdateType() == 0) {
            CSingleLock lock(&m_stateLock);
            m_sessionDown = false; // logging in (or up): the data login follows
        } else if (session->GetUpdateType() == 1 && session->GetState() == kLoggedIn) {
            {
                // Set before the event, so that a search woken by the login finds it can ask.
                CSingleLock lock(&m_stateLock);
                m_loginState = kLoggedIn;
                m_sessionDown = false;
            }
            SetEvent(m_dataLoggedIn);
        }
    } else if (subjectId == kCredentialsModel) {
        if (auto *credentials = dynamic_cast<CCredentialsModelUpdated *>(event)) {
            CSingleLock lock(&m_stateLock);
            m_userId = credentials->GetUserId();
        }
    } else if (subjectId == kServiceModel) {
        auto *data = dynamic_cast<CAppDataModelUpdated *>(event);
        if (data && data->GetUpdateType() == 13)
            ProcessResponse(data->GetResponse());
    }
}

std::string CContactController::GetSpeedDialCode()
{
    auto *speedDials = dynamic_cast<CQXZRISpeedDialDirectory *>(Directory(kSpeedDials));
    return speedDials ? speedDials->GetPrefix() : std::string();
}

// Does not load Outlook contacts itself: an empty list may just mean that they are not loaded yet.
std::vector<CQXContact> CContactController::FindOutlookContactsByNumber(const std::string &number)
{
    CQXMAPIContactDirectory *outlook = OutlookDirectory();
    if (!outlook || !outlook->IsLoaded())
        return {};
    return outlook->FindContactsByNumber(number);
}

bool CContactController::IsOutlookDirectoryLoaded()
{
    {
        CSingleLock lock(&m_stateLock);
        // Switched off, Outlook counts as loaded, so that callers need not wait for it.
        if (m_outlookEnabled == 0)
            return true;
    }
    CQXMAPIContactDirectory *outlook = OutlookDirectory();
    return outlook && outlook->IsLoaded();
}

int CContactController::DisplayOutlookContact(const std::u16string &entryId, const std::u16string &storeEntryId)
{
    CQXMAPIContactDirectory *outlook = OutlookDirectory();
    return outlook ? outlook->DisplayContact(entryId, storeEntryId) : 0;
}

void CContactController::AddVCard(const std::u16string &fullName, const std::string &number)
{
    if (CQXMAPIContactDirectory *outlook = OutlookDirectory())
        outlook->AddVCard(fullName, number);
}

// The settings object is not owned here. While there is none, the getters below answer with empty
// prefixes and a length of 5.
IDiallingSettings *CContactController::DiallingSettings()
{
    CSingleLock lock(&m_stateLock);
    return m_diallingSettings;
}

std::string CContactController::GetNationalPrefix()
{
    IDiallingSettings *settings = DiallingSettings();
    return settings ? settings->GetNationalPrefix() : std::string();
}

std::string CContactController::GetDialOutPrefix()
{
    IDiallingSettings *settings = DiallingSettings();
    return settings ? settings->GetDialOutPrefix() : std::string();
}

int CContactController::GetVCardExtnLength()
{
    IDiallingSettings *settings = DiallingSettings();
    return settings ? settings->GetVCardExtnLength() : 5;
}
