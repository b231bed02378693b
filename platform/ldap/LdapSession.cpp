/*
 * Runs LDAP sessions over libldap with a time limit and cancellation for its blocking calls.
 * Connect opens the socket itself, hands it to libldap and, for a secure session, completes TLS;
 * binds and searches follow on that connection. These calls go through Bounded, where a CDeadline
 * thread shuts the socket down when time runs out, which makes the blocked call return. Abort uses
 * the same shutdown from another thread and also wakes a connect that is still waiting. m_lock
 * guards m_fd, the descriptor that may be shut down, while m_expired and m_aborted tell Bounded
 * why a call failed.
 */
#include "platform/ldap/LdapSession.h"

#include "platform/files/KnownFolders.h"
#include "platform/net/Winsock.h"
#include "platform/tls/CertificateStore.h"
#include "platform/tls/ServerCertificate.h"

#include <ldap.h>
#include <openldap.h>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace platform::ldap {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds Remaining(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Never negative, because poll takes a negative timeout as waiting without end.
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

// libsasl2's interaction record (sasl/sasl.h, stable ABI); the development headers are not needed
// for the one thing done with it: answering every prompt with its default.
struct SSaslInteract {
    unsigned long id;
    const char *challenge;
    const char *prompt;
    const char *defresult;
    const void *result;
    unsigned len;
};

int AnswerWithDefaults(::LDAP *, unsigned, void *, void *prompts)
{
    // The list of prompts ends at the record whose id is 0. A prompt without a default gets an
    // empty answer, and the length leaves out the terminating zero.
    for (auto *prompt = static_cast<SSaslInteract *>(prompts); prompt && prompt->id != 0; ++prompt) {
        prompt->result = prompt->defresult ? prompt->defresult : "";
        prompt->len = static_cast<unsigned>(std::char_traits<char>::length(static_cast<const char *>(prompt->result)));
    }
    return LDAP_SUCCESS;
}

// The host as getaddrinfo takes it: a bracketed IPv6 literal without its brackets.
std::string AddressHost(const std::string &host)
{
    // "[::1]" becomes "::1"; a bare "[]" is left as it is.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return host.substr(1, host.size() - 2);
    return host;
}

std::string Milliseconds(std::chrono::milliseconds bound) { return std::to_string(bound.count()) + " ms"; }

// A private copy of the user's "ROOT" store for one TLS context, removed once it is read.
class CTrustFile {
public:
    // Leaves the path empty when the store cannot be opened, the folder cannot be made or the
    // export fails; ConfigureTls takes that as an error.
    CTrustFile()
    {
        static std::atomic<unsigned> counter{0};
        const std::string folder = tls::CCertificateStore::StoreFolder();
        auto root = tls::CCertificateStore::Open(tls::CCertificateStore::kRootStore);
        if (!root || !CreateFolderTree(folder))
            return;
        // The process id separates running programs and the counter separates sessions within one,
        // so that no two contexts share a file.
        const std::string path = folder + "/ldap-trust-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + ".pem";
        if (root->ExportPem(path))
            m_path = path;
    }
    ~CTrustFile()
    {
        if (!m_path.empty())
            std::remove(m_path.c_str());
    }
    CTrustFile(const CTrustFile &) = delete;
    CTrustFile &operator=(const CTrustFile &) = delete;
    const std::string &Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

unsigned WindowsCode(int libldapCode)
{
    // Negative libldap codes continue upwards from 0x51: -1 becomes 0x50 + 1 = 0x51 and -5 becomes
    // 0x55. Codes from the server are the same on both sides.
    return libldapCode >= 0 ? static_cast<unsigned>(libldapCode) : static_cast<unsigned>(0x50 - libldapCode);
}

void InitializeLibldap()
{
    static std::once_flag once;
    // Sessions built at the same time on several threads wait here until the first has finished
    // libldap's global setup.
    std::call_once(once, [] {
        int debug = 0;
        ldap_get_option(nullptr, LDAP_OPT_DEBUG_LEVEL, &debug); // reads ldap.conf once, here
    });
}

// Shuts the session's socket down when the time runs out before the call it guards returns.
class CLdapSession::CDeadline {
public:
    CDeadline(CLdapSession &session, Clock::time_point deadline)
        : m_thread([this, &session, deadline] {
              std::unique_lock<std::mutex> lock(m_lock);
              // The wait gives false only if the deadline passed with m_done still unset. The
              // predicate also covers a guarded call that finished before this thread began to
              // wait.
              if (!m_changed.wait_until(lock, deadline, [this] { return m_done; }))
                  session.ShutDownSocket(true);
          })
    {
    }
    ~CDeadline()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_done = true;
        }
        m_changed.notify_all();
        // After the join the thread can no longer touch the session, and m_expired has its final
        // value for the caller to read.
        m_thread.join();
    }
    CDeadline(const CDeadline &) = delete;
    CDeadline &operator=(const CDeadline &) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_done = false;  // guarded by m_lock
    std::thread m_thread; // last: starts once the rest exists
};

