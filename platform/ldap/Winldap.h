#pragma once
// Windows-LDAP-shaped client calls over OpenLDAP's libldap. The system's directory code is
// written against the Windows LDAP client, and this layer keeps its conventions:
//  - a session is created without a connection (ldap_init, ldap_sslinit); ldap_connect or the
//    first bind or search connects; ldap_unbind frees the session and every paged search of it;
//  - calls return Windows LDAP codes: a server's result code as it is (4 size limit, 12
//    unavailable critical extension, 49 invalid credentials, ...), the client's own from 0x51 on
//    (0x51 server down, 0x55 time-out, 0x58 cancelled, 0x59 parameter error, 0x5E no more
//    results); LdapGetLastError gives the last code of the calling thread;
//  - paged searches follow the Windows paging extension (ldap_search_init_page and
//    ldap_get_next_page_s over the paging control);
//  - narrow text is UTF-8; values come back as NUL-terminated copies.
// Departures that keep a thread from hanging: every connect, bind and search is bounded in time
// (a null time-out means the layer's default, platform/ldap/LdapTimeouts.h), and
// LdapAbortSession ends a blocked call of a session from another thread.
// TLS always verifies the server's chain against the user's "ROOT" certificate store and its
// host name, whatever ldap.conf or the LDAPTLS_* variables say; there are no exceptions.
// The calls live in namespace winldap because libldap exports the same names with other
// signatures: write winldap::ldap_init, never ldap_init.

#include "platform/win/Types.h"

struct ldapmsg;
struct berelement;

