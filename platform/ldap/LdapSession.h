#pragma once
// One connection to an LDAP server over OpenLDAP's libldap, the part of the winldap layer that
// talks to libldap (platform/ldap/Winldap.h is the part the system calls). Results are libldap's
// codes: a server's result code as it is, a negative code for the client's own errors.
//
// Every blocking step is bounded: the layer makes the TCP connection itself (so that it can wait
// with a deadline) and hands the socket to libldap; a deadline that passes while libldap blocks
// (a TLS handshake, a bind, a search) shuts the socket down, which wakes libldap at once, and the
// call reports a time-out. Abort does the same from any thread and makes every later call fail
// as cancelled. The descriptor is closed only by the owner (by libldap at unbind), never under a
// running call, so its number is never reused while a call still uses it.
//
// TLS is configured on the connection itself, so no ldap.conf, ldaprc or LDAPTLS_* variable can
// weaken it: the trust anchors are the user's "ROOT" store, the certificate is required and its
// host name checked, and TLS 1.2 is the oldest protocol accepted.

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

struct ldap;
struct ldapmsg;

namespace platform::ldap {

// libldap's client error codes that the layer itself reports.
constexpr int kServerDown = -1;
constexpr int kLocalError = -2;
constexpr int kTimeout = -5;
constexpr int kAuthUnknown = -6;
constexpr int kUserCancelled = -8;
constexpr int kParamError = -9;
constexpr int kNoMemory = -10;
constexpr int kConnectError = -11;
constexpr int kNotSupported = -12;

struct SSearchRequest {
    std::string base;
    int scope = 0;
    std::string filter;
    std::vector<std::string> attributes; // empty: every attribute
    bool attributesOnly = false;
    int sizeLimit = 0; // 0: no limit asked for
    int timeLimit = 0; // seconds the server may spend; 0: no limit asked for
};

// The paging control of one request and what the server answered to it.
struct SPaging {
    int pageSize = 0;
    std::string cookie;   // sent, then replaced by the server's
    int estimate = 0;     // the server's estimate of the total
    bool answered = false; // the server sent a paging control back
};

class CLdapSession {
public:
    CLdapSession(std::string host, unsigned port, bool secure);
    ~CLdapSession(); // unbinds
    CLdapSession(const CLdapSession &) = delete;
    CLdapSession &operator=(const CLdapSession &) = delete;

    bool Secure() const { return m_secure; }
    // Only before the connection is made.
    void SetSecure(bool secure) { m_secure = secure; }
    bool Connected() const { return m_ldap != nullptr; }
    int ProtocolVersion() const { return m_version; }
    void SetProtocolVersion(int version);

    // TCP (and TLS for a secure session) now, within `timeout`.
    int Connect(std::chrono::milliseconds timeout);
    // Simple bind; null or empty DN and password bind anonymously.
    int BindSimple(const char *dn, const char *password, std::chrono::milliseconds timeout);
    // SASL GSSAPI with the user's Kerberos credentials, asking nothing.
    int BindNegotiate(std::chrono::milliseconds timeout);
    // One search; `paging` adds the paging control (critical). `*result` gets the server's answer
    // (entries and the final result), also with a non-zero code when the server sent one.
    int Search(const SSearchRequest &request, SPaging *paging, std::chrono::milliseconds timeout,
               ldapmsg **result);

    // From any thread: ends a blocked call at once and makes every later call fail as cancelled.
    void Abort();
    bool Aborted() const { return m_aborted; }

    // What made the last call of the owner's thread fail, in words for a log: the host that did
    // not resolve, the connection refused, the certificate's problem, the bound that ran out, the
    // server's own message. "" after a call that succeeded or a failure without more to say.
    const std::string &LastFailure() const { return m_failure; }

    // libldap's handle, for walking result messages; null until connected.
    ::ldap *Handle() const { return m_ldap; }

private:
    class CDeadline;

    int OpenSocket(std::chrono::steady_clock::time_point deadline, int &fd);
    int StartLibldap(int fd, std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds bound);
    int ConfigureTls();
    // Runs a blocking libldap call until `deadline`; maps a shut-down socket to its cause. For
    // the log, `step` says what the server did not do in time ("answer the bind") and `bound` is
    // the time it had.
    template <class Call>
    int Bounded(std::chrono::steady_clock::time_point deadline, std::chrono::milliseconds bound, const char *step,
                Call call);
    // Why the server's certificate was refused, from a handshake of its own on a new connection
    // within the deadline; "" when none can be told.
    std::string CertificateProblem(std::chrono::steady_clock::time_point deadline);
    void ShutDownSocket(bool expired);
    // "host:port", as the log names the server.
    std::string Server() const;

    std::string m_host;
    unsigned m_port;
    bool m_secure;
    int m_version = 2;
    ::ldap *m_ldap = nullptr;
    int m_wake = -1; // eventfd: wakes a connect in progress when the session is aborted

    std::mutex m_lock;                 // guards m_fd against the deadline and Abort
    int m_fd = -1;                     // the connection's socket, while libldap owns it
    std::atomic<bool> m_aborted{false};
    std::atomic<bool> m_expired{false}; // a deadline shut the socket down
    std::string m_failure;              // the owner's thread's
};

// The Windows LDAP code of a libldap code: a server's code as it is; the client's own codes
// -1, -2, ... become 0x51, 0x52, ... (the two numberings run in step).
unsigned WindowsCode(int libldapCode);

// Places libldap's process-wide set-up before any use from threads.
void InitializeLibldap();

} // namespace platform::ldap