CLdapSession::CLdapSession(std::string host, unsigned port, bool secure)
    : m_host(std::move(host)), m_port(port), m_secure(secure), m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    InitializeLibldap();
}

CLdapSession::~CLdapSession()
{
    if (m_ldap) {
        {
            // Cleared before the descriptor is closed, since its number may be reused at once and
            // a late shutdown would then hit some other socket.
            std::lock_guard<std::mutex> lock(m_lock);
            m_fd = -1; // libldap closes it now
        }
        ldap_unbind_ext(m_ldap, nullptr, nullptr);
    }
    if (m_wake >= 0)
        ::close(m_wake);
}

void CLdapSession::SetProtocolVersion(int version)
{
    // Kept for StartLibldap when there is no connection yet, and applied at once when there is
    // one.
    m_version = version;
    if (m_ldap)
        ldap_set_option(m_ldap, LDAP_OPT_PROTOCOL_VERSION, &m_version);
}

void CLdapSession::ShutDownSocket(bool expired)
{
    // Held during the shutdown too, so that the descriptor cannot be withdrawn between the test
    // and the call. The socket is shut down and not closed, because its owner still has to close
    // it.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_fd < 0)
        return;
    if (expired)
        m_expired = true;
    ::shutdown(m_fd, SHUT_RDWR);
}

void CLdapSession::Abort()
{
    // Set before the socket is shut down, so that the call which then fails is reported as
    // cancelled and not as a lost server.
    m_aborted = true;
    ShutDownSocket(false);
    // An eventfd takes writes of exactly 8 bytes. Nothing here reads the counter back, so it stays
    // readable and a later poll on it also returns at once.
    const std::uint64_t one = 1;
    if (m_wake >= 0 && ::write(m_wake, &one, sizeof one) < 0) {
        // The counter is already set: a connect in progress wakes either way.
    }
}

std::string CLdapSession::Server() const { return m_host + ":" + std::to_string(m_port); }

// Runs one blocking libldap call under a deadline and turns its failure into a code and a text in
// m_failure. `step` completes the sentence "did not ... within", and `bound` is only the time
// named in that text.
template <class Call>
int CLdapSession::Bounded(Clock::time_point deadline, std::chrono::milliseconds bound, const char *step, Call call)
{
    m_failure.clear();
    if (m_aborted) {
        m_failure = "cancelled";
        return kUserCancelled;
    }
    if (!m_ldap) {
        m_failure = "not connected to " + Server();
        return kServerDown;
    }
    // Reset for each call, or an earlier timeout would be blamed for a later, unrelated failure.
    m_expired = false;
    int result;
    {
        // The inner scope ends the guard, and so joins its thread, before m_expired is read below.
        CDeadline guard(*this, deadline);
        result = call();
    }
    if (result == LDAP_SUCCESS)
        return result;
    // Cancellation and expiry both look like a broken connection to libldap, so the flags are
    // consulted before its own code. Cancellation comes first and wins when both happened.
    if (m_aborted) {
        m_failure = "cancelled";
        return kUserCancelled;
    }
    if (m_expired) {
        m_failure = Server() + " did not " + step + " within " + Milliseconds(bound);
        return kTimeout;
    }
    char *message = nullptr;
    // libldap returns an allocated copy of the server's text, which has to be freed here; it stays
    // null when there is none.
    ldap_get_option(m_ldap, LDAP_OPT_DIAGNOSTIC_MESSAGE, &message);
    m_failure = Server() + ": " + ldap_err2string(result);
    if (message && *message)
        m_failure += ": " + std::string(message);
    ldap_memfree(message);
    return result;
}