namespace winldap {

struct LDAP;       // a session
struct LDAPSearch; // a paged search of a session
using PLDAP = LDAP *;
using PLDAPSearch = LDAPSearch *;
using LDAPMessage = ::ldapmsg;
using BerElement = ::berelement;

struct l_timeval {
    LONG tv_sec = 0;
    LONG tv_usec = 0;
};

// Opaque in this layer: callers pass none (a sort key makes ldap_search_init_page fail).
struct LDAPControlA;
struct LDAPSortKeyA;
using PLDAPControlA = LDAPControlA *;
using PLDAPSortKeyA = LDAPSortKeyA *;

constexpr ULONG LDAP_PORT = 389;
constexpr ULONG LDAP_SSL_PORT = 636;
constexpr ULONG LDAP_VERSION2 = 2;
constexpr ULONG LDAP_VERSION3 = 3;

// Scopes.
constexpr ULONG LDAP_SCOPE_BASE = 0;
constexpr ULONG LDAP_SCOPE_ONELEVEL = 1;
constexpr ULONG LDAP_SCOPE_SUBTREE = 2;

// Bind methods.
constexpr ULONG LDAP_AUTH_SIMPLE = 0x80;
constexpr ULONG LDAP_AUTH_NEGOTIATE = 0x486;

// Options (ldap_set_option, ldap_get_option).
constexpr int LDAP_OPT_SIZELIMIT = 0x03;
constexpr int LDAP_OPT_TIMELIMIT = 0x04;
constexpr int LDAP_OPT_SSL = 0x0A;
constexpr int LDAP_OPT_PROTOCOL_VERSION = 0x11;
constexpr int LDAP_OPT_ERROR_STRING = 0x32;
inline void *const LDAP_OPT_ON = reinterpret_cast<void *>(1);
inline void *const LDAP_OPT_OFF = nullptr;

// Result codes.
constexpr ULONG LDAP_SUCCESS = 0x00;
constexpr ULONG LDAP_PROTOCOL_ERROR = 0x02;
constexpr ULONG LDAP_SIZELIMIT_EXCEEDED = 0x04;
constexpr ULONG LDAP_AUTH_METHOD_NOT_SUPPORTED = 0x07;
constexpr ULONG LDAP_UNAVAILABLE_CRIT_EXTENSION = 0x0C;
constexpr ULONG LDAP_NO_SUCH_OBJECT = 0x20;
constexpr ULONG LDAP_INVALID_CREDENTIALS = 0x31;
constexpr ULONG LDAP_UNWILLING_TO_PERFORM = 0x35;
constexpr ULONG LDAP_SERVER_DOWN = 0x51;
constexpr ULONG LDAP_LOCAL_ERROR = 0x52;
constexpr ULONG LDAP_TIMEOUT = 0x55;
constexpr ULONG LDAP_AUTH_UNKNOWN = 0x56;
constexpr ULONG LDAP_FILTER_ERROR = 0x57;
constexpr ULONG LDAP_USER_CANCELLED = 0x58;
constexpr ULONG LDAP_PARAM_ERROR = 0x59;
constexpr ULONG LDAP_NO_MEMORY = 0x5A;
constexpr ULONG LDAP_CONNECT_ERROR = 0x5B;
constexpr ULONG LDAP_NOT_SUPPORTED = 0x5C;
constexpr ULONG LDAP_NO_RESULTS_RETURNED = 0x5E;

// Sessions. `HostName`: a host name, an IPv4 address or a bracketed IPv6 literal; anything else
// gives no session (last error LDAP_PARAM_ERROR). Port 0: 389, or 636 over SSL.
LDAP *ldap_init(const char *HostName, ULONG PortNumber);
LDAP *ldap_sslinit(const char *HostName, ULONG PortNumber, int secure);
ULONG ldap_unbind(LDAP *ld);
ULONG ldap_unbind_s(LDAP *ld);

// LDAP_OPT_PROTOCOL_VERSION, LDAP_OPT_SIZELIMIT, LDAP_OPT_TIMELIMIT take and give a ULONG;
// LDAP_OPT_SSL takes LDAP_OPT_ON, LDAP_OPT_OFF or a ULONG and gives a ULONG (1 on an SSL
// session); it can change only before the connection is made. ldap_get_option of
// LDAP_OPT_ERROR_STRING gives a char * to free with ldap_memfree: what made the session's last
// failed call fail, in words for a log (the host, the certificate's problem, the bound that ran
// out, the server's message), "" when there is nothing to add. Other options: LDAP_PARAM_ERROR.
ULONG ldap_set_option(LDAP *ld, int option, const void *invalue);
ULONG ldap_get_option(LDAP *ld, int option, void *outvalue);

ULONG ldap_connect(LDAP *ld, l_timeval *timeout);
// LDAP_AUTH_SIMPLE (null or empty DN and password: anonymous) or LDAP_AUTH_NEGOTIATE (Kerberos
// through SASL GSSAPI as the logged-on user; DN and credentials must be empty).
ULONG ldap_bind_s(LDAP *ld, const char *dn, const char *cred, ULONG method);

// Paged search: the handle remembers the search and sends nothing; each ldap_get_next_page_s
// asks for one page. After the last page it returns LDAP_NO_RESULTS_RETURNED.
LDAPSearch *ldap_search_init_page(LDAP *ld, const char *DistinguishedName, ULONG ScopeOfSearch,
                                  const char *SearchFilter, char **AttributeList, ULONG AttributesOnly,
                                  PLDAPControlA *ServerControls, PLDAPControlA *ClientControls,
                                  ULONG PageTimeLimit, ULONG TotalSizeLimit, PLDAPSortKeyA *SortKeys);
ULONG ldap_get_next_page_s(LDAP *ld, LDAPSearch *SearchHandle, l_timeval *timeout, ULONG PageSize,
                           ULONG *TotalCount, LDAPMessage **Results);
ULONG ldap_search_abandon_page(LDAP *ld, LDAPSearch *SearchBlock);

// One search with the session's size and time limits.
ULONG ldap_search_s(LDAP *ld, const char *base, ULONG scope, const char *filter, char **attrs, ULONG attrsonly,
                    LDAPMessage **res);

// Walking a result.
ULONG ldap_count_entries(LDAP *ld, LDAPMessage *res);
LDAPMessage *ldap_first_entry(LDAP *ld, LDAPMessage *res);
LDAPMessage *ldap_next_entry(LDAP *ld, LDAPMessage *entry);
char *ldap_first_attribute(LDAP *ld, LDAPMessage *entry, BerElement **ptr);
char *ldap_next_attribute(LDAP *ld, LDAPMessage *entry, BerElement *ptr);
char **ldap_get_values(LDAP *ld, LDAPMessage *entry, const char *attr);
ULONG ldap_count_values(char **vals);
ULONG ldap_value_free(char **vals);
void ldap_memfree(char *Block);
ULONG ldap_msgfree(LDAPMessage *res);
void ber_free(BerElement *pBerElement, int fbuf);

ULONG LdapGetLastError();

// The layer's own: from any thread, shuts the session's connection down, so that a blocked
// connect, bind or search returns LDAP_USER_CANCELLED at once, and so does every later call.
// The owner still unbinds the session; the call must not race with that unbind.
void LdapAbortSession(LDAP *ld);

} // namespace winldap
