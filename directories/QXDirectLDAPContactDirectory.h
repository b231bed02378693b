#pragma once
// The directory that asks an organisation's LDAP server directly, through the winldap layer
// (platform/ldap/Winldap.h), rather than through the telephony server. Each search runs on a
// worker thread of its own: it opens a session, binds, runs a paged search (a plain one where
// the server refuses paging), turns every entry into a CQXContact through the attribute map and
// signals the done event once its results are final. The server does the matching.
//
// The worker works on a copy of the configuration and of the filter taken when the search
// starts, so options applied meanwhile change the next search only. The user's text enters the
// filter escaped (RFC 4515): whatever it holds, it is matched as text. A bind that fails ends the
// search with a message; nothing is ever searched over a session that failed to authenticate.
// A failure is logged with its cause as the winldap layer words it (the host, the certificate's
// problem, the bound that ran out), and the message names the cause the user can act on: a bind
// that ran out of time is a time-out and one whose connection failed a connection failure, never
// refused credentials; neither is tried again over the connection that failed.
// A search started while the last one runs joins it, unless that one was cancelled: a cancelled
// search still blocked on a server that stopped answering is stopped (its blocked call ends at
// once) and replaced, so each search waits for its own answer; the replaced worker adds nothing,
// signals nothing and shows nothing.
// The destructor cancels a running worker, ends a call it has blocked in (a server that never
// answers) and waits for it and for every replaced one.

#include "directories/QXContactContainer.h"
#include "directories/QXContactDirectory.h"
#include "platform/sync/CriticalSection.h"
#include "platform/sync/Waitable.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace winldap {
struct LDAP;
}
struct ldapmsg;

class CQXDirectLDAPContactDirectory : public CQXContactContainer, public IQXContactDirectory {
public:
    // Pairs of (LDAP attribute name, contact attribute name), in configured order.
    using AttributeMap = std::vector<std::pair<std::string, std::string>>;

    static constexpr unsigned kBindNegotiate = 0x486;
    static constexpr unsigned kBindSimple = 0x80;

    CQXDirectLDAPContactDirectory();
    ~CQXDirectLDAPContactDirectory() override;

    // IQXContactDirectory
    std::string GetName() override;
    HANDLE PerformSearch(const std::u16string &text) override { return Search(text); }
    std::vector<CQXContact> GetResults() override;
    void CancelSearch() override;
    void ClearResults() override;

    // The server filters: nothing is filtered here.
    void Filter(const std::u16string &) override {}

    // Starts a search and returns the done event; while a search runs that was not cancelled,
    // its event, unchanged.
    HANDLE Search(const std::u16string &text);
    // The last search ended because the server's or the search's size limit was reached.
    bool IsSizeLimitExceeded() const { return m_bSizeLimitExceeded; }

    void SetInitParameters(const std::string &hostName, int port, bool useSsl);
    void SetBindParameters(bool authentication, const std::string &dn, const std::string &credentials, int method);
    void SetSearchParameters(const std::string &base, int scope, const std::vector<std::string> &searchedAttributes,
                             const std::vector<std::string> &returnedAttributes, const std::string &userFilter);
    void SetAttributeMap(const AttributeMap &map);

    // The filter of a search for `text`: the user filter with "__SEARCH_TEXT__" replaced, or the
    // user filter and'ed with a substring term for each searched attribute.
    static std::string BuildFilter(const std::string &userFilter, const std::vector<std::string> &searchedAttributes,
                                   const std::string &text);

private:
    struct SConfig {
        std::string hostName = "localhost";
        unsigned port = 389;
        bool ssl = false;
        bool authentication = false;
        std::string dn;
        std::string credentials;
        unsigned method = kBindNegotiate;
        std::string base;
        unsigned scope = 0;
        std::string userFilter;
        std::vector<std::string> searchedAttributes;
        std::vector<std::string> returnedAttributes;
        AttributeMap attributeMap;
    };
    class CSearch; // one worker's search over its own session

    // `search` is the number of the search a worker runs (m_search when it started); a worker
    // whose search was replaced changes nothing of the newer one's.
    void SearchWorker(unsigned search, const SConfig &config, const std::string &filter);
    void AddContact(unsigned search, CQXContact contact);
    void ShowError(unsigned search, int stringId);
    // The session the worker is using, so that the destructor or a replacing search can end a
    // call blocked in it.
    void PublishSession(unsigned search, winldap::LDAP *session);
    // The worker of `search` stops at its next check: cancelled, or replaced.
    bool IsStopped(unsigned search) const;
    // Closes the handles of replaced workers that have ended (under m_lock).
    void ReapReplacedWorkers();

    std::atomic<bool> m_bSizeLimitExceeded{false};
    std::atomic<bool> m_bCancel{false};
    std::atomic<unsigned> m_search{0}; // the searches started; written under m_lock
    CCriticalSection m_lock;  // guards everything below but the event and the worker
    SConfig m_config;
    std::string m_strFilter;
    winldap::LDAP *m_session = nullptr; // the running worker's session
    bool m_closing = false;
    HANDLE m_hDoneEvent;
    HANDLE m_hWorker = nullptr;
    std::vector<HANDLE> m_replacedWorkers; // of cancelled searches replaced before they ended
};