int CLdapSession::Connect(std::chrono::milliseconds timeout)
{
    m_failure.clear();
    if (m_aborted) {
        m_failure = "cancelled";
        return kUserCancelled;
    }
    // A second Connect on an open session succeeds without doing anything.
    if (m_ldap)
        return LDAP_SUCCESS;
    // One deadline covers the connection and the TLS handshake: with 10 seconds allowed, a
    // connection that took 3 leaves 7 for the handshake.
    const Clock::time_point deadline = Clock::now() + timeout;
    int fd = -1;
    const int opened = OpenSocket(deadline, fd);
    // OpenSocket words its other failures, but it knows only the deadline and not the length of
    // the timeout, so this text is made here.
    if (opened == kTimeout)
        m_failure = Server() + " did not accept the connection within " + Milliseconds(timeout);
    if (opened != LDAP_SUCCESS)
        return opened;
    return StartLibldap(fd, deadline, timeout);
}

// Tries the host's addresses in turn until one accepts. On success the caller owns `fd`; sockets
// that failed are closed here.
int CLdapSession::OpenSocket(Clock::time_point deadline, int &fd)
{
    addrinfo hints{};
    // Without a socket type getaddrinfo would list each address once per type. The port is always
    // a number, so no service names are looked up.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *addresses = nullptr;
    if (const int resolved = ::getaddrinfo(AddressHost(m_host).c_str(), std::to_string(m_port).c_str(), &hints,
                                           &addresses)) {
        m_failure = "the host " + m_host + " could not be resolved: " + ::gai_strerror(resolved);
        return kServerDown;
    }
    int result = kServerDown;
    // Goes on only while the result is kServerDown. A timeout or cancellation ends the loop,
    // because the remaining addresses share the same deadline.
    for (addrinfo *address = addresses; address && result == kServerDown; address = address->ai_next) {
        const int candidate = winsock::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (candidate < 0)
            continue;
        ::fcntl(candidate, F_SETFL, ::fcntl(candidate, F_GETFL) | O_NONBLOCK);
        bool connected = ::connect(candidate, address->ai_addr, address->ai_addrlen) == 0;
        if (!connected && errno == EINPROGRESS) {
            // Waits for the connection to settle or for Abort's signal on m_wake, whichever comes
            // first.
            pollfd waits[] = {{candidate, POLLOUT, 0}, {m_wake, POLLIN, 0}};
            const int ready = ::poll(waits, 2, static_cast<int>(Remaining(deadline).count()));
            int error = 0;
            socklen_t length = sizeof error;
            // Cancellation is tested first, since Abort also makes poll return. A socket becomes
            // writable after a failed connect as well, so only SO_ERROR tells success from
            // refusal.
            if (m_aborted)
                result = kUserCancelled;
            else if (ready == 0)
                result = kTimeout;
            else if (::getsockopt(candidate, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                connected = true;
            else
                m_failure = Server() + ": " + std::strerror(error);
        } else if (!connected) {
            m_failure = Server() + ": " + std::strerror(errno);
        }
        // Put back into blocking mode for libldap, whose calls are then ended by shutting the
        // socket down and not by poll.
        if (connected) {
            ::fcntl(candidate, F_SETFL, ::fcntl(candidate, F_GETFL) & ~O_NONBLOCK);
            fd = candidate;
            result = LDAP_SUCCESS;
        } else {
            ::close(candidate);
        }
    }
    ::freeaddrinfo(addresses);
    return result;
}

// Takes over `fd`: on each failing path it is closed, either directly or by the unbind, and on
// success it belongs to m_ldap.
int CLdapSession::StartLibldap(int fd, Clock::time_point deadline, std::chrono::milliseconds bound)
{
    {
        // The test and the store share one lock. Abort sets its flag before it takes this lock, so
        // either the flag is seen here or Abort finds m_fd and shuts it down.
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_aborted) {
            ::close(fd);
            return kUserCancelled;
        }
        m_fd = fd;
    }
    // An IPv6 literal keeps its brackets here, as a URI needs them; only getaddrinfo and the
    // certificate check get it without.
    const std::string uri = (m_secure ? "ldaps://" : "ldap://") + m_host + ":" + std::to_string(m_port);
    int result = ldap_init_fd(fd, LDAP_PROTO_TCP, uri.c_str(), &m_ldap);
    if (result != LDAP_SUCCESS) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_fd = -1;
        m_ldap = nullptr;
        ::close(fd);
        return result;
    }
    ldap_set_option(m_ldap, LDAP_OPT_PROTOCOL_VERSION, &m_version);
    // A referral would open a connection of libldap's own, outside every bound of this layer.
    ldap_set_option(m_ldap, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
    if (m_secure) {
        result = ConfigureTls();
        // Uses what is left of Connect's deadline, while `bound` still names the full timeout in
        // the message.
        if (result == LDAP_SUCCESS)
            result = Bounded(deadline, bound, "complete the TLS handshake", [this] { return ldap_install_tls(m_ldap); });
        if (result != LDAP_SUCCESS) {
            {
                // Withdrawn before the unbind closes the descriptor. With m_ldap null again,
                // Bounded reports the session as not connected and Connect can be tried anew.
                std::lock_guard<std::mutex> lock(m_lock);
                m_fd = -1;
            }
            ldap_unbind_ext(m_ldap, nullptr, nullptr);
            m_ldap = nullptr;
        }
        // libldap words a refused certificate no better than "(unknown error code)": a second
        // handshake, of a client that tells why, names the problem.
        if (result != LDAP_SUCCESS && result != kTimeout && result != kUserCancelled) {
            const std::string problem = CertificateProblem(deadline);
            // An empty answer leaves the text from the first handshake in place, so a failed
            // diagnosis does not hide the original error.
            if (!problem.empty())
                m_failure = "TLS with " + Server() + ": " + problem;
        }
    }
    return result;
}

// Opens a second connection only to find out why the certificate was refused, and closes it
// afterwards. It spends what is left of the same deadline, and an empty string means that no
// reason was found.
std::string CLdapSession::CertificateProblem(Clock::time_point deadline)
{
    const std::string failure = m_failure; // OpenSocket words its own failures
    int fd = -1;
    const int opened = OpenSocket(deadline, fd);
    m_failure = failure;
    if (opened != LDAP_SUCCESS)
        return "";
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_aborted) {
            ::close(fd);
            return "";
        }
        m_fd = fd; // so that the deadline and Abort end the handshake
    }
    std::string problem;
    {
        CDeadline guard(*this, deadline);
        problem = tls::ServerCertificateProblem(fd, AddressHost(m_host));
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_fd = -1;
    }
    ::close(fd);
    return problem;
}

