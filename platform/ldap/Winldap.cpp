/*
 * Offers a Windows-style LDAP API over the platform session class: a handle from ldap_init or
 * ldap_sslinit owns one session and its paged searches. Opening only checks the host and builds
 * the handle; ldap_connect, or else the first bind, search or page fetch, makes the connection, so
 * LDAP_OPT_SSL has to be set before that. Calls check their arguments, turn them into the
 * session's request types and convert its libldap result to a Windows code, which is also kept per
 * thread for LdapGetLastError. Entries and attributes are walked with the session's libldap
 * handle.
 */
#include "platform/ldap/Winldap.h"

#include "platform/ldap/LdapMessages.h"
#include "platform/ldap/LdapSession.h"
#include "platform/ldap/LdapTimeouts.h"

#include <arpa/inet.h>

#include <cctype>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace winldap {

// State of one paged search between calls: the request stays the same for each page, while paging
// carries the server's cookie from one page to the next.
struct LDAPSearch {
    platform::ldap::SSearchRequest request;
    platform::ldap::SPaging paging;
    bool finished = false; // the last page has been handed out
};

struct LDAP {
    LDAP(const std::string &host, ULONG port, bool secure) : session(host, port, secure) {}

    platform::ldap::CLdapSession session;
    // Both limits apply to ldap_search_s; a paged search takes its own as arguments.
    ULONG sizeLimit = 0;
    ULONG timeLimit = 0;
    // Held by pointer, so the address given to the caller stays valid when the vector grows or
    // another search is erased.
    std::vector<std::unique_ptr<LDAPSearch>> searches; // freed with the session
};

