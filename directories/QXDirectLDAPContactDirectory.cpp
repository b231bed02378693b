/*
 * Searches an LDAP server on a worker thread and collects the entries found as contacts. Search
 * builds the filter, numbers the search and starts the worker; its CSearch opens a session, binds,
 * reads by pages or in one plain request, and adds the entries one at a time. The done event is
 * signalled when that worker has finished. m_lock guards the contacts and the published session,
 * and the search number keeps a replaced worker out of a newer search. Parameters must be set
 * before Search, which hands the worker copies.
 */
#include "directories/QXDirectLDAPContactDirectory.h"

#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "platform/ldap/Winldap.h"
#include "platform/ui/MessageBox.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

constexpr const char *kClassName = "CQXDirectLDAPContactDirectory";
constexpr std::string_view kPlaceholder = "__SEARCH_TEXT__";
// A page brings at most 100 entries and the whole paged search at most 10000, so 100 full pages;
// the third bound is for the single unpaged request.
constexpr ULONG kPageSize = 100;
constexpr ULONG kTotalSizeLimit = 10000;
constexpr ULONG kPlainSizeLimit = 1000;

// Message string ids.
constexpr int kSearchTimeout = 164;
constexpr int kSessionFailed = 166;
constexpr int kSslNotSet = 168;
constexpr int kPageFailed = 172;
constexpr int kConnectFailed = 243;
constexpr int kSslNotRead = 247;
constexpr int kBindFailed = 249;
constexpr int kPagedSearchFailed = 253;
constexpr int kCaption = 10100;

void Debug(const char *method, const std::string &text) { LogEntry(LOG_DEBUG, kClassName, method, text); }

std::string WithNumber(const char *format, long number)
{
    char text[160];
    std::snprintf(text, sizeof text, format, number);
    return text;
}

// What made the session's last call fail, as the log's addition to "Last Error %d": the
// host, the certificate's problem, the bound that ran out. "" when the layer has nothing to add.
std::string Cause(winldap::LDAP *session)
{
    char *text = nullptr;
    if (winldap::ldap_get_option(session, winldap::LDAP_OPT_ERROR_STRING, &text) != winldap::LDAP_SUCCESS)
        return "";
    const std::string cause = text && *text ? " (" + std::string(text) + ")" : "";
    winldap::ldap_memfree(text);
    return cause;
}

// A bind that failed because the connection did: asking again with another method over it
// cannot succeed, and the user must not be told that the credentials are wrong.
bool IsConnectionFailure(ULONG code)
{
    using namespace winldap;
    return code == LDAP_SERVER_DOWN || code == LDAP_TIMEOUT || code == LDAP_CONNECT_ERROR ||
           code == LDAP_USER_CANCELLED;
}

// The message of a failed bind: the time-out as a search that ran out of time, a connection
// lost as one that could not be made, anything else as the authentication it is.
int BindFailureMessage(ULONG code)
{
    // Tested first because IsConnectionFailure counts LDAP_TIMEOUT as well: in the other order a
    // time-out would be reported as kConnectFailed.
    if (code == winldap::LDAP_TIMEOUT)
        return kSearchTimeout;
    return IsConnectionFailure(code) ? kConnectFailed : kBindFailed;
}