int CLdapSession::ConfigureTls()
{
    // Must outlive the LDAP_OPT_X_TLS_NEWCTX call below, which loads the file into the new
    // context; the file is removed when this method returns.
    const CTrustFile trust;
    if (trust.Path().empty())
        return kLocalError;
    // A missing or unverifiable server certificate ends the handshake.
    const int demand = LDAP_OPT_X_TLS_DEMAND;
    // A certificate with alternative names must match the host by one of them; one without any is
    // checked by its subject name.
    const int checkNames = LDAP_OPT_X_TLS_TRY;
    const int minimum = LDAP_OPT_X_TLS_PROTOCOL_TLS1_2;
    const int client = 0;
    // The chain stops at the first option libldap refuses. LDAP_OPT_X_TLS_NEWCTX has to come last,
    // because it builds the context from the options set before it; its value 0 asks for a client
    // context.
    const bool configured =
        ldap_set_option(m_ldap, LDAP_OPT_X_TLS_CACERTFILE, trust.Path().c_str()) == LDAP_SUCCESS &&
        ldap_set_option(m_ldap, LDAP_OPT_X_TLS_CACERTDIR, nullptr) == LDAP_SUCCESS &&
        ldap_set_option(m_ldap, LDAP_OPT_X_TLS_REQUIRE_CERT, &demand) == LDAP_SUCCESS &&
        ldap_set_option(m_ldap, LDAP_OPT_X_TLS_REQUIRE_SAN, &checkNames) == LDAP_SUCCESS &&
        ldap_set_option(m_ldap, LDAP_OPT_X_TLS_PROTOCOL_MIN, &minimum) == LDAP_SUCCESS &&
        // No cipher list: the TLS library's defaults, never one from LDAPTLS_CIPHER_SUITE.
        ldap_set_option(m_ldap, LDAP_OPT_X_TLS_CIPHER_SUITE, nullptr) == LDAP_SUCCESS &&
        ldap_set_option(m_ldap, LDAP_OPT_X_TLS_NEWCTX, &client) == LDAP_SUCCESS;
    return configured ? LDAP_SUCCESS : kLocalError;
}