namespace {

using platform::ldap::DefaultTimeouts;
using platform::ldap::WindowsCode;

thread_local ULONG t_lastError = LDAP_SUCCESS;

// Returns the code it stores, so a caller can record and return in one statement.
ULONG Report(ULONG code)
{
    t_lastError = code;
    return code;
}

// A time-out, -5 from the session, is recorded as 0x55; a server's code such as 32 passes
// unchanged.
ULONG ReportLibldap(int code) { return Report(WindowsCode(code)); }

bool IsHostNameLabel(const std::string &label)
{
    // The emptiness test must come first, because front() and back() need at least one character.
    return !label.empty() && label.size() <= 63 && label.front() != '-' && label.back() != '-' &&
           std::all_of(label.begin(), label.end(), [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

bool IsHostName(const std::string &host)
{
    if (host.empty() || host.size() > 253)
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = host.find('.', start);
        // For "a.example" the labels are "a" (start 0, dot 1) and "example" (start 2, no dot, so
        // substr runs to the end). An empty label, as in "a..b" or after a trailing dot, fails.
        if (!IsHostNameLabel(host.substr(start, dot - start)))
            return false;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

// Only a host can reach the session's URI, so nothing in it can change what the URI says.
bool IsHost(const char *text)
{
    if (!text)
        return false;
    const std::string host(text);
    unsigned char address[16];
    // An IPv6 address is accepted only in brackets: "[::1]" is parsed as "::1", while a bare "::1"
    // fails below, since a colon is neither IPv4 nor a label character.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), address) == 1;
    return ::inet_pton(AF_INET, host.c_str(), address) == 1 || IsHostName(host);
}

LDAP *OpenSession(const char *host, ULONG port, bool secure)
{
    if (!IsHost(host)) {
        Report(LDAP_PARAM_ERROR);
        return nullptr;
    }
    Report(LDAP_SUCCESS);
    // Port 0 selects the default for the chosen mode. The caller owns the handle until
    // ldap_unbind.
    return new LDAP(host, port ? port : (secure ? LDAP_SSL_PORT : LDAP_PORT), secure);
}

std::chrono::milliseconds Timeout(const l_timeval *timeout, std::chrono::milliseconds fallback)
{
    // A null time-out, or one with neither part above zero, takes the fallback. Otherwise 2 s and
    // 500000 us give 2 * 1000 + 500 = 2500 ms; widening first keeps the product in 64 bits.
    if (!timeout || (timeout->tv_sec <= 0 && timeout->tv_usec <= 0))
        return fallback;
    return std::chrono::milliseconds(std::int64_t(timeout->tv_sec) * 1000 + timeout->tv_usec / 1000);
}

// libldap code: connects a session that is not connected yet, as the first bind or search does.
int EnsureConnected(LDAP *ld) { return ld->session.Connect(DefaultTimeouts().connect); }

// A ULONG option value: LDAP_OPT_ON and LDAP_OPT_OFF stand for themselves.
ULONG OptionValue(const void *value)
{
    // The two markers are compared as pointers before anything is read, because they are not
    // addresses of a ULONG.
    if (value == LDAP_OPT_ON || value == LDAP_OPT_OFF)
        return value == LDAP_OPT_ON ? 1 : 0;
    return *static_cast<const ULONG *>(value);
}

std::vector<std::string> AttributeNames(char **list)
{
    std::vector<std::string> names;
    // A null list gives no names, which the request takes as every attribute.
    for (; list && *list; ++list)
        names.emplace_back(*list);
    return names;
}

} // namespace

LDAP *ldap_init(const char *HostName, ULONG PortNumber) { return OpenSession(HostName, PortNumber, false); }

LDAP *ldap_sslinit(const char *HostName, ULONG PortNumber, int secure)
{
    return OpenSession(HostName, PortNumber, secure != 0);
}

ULONG ldap_unbind(LDAP *ld)
{
    if (!ld)
        return Report(LDAP_PARAM_ERROR);
    // Also frees the searches still open on this session, so their handles end here too.
    delete ld;
    return Report(LDAP_SUCCESS);
}

ULONG ldap_unbind_s(LDAP *ld) { return ldap_unbind(ld); }

ULONG ldap_set_option(LDAP *ld, int option, const void *invalue)
{
    if (!ld || (!invalue && option != LDAP_OPT_SSL))
        return Report(LDAP_PARAM_ERROR);
    switch (option) {
    case LDAP_OPT_PROTOCOL_VERSION: {
        const ULONG version = OptionValue(invalue);
        if (version != LDAP_VERSION2 && version != LDAP_VERSION3)
            return Report(LDAP_PARAM_ERROR);
        ld->session.SetProtocolVersion(static_cast<int>(version));
        return Report(LDAP_SUCCESS);
    }
    case LDAP_OPT_SSL:
        // The choice of TLS takes effect while connecting, so it is refused once a connection
        // exists.
        if (ld->session.Connected())
            return Report(LDAP_LOCAL_ERROR);
        ld->session.SetSecure(OptionValue(invalue) != 0);
        return Report(LDAP_SUCCESS);
    case LDAP_OPT_SIZELIMIT:
        ld->sizeLimit = OptionValue(invalue);
        return Report(LDAP_SUCCESS);
    case LDAP_OPT_TIMELIMIT:
        ld->timeLimit = OptionValue(invalue);
        return Report(LDAP_SUCCESS);
    default:
        return Report(LDAP_PARAM_ERROR);
    }
}

ULONG ldap_get_option(LDAP *ld, int option, void *outvalue)
{
    if (!ld || !outvalue)
        return Report(LDAP_PARAM_ERROR);
    // Handled ahead of the others because the output here is a char pointer, not the ULONG that
    // outvalue is cast to below.
    if (option == LDAP_OPT_ERROR_STRING) {
        *static_cast<char **>(outvalue) = platform::ldap::CopyText(ld->session.LastFailure());
        return Report(LDAP_SUCCESS);
    }
    ULONG &value = *static_cast<ULONG *>(outvalue);
    switch (option) {
    case LDAP_OPT_PROTOCOL_VERSION:
        value = static_cast<ULONG>(ld->session.ProtocolVersion());
        break;
    case LDAP_OPT_SSL:
        value = ld->session.Secure() ? 1 : 0;
        break;
    case LDAP_OPT_SIZELIMIT:
        value = ld->sizeLimit;
        break;
    case LDAP_OPT_TIMELIMIT:
        value = ld->timeLimit;
        break;
    default:
        return Report(LDAP_PARAM_ERROR);
    }
    return Report(LDAP_SUCCESS);
}

ULONG ldap_connect(LDAP *ld, l_timeval *timeout)
{
    if (!ld)
        return Report(LDAP_PARAM_ERROR);
    return ReportLibldap(ld->session.Connect(Timeout(timeout, DefaultTimeouts().connect)));
}

ULONG ldap_bind_s(LDAP *ld, const char *dn, const char *cred, ULONG method)
{
    if (!ld)
        return Report(LDAP_PARAM_ERROR);
    const bool hasName = (dn && *dn) || (cred && *cred);
    // Negotiate binds with the user's own Kerberos credentials; a name or password is refused
    // rather than silently ignored. Both argument checks precede the connection, so a bad call
    // opens none.
    if (method == LDAP_AUTH_NEGOTIATE && hasName)
        return Report(LDAP_PARAM_ERROR);
    if (method != LDAP_AUTH_SIMPLE && method != LDAP_AUTH_NEGOTIATE)
        return Report(LDAP_AUTH_METHOD_NOT_SUPPORTED);
    if (const int connected = EnsureConnected(ld))
        return ReportLibldap(connected);
    const std::chrono::milliseconds timeout = DefaultTimeouts().connect;
    return ReportLibldap(method == LDAP_AUTH_SIMPLE ? ld->session.BindSimple(dn, cred, timeout)
                                                    : ld->session.BindNegotiate(timeout));
}

LDAPSearch *ldap_search_init_page(LDAP *ld, const char *DistinguishedName, ULONG ScopeOfSearch,
                                  const char *SearchFilter, char **AttributeList, ULONG AttributesOnly,
                                  PLDAPControlA *ServerControls, PLDAPControlA *ClientControls,
                                  ULONG PageTimeLimit, ULONG TotalSizeLimit, PLDAPSortKeyA *SortKeys)
{
    // ULONG cannot be negative, so one comparison bounds the scope.
    if (!ld || ScopeOfSearch > LDAP_SCOPE_SUBTREE) {
        Report(LDAP_PARAM_ERROR);
        return nullptr;
    }
    // Refused outright, so a caller never takes unsorted or uncontrolled results for what was
    // asked.
    if (SortKeys || ServerControls || ClientControls) {
        Report(LDAP_NOT_SUPPORTED);
        return nullptr;
    }
    // The strings are copied, so the caller's buffers may go after this call. Nothing is sent
    // until the first page is fetched.
    auto search = std::make_unique<LDAPSearch>();
    search->request.base = DistinguishedName ? DistinguishedName : "";
    search->request.scope = static_cast<int>(ScopeOfSearch);
    search->request.filter = SearchFilter ? SearchFilter : "";
    search->request.attributes = AttributeNames(AttributeList);
    search->request.attributesOnly = AttributesOnly != 0;
    search->request.sizeLimit = static_cast<int>(TotalSizeLimit);
    search->request.timeLimit = static_cast<int>(PageTimeLimit);
    ld->searches.push_back(std::move(search));
    Report(LDAP_SUCCESS);
    return ld->searches.back().get();
}

ULONG ldap_get_next_page_s(LDAP *ld, LDAPSearch *SearchHandle, l_timeval *timeout, ULONG PageSize,
                           ULONG *TotalCount, LDAPMessage **Results)
{
    // Cleared before any check, so an early failure leaves no stale pointer behind.
    if (Results)
        *Results = nullptr;
    // Only addresses are compared, so a null handle, an abandoned one or one from another session
    // is refused without being dereferenced.
    const bool owned = ld && std::any_of(ld->searches.begin(), ld->searches.end(),
                                         [SearchHandle](const auto &search) { return search.get() == SearchHandle; });
    if (!owned || !Results)
        return Report(LDAP_PARAM_ERROR);
    // If 250 matches come in pages of 100, the first two calls keep a cookie and the third gets an
    // empty one; the fourth stops here without asking the server.
    if (SearchHandle->finished)
        return Report(LDAP_NO_RESULTS_RETURNED);
    // A failed connection leaves finished unset, so the same handle can be tried again.
    if (const int connected = EnsureConnected(ld))
        return ReportLibldap(connected);
    SearchHandle->paging.pageSize = static_cast<int>(PageSize);
    const int result = ld->session.Search(SearchHandle->request, &SearchHandle->paging,
                                          Timeout(timeout, DefaultTimeouts().search), Results);
    // A failure, or a page without a cookie for the next one, ends the search.
    SearchHandle->finished = result != 0 || !SearchHandle->paging.answered || SearchHandle->paging.cookie.empty();
    // This is the server's estimate for the whole search, not the number of entries in this page.
    if (TotalCount)
        *TotalCount = static_cast<ULONG>(SearchHandle->paging.estimate);
    return ReportLibldap(result);
}

ULONG ldap_search_abandon_page(LDAP *ld, LDAPSearch *SearchBlock)
{
    if (!ld)
        return Report(LDAP_PARAM_ERROR);
    auto found = std::find_if(ld->searches.begin(), ld->searches.end(),
                              [SearchBlock](const auto &search) { return search.get() == SearchBlock; });
    if (found == ld->searches.end())
        return Report(LDAP_PARAM_ERROR);
    // Destroys the search, so the handle must not be used afterwards.
    ld->searches.erase(found);
    return Report(LDAP_SUCCESS);
}

ULONG ldap_search_s(LDAP *ld, const char *base, ULONG scope, const char *filter, char **attrs, ULONG attrsonly,
                    LDAPMessage **res)
{
    if (res)
        *res = nullptr;
    if (!ld || !res || scope > LDAP_SCOPE_SUBTREE)
        return Report(LDAP_PARAM_ERROR);
    if (const int connected = EnsureConnected(ld))
        return ReportLibldap(connected);
    platform::ldap::SSearchRequest request;
    request.base = base ? base : "";
    request.scope = static_cast<int>(scope);
    request.filter = filter ? filter : "";
    request.attributes = AttributeNames(attrs);
    request.attributesOnly = attrsonly != 0;
    request.sizeLimit = static_cast<int>(ld->sizeLimit);
    request.timeLimit = static_cast<int>(ld->timeLimit);
    // Null paging asks for the whole result in one answer. The session may fill res even with a
    // non-zero code, so the caller should free it on failure as well.
    return ReportLibldap(ld->session.Search(request, nullptr, DefaultTimeouts().search, res));
}

ULONG ldap_count_entries(LDAP *ld, LDAPMessage *res)
{
    if (!ld || !res) {
        Report(LDAP_PARAM_ERROR);
        // Zero is a valid count, so the error is the largest ULONG instead.
        return static_cast<ULONG>(-1);
    }
    Report(LDAP_SUCCESS);
    return static_cast<ULONG>(platform::ldap::CountEntries(ld->session.Handle(), res));
}

LDAPMessage *ldap_first_entry(LDAP *ld, LDAPMessage *res)
{
    // The recorded code reflects the arguments alone: a null from the helper still leaves
    // LDAP_SUCCESS, which tells it from a null argument.
    Report(ld && res ? LDAP_SUCCESS : LDAP_PARAM_ERROR);
    return ld && res ? platform::ldap::FirstEntry(ld->session.Handle(), res) : nullptr;
}

LDAPMessage *ldap_next_entry(LDAP *ld, LDAPMessage *entry)
{
    Report(ld && entry ? LDAP_SUCCESS : LDAP_PARAM_ERROR);
    return ld && entry ? platform::ldap::NextEntry(ld->session.Handle(), entry) : nullptr;
}

char *ldap_first_attribute(LDAP *ld, LDAPMessage *entry, BerElement **ptr)
{
    // ptr receives the iteration state that ldap_next_attribute continues from and ber_free
    // releases.
    Report(ld && entry && ptr ? LDAP_SUCCESS : LDAP_PARAM_ERROR);
    return ld && entry && ptr ? platform::ldap::FirstAttribute(ld->session.Handle(), entry, ptr) : nullptr;
}

char *ldap_next_attribute(LDAP *ld, LDAPMessage *entry, BerElement *ptr)
{
    Report(ld && entry && ptr ? LDAP_SUCCESS : LDAP_PARAM_ERROR);
    return ld && entry && ptr ? platform::ldap::NextAttribute(ld->session.Handle(), entry, ptr) : nullptr;
}

char **ldap_get_values(LDAP *ld, LDAPMessage *entry, const char *attr)
{
    std::vector<std::string> values;
    if (!ld || !entry || !attr || !platform::ldap::Values(ld->session.Handle(), entry, attr, values)) {
        Report(LDAP_PARAM_ERROR);
        return nullptr;
    }
    // The extra slot holds the null that ldap_count_values and ldap_value_free stop at; two values
    // take three slots.
    char **list = new char *[values.size() + 1];
    for (std::size_t i = 0; i < values.size(); ++i) {
        list[i] = new char[values[i].size() + 1];
        // The added byte copies the terminator that c_str() guarantees.
        std::memcpy(list[i], values[i].c_str(), values[i].size() + 1);
    }
    list[values.size()] = nullptr;
    Report(LDAP_SUCCESS);
    return list;
}

ULONG ldap_count_values(char **vals)
{
    ULONG count = 0;
    for (; vals && vals[count]; ++count) {
    }
    return count;
}

ULONG ldap_value_free(char **vals)
{
    // Matches the new[] calls in ldap_get_values, for the strings and then the array. A null list
    // is accepted.
    for (char **value = vals; value && *value; ++value)
        delete[] *value;
    delete[] vals;
    return LDAP_SUCCESS;
}

void ldap_memfree(char *Block) { platform::ldap::FreeMemory(Block); }

ULONG ldap_msgfree(LDAPMessage *res)
{
    platform::ldap::FreeMessage(res);
    return LDAP_SUCCESS;
}

void ber_free(BerElement *pBerElement, int fbuf) { platform::ldap::FreeIteration(pBerElement, fbuf); }

// The freeing calls other than ldap_unbind record nothing, so cleaning up after a failure keeps
// its code.
ULONG LdapGetLastError() { return t_lastError; }

// May run on another thread while a call blocks, but the handle must outlive it, so the owner must
// not unbind meanwhile. It frees nothing; ldap_unbind is still needed.
void LdapAbortSession(LDAP *ld)
{
    if (ld)
        ld->session.Abort();
}

} // namespace winldap