// RFC 4515: the characters that would end or change an assertion value.
std::string EscapeFilterValue(const std::string &text)
{
    std::string escaped;
    // Each character is looked at once, so an added backslash is not escaped again: "a*(b" becomes
    // "a\2a\28b".
    for (char c : text) {
        switch (c) {
        case '*': escaped += "\\2a"; break;
        case '(': escaped += "\\28"; break;
        case ')': escaped += "\\29"; break;
        case '\\': escaped += "\\5c"; break;
        case '\0': escaped += "\\00"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// LDAP attribute names ignore case: "displayName" matches "DISPLAYNAME". The sizes are compared
// first because std::equal would otherwise read past a shorter b.
bool SameAttributeName(const std::string &a, const char *b)
{
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    const std::string_view other(b);
    return a.size() == other.size() &&
           std::equal(a.begin(), a.end(), other.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

// One search of a worker: its session from opening to release, and the entries it adds. Every
// way out releases the session once; Run says whether the search ended at the size limit.
class CQXDirectLDAPContactDirectory::CSearch {
public:
    CSearch(CQXDirectLDAPContactDirectory &directory, unsigned search, const SConfig &config,
            const std::string &filter)
        : m_directory(directory), m_search(search), m_config(config), m_filter(filter)
    {
        // The array points into m_config's strings and ends in a null pointer, as the LDAP calls
        // require. The configuration must therefore outlive this object unchanged.
        for (const std::string &attribute : m_config.returnedAttributes)
            m_attributes.push_back(const_cast<char *>(attribute.c_str()));
        m_attributes.push_back(nullptr);
    }
    ~CSearch() { Release(); }
    CSearch(const CSearch &) = delete;
    CSearch &operator=(const CSearch &) = delete;

    bool Run();

private:
    enum class Outcome { Done, Plain, SizeLimit, Failed };

    bool Open();
    bool Bind();
    Outcome Paged();
    Outcome Plain();
    void AddEntries(winldap::LDAPMessage *result);
    CQXContact Contact(winldap::LDAPMessage *entry);
    // Logs the text, releases the session and shows the message (0: none).
    void Fail(const std::string &text, int message);
    void Release();

    bool Stopped() const { return m_directory.IsStopped(m_search); }

    CQXDirectLDAPContactDirectory &m_directory;
    const unsigned m_search;
    const SConfig &m_config;
    const std::string &m_filter;
    std::vector<char *> m_attributes;
    winldap::LDAP *m_session = nullptr;
    bool m_paged = false; // protocol 3 could be set: the server may page
};

bool CQXDirectLDAPContactDirectory::CSearch::Run()
{
    if (!Open() || !Bind())
        return false;
    Outcome outcome = m_paged ? Paged() : Outcome::Plain;
    if (outcome == Outcome::Plain)
        outcome = Plain();
    Release();
    return outcome == Outcome::SizeLimit;
}

bool CQXDirectLDAPContactDirectory::CSearch::Open()
{
    using namespace winldap;
    m_session = m_config.ssl ? ldap_sslinit(m_config.hostName.c_str(), m_config.port, 1)
                             : ldap_init(m_config.hostName.c_str(), m_config.port);
    if (!m_session) {
        Fail(std::string(m_config.ssl ? "ldap_sslinit failed." : "ldap_init failed. ") +
                 WithNumber("Last Error %d", LdapGetLastError()) + " (host \"" + m_config.hostName + "\")",
             kSessionFailed);
        return false;
    }
    // Published before the first call that waits for the server, so that Search or the destructor
    // can abort the session while the connect, the bind or a search blocks.
    m_directory.PublishSession(m_search, m_session);

    const ULONG version = LDAP_VERSION3;
    // Paging needs protocol 3. A refusal here is no error: m_paged stays false and Run goes
    // straight to the plain search.
    m_paged = ldap_set_option(m_session, LDAP_OPT_PROTOCOL_VERSION, &version) == LDAP_SUCCESS;
    if (m_config.ssl) {
        ULONG ssl = 0;
        if (ldap_get_option(m_session, LDAP_OPT_SSL, &ssl) != LDAP_SUCCESS) {
            Fail(WithNumber("ldap_get_option failed. Last Error %d", LdapGetLastError()), kSslNotRead);
            return false;
        }
        if (ssl != 1 && ldap_set_option(m_session, LDAP_OPT_SSL, LDAP_OPT_ON) != LDAP_SUCCESS) {
            Fail(WithNumber("ldap_set_option failed. Last Error %d", LdapGetLastError()), kSslNotSet);
            return false;
        }
    }
    if (ldap_connect(m_session, nullptr) != LDAP_SUCCESS) {
        Fail(WithNumber("ldap_connect failed. Last Error %d", LdapGetLastError()) + Cause(m_session), kConnectFailed);
        return false;
    }
    return true;
}

bool CQXDirectLDAPContactDirectory::CSearch::Bind()
{
    using namespace winldap;
    auto given = [](const std::string &text) { return text.empty() ? nullptr : text.c_str(); };
    // Negotiate first passes neither name nor credentials, which makes Windows use the identity
    // the program runs under; the configured ones serve the other methods and the fallback.
    const bool negotiate = m_config.method == kBindNegotiate;
    try {
        ULONG bound = ldap_bind_s(m_session, negotiate ? nullptr : given(m_config.dn),
                                  negotiate ? nullptr : given(m_config.credentials), m_config.method);
        // A refused method other than simple is tried again as a simple bind with the configured
        // name and credentials. After LDAP_SERVER_DOWN there is no second try, and the code leads
        // to kConnectFailed.
        if (bound != LDAP_SUCCESS && m_config.method != kBindSimple && !IsConnectionFailure(bound))
            bound = ldap_bind_s(m_session, given(m_config.dn), given(m_config.credentials), LDAP_AUTH_SIMPLE);
        // Also when the configured bind was already simple: never search unauthenticated.
        if (bound != LDAP_SUCCESS) {
            Fail(WithNumber("ldap_bind_s failed. Last Error %d", long(bound)) + Cause(m_session),
                 BindFailureMessage(bound));
            return false;
        }
    } catch (...) {
        Fail(WithNumber("ldap_bind_s failed. Last Error %d", LdapGetLastError()) + ". System exception.", kBindFailed);
        return false;
    }
    return true;
}

CQXDirectLDAPContactDirectory::CSearch::Outcome CQXDirectLDAPContactDirectory::CSearch::Paged()
{
    using namespace winldap;
    LDAPSearch *search = ldap_search_init_page(m_session, m_config.base.c_str(), m_config.scope, m_filter.c_str(),
                                               m_attributes.data(), 0, nullptr, nullptr, 0, kTotalSizeLimit, nullptr);
    if (!search) {
        Fail(WithNumber("ldap_search_init_page failed. Last Error %d", LdapGetLastError()), kPagedSearchFailed);
        return Outcome::Failed;
    }
    // The handle stays with the session, which frees it.
    while (!Stopped()) {
        // Each turn blocks for one page. A stop is noticed between pages, and the search then ends
        // as Done with the contacts it had added so far.
        ULONG total = 0;
        LDAPMessage *page = nullptr;
        const ULONG result = ldap_get_next_page_s(m_session, search, nullptr, kPageSize, &total, &page);
        if (result == LDAP_SUCCESS) {
            AddEntries(page);
            continue;
        }
        ldap_msgfree(page);
        if (result == LDAP_NO_RESULTS_RETURNED)
            return Outcome::Done;
        if (result == LDAP_SIZELIMIT_EXCEEDED)
            return Outcome::SizeLimit;
        Debug("DoSearch", WithNumber("ldap_get_next_page_s failed. Last Error %d", long(result)) + Cause(m_session));
        // The server does not support the paging control. The session stays open here because Run
        // goes on to Plain over the same bind.
        if (result == LDAP_UNAVAILABLE_CRIT_EXTENSION)
            return Outcome::Plain;
        const bool credentialsMissing = m_config.dn.empty() || m_config.credentials.empty();
        // The failure is logged above, hence the empty text. A message appears only when
        // authentication is configured but the name or the credentials are empty.
        Fail("", m_config.authentication && credentialsMissing ? kPageFailed : 0);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

CQXDirectLDAPContactDirectory::CSearch::Outcome CQXDirectLDAPContactDirectory::CSearch::Plain()
{
    using namespace winldap;
    const ULONG limit = kPlainSizeLimit;
    if (ldap_set_option(m_session, LDAP_OPT_SIZELIMIT, &limit) != LDAP_SUCCESS) {
        Fail(WithNumber("ldap_set_option failed. Last Error %d", LdapGetLastError()), 0);
        return Outcome::Failed;
    }
    LDAPMessage *result = nullptr;
    const ULONG searched =
        ldap_search_s(m_session, m_config.base.c_str(), m_config.scope, m_filter.c_str(), m_attributes.data(), 0, &result);
    if (searched == LDAP_SUCCESS) {
        AddEntries(result);
        return Outcome::Done;
    }
    ldap_msgfree(result);
    if (searched == LDAP_SIZELIMIT_EXCEEDED)
        return Outcome::SizeLimit;
    Fail(WithNumber("ldap_search_s failed. Last Error %d", long(searched)) + Cause(m_session), 0);
    return Outcome::Failed;
}

// Takes ownership of the result and frees it even when the search is stopped. The entries point
// into that memory, so Contact has to copy their values before the free.
void CQXDirectLDAPContactDirectory::CSearch::AddEntries(winldap::LDAPMessage *result)
{
    using namespace winldap;
    if (!Stopped() && ldap_count_entries(m_session, result) > 0) {
        for (LDAPMessage *entry = ldap_first_entry(m_session, result); entry && !Stopped();
             entry = ldap_next_entry(m_session, entry))
            m_directory.AddContact(m_search, Contact(entry));
    }
    ldap_msgfree(result);
}

// Translates server attribute names to local names through the configured map. Attributes without
// a value or a mapping are skipped; when two map to the same local name, the later value replaces
// the earlier.
CQXContact CQXDirectLDAPContactDirectory::CSearch::Contact(winldap::LDAPMessage *entry)
{
    using namespace winldap;
    using Setter = void (CQXContact::*)(const std::u16string &);
    // Values under these local names also go to the contact's dedicated field, since SetAttribute
    // fills the map alone.
    static const std::pair<const char *, Setter> kFields[] = {
        {"FullName", &CQXContact::SetFullName},
        {"Department", &CQXContact::SetDepartment},
        {"Description", &CQXContact::SetDescription},
    };
    CQXContact contact;
    BerElement *iteration = nullptr;
    for (char *name = ldap_first_attribute(m_session, entry, &iteration); name;
         name = ldap_next_attribute(m_session, entry, iteration)) {
        char **values = ldap_get_values(m_session, entry, name);
        const auto pair = std::find_if(m_config.attributeMap.begin(), m_config.attributeMap.end(),
                                       [name](const auto &candidate) { return SameAttributeName(candidate.first, name); });
        if (ldap_count_values(values) > 0 && pair != m_config.attributeMap.end()) {
            std::string value;
            // Several values become one text: "100" and "200" give "100,200".
            for (ULONG i = 0; i < ldap_count_values(values); ++i)
                value += (i ? "," : "") + std::string(values[i]);
            contact.SetAttribute(pair->second, value);
            for (const auto &[local, setter] : kFields)
                if (pair->second == local)
                    (contact.*setter)(Utf8ToUtf16(value));
        }
        ldap_value_free(values);
        ldap_memfree(name);
    }
    ber_free(iteration, 0);
    return contact;
}

// Callers put Cause(m_session) into the text beforehand, while the session still exists. The
// release precedes the message so that no session is held open while the box waits for the user.
void CQXDirectLDAPContactDirectory::CSearch::Fail(const std::string &text, int message)
{
    if (!text.empty())
        Debug("DoSearch", text);
    Release();
    if (message)
        m_directory.ShowError(m_search, message);
}

void CQXDirectLDAPContactDirectory::CSearch::Release()
{
    if (!m_session)
        return;
    // Unpublished first, under the directory's lock: afterwards no other thread finds the pointer,
    // so none can abort a session that ldap_unbind has freed.
    m_directory.PublishSession(m_search, nullptr);
    winldap::ldap_unbind(m_session);
    m_session = nullptr;
}

// The event is manual-reset and stays set after the caller's wait. Search polls it to learn
// whether the last worker has ended; an auto-reset event would already have been consumed.
CQXDirectLDAPContactDirectory::CQXDirectLDAPContactDirectory()
    : m_hDoneEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
}

CQXDirectLDAPContactDirectory::~CQXDirectLDAPContactDirectory()
{
    {
        // The lock must be given up before the waits below: workers take it to unpublish their
        // session and to finish, so waiting while holding it would deadlock.
        CSingleLock lock(&m_lock, TRUE);
        m_closing = true;
        m_bCancel = true;
        if (m_session)
            winldap::LdapAbortSession(m_session);
    }
    if (m_hWorker) {
        WaitForSingleObject(m_hWorker, INFINITE);
        CloseHandle(m_hWorker);
    }
    // Each was stopped when it was replaced: its calls fail at once and it shows nothing.
    for (HANDLE worker : m_replacedWorkers) {
        WaitForSingleObject(worker, INFINITE);
        CloseHandle(worker);
    }
    CloseHandle(m_hDoneEvent);
}

std::string CQXDirectLDAPContactDirectory::GetName() { return "DirectLDAPDirectory"; }

// The server has done the matching, so the contacts themselves are the results. During a running
// search the copy holds the entries added so far.
std::vector<CQXContact> CQXDirectLDAPContactDirectory::GetResults()
{
    CSingleLock lock(&m_lock, TRUE);
    return m_contacts;
}

// Only raises the flag, which the worker checks between pages and entries. A call blocked on the
// server goes on waiting until it returns, or until the next Search or the destructor aborts it.
void CQXDirectLDAPContactDirectory::CancelSearch() { m_bCancel = true; }

void CQXDirectLDAPContactDirectory::ClearResults()
{
    CSingleLock lock(&m_lock, TRUE);
    ClearAll();
}

// Without the placeholder a match in one searched attribute is enough: cn and sn with "Ann" give
// (|(cn=*Ann*)(sn=*Ann*)), and a user filter (ou=Sales) makes it
// (&(ou=Sales)(|(cn=*Ann*)(sn=*Ann*))). With the placeholder only the user filter is used, so
// wildcards must stand in it.
std::string CQXDirectLDAPContactDirectory::BuildFilter(const std::string &userFilter,
                                                       const std::vector<std::string> &searchedAttributes,
                                                       const std::string &text)
{
    const std::string value = EscapeFilterValue(text);
    if (userFilter.find(kPlaceholder) != std::string::npos) {
        std::string filter = userFilter;
        // Goes on behind the inserted value, or a text that itself contains the placeholder would
        // be replaced again without end.
        for (std::size_t at = filter.find(kPlaceholder); at != std::string::npos;
             at = filter.find(kPlaceholder, at + value.size()))
            filter.replace(at, kPlaceholder.size(), value);
        return filter;
    }
    std::string terms;
    for (const std::string &attribute : searchedAttributes)
        terms += "(" + attribute + "=*" + value + "*)";
    return userFilter.empty() ? "(|" + terms + ")" : "(&" + userFilter + "(|" + terms + "))";
}

// While an uncancelled search runs, the new text is not taken up and the running search's event is
// returned; a caller that wants the new text calls CancelSearch first.
HANDLE CQXDirectLDAPContactDirectory::Search(const std::u16string &text)
{
    CSingleLock lock(&m_lock, TRUE);
    ReapReplacedWorkers();
    if (m_hWorker) {
        // The worker signals the event while holding m_lock. Once the signal is seen under that
        // same lock, the worker needs the lock no more, so joining it below cannot deadlock.
        const bool running = WaitForSingleObject(m_hDoneEvent, 0) == WAIT_TIMEOUT;
        if (running && !m_bCancel)
            return m_hDoneEvent; // the running search goes on and signals its end
        if (running) {
            // Cancelled, but still waiting for a server that stopped answering: whatever it gets
            // is not for this search, which asks the server itself. The worker is stopped (its
            // blocked call fails at once) and left to end; it touches nothing of this search.
            if (m_session)
                winldap::LdapAbortSession(m_session);
            m_replacedWorkers.push_back(m_hWorker);
        } else {
            // The last search has ended: its worker only returns after the signal, and a new
            // search must not join a worker that is merely still on its way out.
            WaitForSingleObject(m_hWorker, INFINITE);
            CloseHandle(m_hWorker);
        }
        m_hWorker = nullptr;
        m_session = nullptr;
    }
    // From here on the earlier worker's contacts, session and end are ignored. The number must
    // change before m_bCancel is cleared, or a cancelled worker could see neither sign and go on.
    const unsigned search = ++m_search;
    m_strFilter = BuildFilter(m_config.userFilter, m_config.searchedAttributes, Utf16ToUtf8(text));
    Debug("Search", "m_strFilter " + m_strFilter);
    m_bCancel = false;
    m_bSizeLimitExceeded = false;
    m_contacts.clear();
    ResetEvent(m_hDoneEvent);
    // The worker gets its own copies of the configuration and the filter, which CSearch only
    // refers to; setters called meanwhile affect the next search.
    m_hWorker = StartThread(
        [this, search, config = m_config, filter = m_strFilter] { SearchWorker(search, config, filter); });
    return m_hDoneEvent;
}

// Tests with a zero wait because Search calls this under the lock and must not block. Workers
// still running stay listed for a later Search or the destructor.
void CQXDirectLDAPContactDirectory::ReapReplacedWorkers()
{
    std::erase_if(m_replacedWorkers, [](HANDLE worker) {
        if (WaitForSingleObject(worker, 0) != WAIT_OBJECT_0)
            return false;
        CloseHandle(worker);
        return true;
    });
}

bool CQXDirectLDAPContactDirectory::IsStopped(unsigned search) const
{
    return m_bCancel || m_search != search;
}

void CQXDirectLDAPContactDirectory::SearchWorker(unsigned search, const SConfig &config,
                                                 const std::string &filter)
{
    const bool sizeLimit = CSearch(*this, search, config, filter).Run();
    CSingleLock lock(&m_lock, TRUE);
    if (search != m_search)
        return; // replaced: the event and the flag are the newer search's
    if (sizeLimit)
        m_bSizeLimitExceeded = true;
    // Signalled after the flag is set and the last contact added, so a woken caller finds both
    // complete. A failed or cancelled search gets here too, or its caller would wait for ever.
    SetEvent(m_hDoneEvent);
}

// The number is checked under the lock in which Search changes it and clears the contacts, so an
// entry of a replaced worker cannot slip into the newer list.
void CQXDirectLDAPContactDirectory::AddContact(unsigned search, CQXContact contact)
{
    CSingleLock lock(&m_lock, TRUE);
    if (search == m_search)
        m_contacts.push_back(std::move(contact));
}

void CQXDirectLDAPContactDirectory::PublishSession(unsigned search, winldap::LDAP *session)
{
    CSingleLock lock(&m_lock, TRUE);
    // Applies to a null session too: a replaced worker releasing its own must not wipe the pointer
    // to the newer one.
    if (search != m_search) {
        if (session)
            winldap::LdapAbortSession(session); // replaced already: nobody waits for its answer
        return;
    }
    m_session = session;
    if (session && m_closing)
        winldap::LdapAbortSession(session); // the directory is going: every call now fails at once
}

// The lock covers only the check. The box holds up the worker, and with it the done event, until
// the user closes it; Search and GetResults must not be blocked that long.
void CQXDirectLDAPContactDirectory::ShowError(unsigned search, int stringId)
{
    {
        CSingleLock lock(&m_lock, TRUE);
        if (m_closing || search != m_search)
            return; // nobody is left to read it
    }
    MessageBox(nullptr, ResourceLoader::GetString(stringId).c_str(), ResourceLoader::GetString(kCaption).c_str(),
               MB_SETFOREGROUND | MB_SYSTEMMODAL);
}

void CQXDirectLDAPContactDirectory::SetInitParameters(const std::string &hostName, int port, bool useSsl)
{
    CSingleLock lock(&m_lock, TRUE);
    m_config.hostName = hostName;
    m_config.port = static_cast<unsigned>(port);
    m_config.ssl = useSsl;
    Debug("SetInitParameters", "strHostName " + hostName);
    Debug("SetInitParameters", WithNumber("ulPortNumber %d", port));
    Debug("SetInitParameters", useSsl ? "bSSL true" : "bSSL false");
}

void CQXDirectLDAPContactDirectory::SetBindParameters(bool authentication, const std::string &dn,
                                                      const std::string &credentials, int method)
{
    CSingleLock lock(&m_lock, TRUE);
    // Bind does not look at this flag; Paged uses it to choose the message after a failed page.
    m_config.authentication = authentication;
    m_config.dn = dn;
    m_config.credentials = credentials;
    m_config.method = static_cast<unsigned>(method);
    Debug("SetBindParameters", authentication ? "bAuthentication true" : "bAuthentication false");
    Debug("SetBindParameters", "strDN " + dn);
    // The log tells only whether credentials are set: the fixed eight stars show neither their
    // text nor their length.
    Debug("SetBindParameters", "strCred " + std::string(credentials.empty() ? "" : "********"));
    Debug("SetBindParameters", WithNumber("ulMethod %d", method));
}

void CQXDirectLDAPContactDirectory::SetSearchParameters(const std::string &base, int scope,
                                                        const std::vector<std::string> &searchedAttributes,
                                                        const std::vector<std::string> &returnedAttributes,
                                                        const std::string &userFilter)
{
    CSingleLock lock(&m_lock, TRUE);
    m_config.base = base;
    m_config.scope = static_cast<unsigned>(scope);
    m_config.searchedAttributes = searchedAttributes;
    m_config.returnedAttributes = returnedAttributes;
    m_config.userFilter = userFilter;
    Debug("SetSearchParameters", "strBase " + base);
    for (std::size_t i = 0; i < searchedAttributes.size(); ++i) {
        // A name too long for the buffer is cut in the log only; m_config keeps it whole.
        char text[512];
        std::snprintf(text, sizeof text, "m_vecSearchedAttributes[%d] %s", int(i), searchedAttributes[i].c_str());
        Debug("SetSearchParameters", text);
    }
    Debug("SetSearchParameters", "strUserFilter " + userFilter);
}

// Each pair holds the server's attribute name first and the contact's local name second, as
// Contact reads them.
void CQXDirectLDAPContactDirectory::SetAttributeMap(const AttributeMap &map)
{
    CSingleLock lock(&m_lock, TRUE);
    m_config.attributeMap = map;
}