int CLdapSession::BindSimple(const char *dn, const char *password, std::chrono::milliseconds timeout)
{
    berval credentials{};
    // A null password is sent as an empty one. The cast only satisfies berval's type.
    credentials.bv_val = const_cast<char *>(password ? password : "");
    credentials.bv_len = std::char_traits<char>::length(credentials.bv_val);
    // An empty name is treated like null; with an empty password as well, the bind is anonymous.
    const char *name = (dn && *dn) ? dn : nullptr;
    return Bounded(Clock::now() + timeout, timeout, "answer the bind", [&] {
        return ldap_sasl_bind_s(m_ldap, name, LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr, nullptr);
    });
}

int CLdapSession::BindNegotiate(std::chrono::milliseconds timeout)
{
    return Bounded(Clock::now() + timeout, timeout, "answer the bind", [this] {
        // Authenticates with the Kerberos credentials the user already has. LDAP_SASL_QUIET
        // forbids prompting, and AnswerWithDefaults replies to whatever the SASL library still
        // asks.
        return ldap_sasl_interactive_bind_s(m_ldap, nullptr, "GSSAPI", nullptr, nullptr, LDAP_SASL_QUIET,
                                            AnswerWithDefaults, nullptr);
    });
}

int CLdapSession::Search(const SSearchRequest &request, SPaging *paging, std::chrono::milliseconds timeout,
                         ldapmsg **result)
{
    *result = nullptr;
    // Checked here as well as in Bounded, because the page control below already needs the libldap
    // handle.
    if (!m_ldap)
        return m_aborted ? kUserCancelled : kServerDown;
    // A null-terminated list of pointers into the request's own strings, so the request must stay
    // unchanged until the call returns. With no names given, null is passed instead, which asks
    // for all user attributes.
    std::vector<char *> attributes;
    for (const std::string &attribute : request.attributes)
        attributes.push_back(const_cast<char *>(attribute.c_str()));
    attributes.push_back(nullptr);

    LDAPControl *pageControl = nullptr;
    if (paging) {
        berval cookie{paging->cookie.size(), paging->cookie.data()};
        // The first page goes out without a cookie, and later ones return the cookie from the
        // previous answer. The 1 marks the control as critical, so a server that cannot page must
        // refuse the search and not ignore the request.
        const int created = ldap_create_page_control(m_ldap, static_cast<ber_int_t>(paging->pageSize),
                                                     paging->cookie.empty() ? nullptr : &cookie, 1, &pageControl);
        if (created != LDAP_SUCCESS)
            return created;
    }
    LDAPControl *serverControls[] = {pageControl, nullptr};
    // The limit the server applies to its own work, separate from `timeout`, which bounds the wait
    // on this side.
    int timeLimit = request.timeLimit;
    ldap_set_option(m_ldap, LDAP_OPT_TIMELIMIT, &timeLimit);

    const int outcome = Bounded(Clock::now() + timeout, timeout, "answer the search", [&] {
        return ldap_search_ext_s(m_ldap, request.base.c_str(), request.scope, request.filter.c_str(),
                                 request.attributes.empty() ? nullptr : attributes.data(),
                                 request.attributesOnly ? 1 : 0, pageControl ? serverControls : nullptr, nullptr,
                                 nullptr, request.sizeLimit, result);
    });
    ldap_control_free(pageControl);

    // Tests the result and not the outcome, because a search stopped by a size limit can still
    // return entries along with its error code.
    if (paging && *result) {
        // Cleared first, so that an answer without a paging control does not leave the old cookie
        // behind and ask for the same page again.
        paging->cookie.clear();
        paging->answered = false;
        LDAPControl **answered = nullptr;
        int code = 0;
        // The final 0 keeps libldap from freeing the result, which still goes to the caller.
        if (ldap_parse_result(m_ldap, *result, &code, nullptr, nullptr, nullptr, &answered, 0) == LDAP_SUCCESS) {
            if (LDAPControl *control = ldap_control_find(LDAP_CONTROL_PAGEDRESULTS, answered, nullptr)) {
                ber_int_t estimate = 0;
                berval cookie{};
                if (ldap_parse_pageresponse_control(m_ldap, control, &estimate, &cookie) == LDAP_SUCCESS) {
                    paging->answered = true;
                    paging->estimate = estimate;
                    // The cookie is opaque binary data, so it is copied by length before libldap's
                    // buffer is released. An empty one means the last page has been reached.
                    paging->cookie.assign(cookie.bv_val ? cookie.bv_val : "", cookie.bv_len);
                    ber_memfree(cookie.bv_val);
                }
            }
            ldap_controls_free(answered);
        }
    }
    return outcome;
}

} // namespace platform::ldap
