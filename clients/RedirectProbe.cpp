/*
 * Follows an http or https address through its redirects, one GET at a time, and returns the
 * address where the chain ends, or an empty string when it fails. FindRedirectedAddress wraps
 * Probe with logging and turns exceptions into the empty result. Probe owns the loop, the overall
 * deadline and the decision whether a redirect is accepted, while Request performs a single
 * exchange with libcurl's own redirect following turned off, so that each hop passes through those
 * checks. The options choose the time limits, the agent, the logging and what a refused redirect
 * returns.
 */
#include "clients/RedirectProbe.h"

#include "clients/PortalUrl.h"
#include "core/ApplicationDataModel.h"
#include "core/Logger.h"
#include "core/RegistryUtils.h"
#include "platform/tls/CertificateStore.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr const char *kMethod = "FindRedirectedAddress";
// The machine setting that bounds the whole chain, in milliseconds.
constexpr const char *kDeadlineValue = "portalRedirectTimeout";

// Lets unique_ptr release the handle on every way out of Request, the early returns included.
struct EasyDeleter {
    void operator()(CURL *easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

bool CurlReady()
{
    // Once per process, before the first handle: libcurl's global set-up is not thread-safe.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    // A failed set-up is remembered too: later probes in this process give up without trying
    // again.
    return ready;
}

// The answer's body is of no interest: only its status and headers are.
size_t DiscardBody(char *, size_t size, size_t count, void *) { return size * count; }

// Replaces the trust store libcurl set up by the user's "ROOT" store, so that https trusts what
// the user trusts and nothing else.
CURLcode UseUserRootStore(CURL *, void *sslContext, void *)
{
    const auto root = platform::tls::CCertificateStore::Open(platform::tls::CCertificateStore::kRootStore);
    X509_STORE *store = X509_STORE_new();
    // Either half may have failed; X509_STORE_free accepts null. The error makes libcurl abandon
    // the connection instead of going on with its own trust store.
    if (!root || !store) {
        X509_STORE_free(store);
        return CURLE_SSL_CACERT_BADFILE;
    }
    for (const platform::tls::X509Ptr &cert : root->Certificates())
        X509_STORE_add_cert(store, cert.get()); // a certificate listed twice is refused: harmless
    // The context takes over `store` and frees the one it had, so `store` must not be freed after
    // this.
    SSL_CTX_set_cert_store(static_cast<SSL_CTX *>(sslContext), store);
    return CURLE_OK;
}

// `location` tells a missing header (no value) from an empty one (an empty string).
struct SProbeAnswer {
    long status = 0;
    std::optional<std::string> location; // the first Location header's value
};

void Log(const SRedirectProbeOptions &options, const std::string &text)
{
    LogErrorEntry(LOG_DEBUG, options.logNumber, options.logClass, kMethod, text);
}

std::string Trimmed(const char *value)
{
    std::string text(value);
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    // For " /a b \r\n" the first kept index is 1 and the last 4, so the length is 4 - 1 + 1 = 4
    // and the result "/a b"; inner blanks stay.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// One GET of the probe, cut when `left` (more than 0) has passed; nothing when the request failed.
std::optional<SProbeAnswer> Request(const CPortalUrl &url, const SRedirectProbeOptions &options,
                                    std::chrono::milliseconds left)
{
    // Each limit is cut to what remains of the chain's deadline: with 1200 ms left, a 5000 ms
    // limit becomes 1200. The request limit covers the whole transfer, connecting included.
    const long connectBound = static_cast<long>(std::min(options.connectTimeout, left).count());
    const long requestBound = static_cast<long>(std::min(options.requestTimeout, left).count());
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    // libcurl keeps only a pointer to this list, so it must live until the transfer is over.
    // String options such as the URL are copied, which is why a temporary will do there.
    std::unique_ptr<curl_slist, HeaderListDeleter> headers(
        curl_slist_append(nullptr, "Content-Type: application/x-www-form-urlencoded"));
    if (!easy || !headers)
        return std::nullopt;
    CURL *h = easy.get();
    // The chain stops at the first option libcurl refuses, and then no request is sent, not even
    // over plain http.
    const bool set =
        curl_easy_setopt(h, CURLOPT_URL, url.Text().c_str()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, connectBound) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, requestBound) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, DiscardBody) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
        // Without its own trust store (a TLS library other than OpenSSL) https is never trusted.
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, UseUserRootStore) == CURLE_OK &&
        (options.agent.empty() || curl_easy_setopt(h, CURLOPT_USERAGENT, options.agent.c_str()) == CURLE_OK);
    if (!set)
        return std::nullopt;
    const CURLcode result = curl_easy_perform(h);
    // Only transport failures end here; an HTTP error status such as 404 still counts as an
    // answer.
    if (result != CURLE_OK) {
        Log(options, "Request to " + url.Text() + " failed: " + curl_easy_strerror(result));
        return std::nullopt;
    }
    SProbeAnswer answer;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
    // The header found belongs to the handle, so its value is copied into the answer before the
    // handle is cleaned up.
    curl_header *location = nullptr;
    if (curl_easy_header(h, "Location", 0, CURLH_HEADER, -1, &location) == CURLHE_OK && location)
        answer.location = Trimmed(location->value);
    return answer;
}

// Other 3xx codes, 307 and 308 among them, are not followed: Probe takes them as the end of the
// chain.
bool IsRedirect(long status) { return status == 301 || status == 302 || status == 303; }

} // namespace

std::chrono::milliseconds ConfiguredRedirectProbeDeadline()
{
    HKEY key = nullptr;
    if (!CRegistryUtils::OpenHKLMKey(key, CApplicationDataModel::kFixedApplicationSettingsKey))
        return kDefaultRedirectProbeDeadline;
    const int bound =
        CRegistryUtils::ReadInt(key, kDeadlineValue, static_cast<int>(kDefaultRedirectProbeDeadline.count()));
    CRegistryUtils::CloseKey(key);
    // Zero or a negative setting would leave no time for even one request, so the default replaces
    // it.
    return bound > 0 ? std::chrono::milliseconds(bound) : kDefaultRedirectProbeDeadline;
}

SRedirectProbeOptions SRedirectProbeOptions::Toolbar(int cookie)
{
    SRedirectProbeOptions options;
    options.deadline = ConfiguredRedirectProbeDeadline();
    options.logNumber = cookie;
    return options;
}

SRedirectProbeOptions SRedirectProbeOptions::Firefox()
{
    SRedirectProbeOptions options;
    options.deadline = ConfiguredRedirectProbeDeadline();
    options.agent = "ews";
    options.refusalKeepsLastAccepted = true;
    options.logFoundAddress = true;
    options.logClass = "CQXTBProxyFireFox";
    return options;
}

namespace {

// Returns the final address, or an empty string for an address that does not parse, a failed
// request, a passed deadline or a redirect without a Location.
std::string Probe(const std::string &address, const SRedirectProbeOptions &options)
{
    std::optional<CPortalUrl> current = CPortalUrl::Parse(address);
    if (!current) {
        Log(options, "Not an http or https address: " + address);
        return {};
    }
    if (!CurlReady())
        return {};
    // Captures `current` by reference, so it names the last accepted address at the time of the
    // refusal. Only refusals honour refusalKeepsLastAccepted; the other failures return an empty
    // string regardless.
    const auto refused = [&](const std::string &why) {
        Log(options, "Redirect refused: " + why);
        return options.refusalKeepsLastAccepted ? current->Text() : std::string();
    };
    using Clock = std::chrono::steady_clock;
    // Fixed once before the loop, on a clock that changes to the system time do not move, so all
    // hops share one time budget.
    const Clock::time_point deadline = Clock::now() + options.deadline;
    const auto late = [&] {
        Log(options, "The chain's deadline of " + std::to_string(options.deadline.count()) + " ms passed");
        return std::string();
    };
    for (int request = 1;; ++request) {
        // Rounded up: libcurl takes 0 for no bound at all.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        // With 0.4 ms left the rounding gives 1 and the request goes out; at 0.4 ms past the
        // deadline it gives 0 and the chain ends here.
        if (left.count() <= 0)
            return late();
        const std::optional<SProbeAnswer> answer = Request(*current, options, left);
        if (!answer)
            return Clock::now() >= deadline ? late() : std::string();
        if (!IsRedirect(answer->status))
            return current->Text();
        if (!answer->location)
            return {};
        // Checked before the value is resolved or written to the log, so an overlong one gets into
        // neither.
        if (answer->location->size() > kMaxLocationLength)
            return refused("a Location longer than " + std::to_string(kMaxLocationLength) + " characters");
        std::optional<CPortalUrl> next = current->Resolve(*answer->location);
        if (!next)
            return refused("not an http or https address: " + *answer->location);
        if (!next->IsAcceptedRedirectFrom(*current))
            return refused("from " + current->Text() + " to " + next->Text());
        current = std::move(next);
        // The last permitted request may still redirect; its accepted target is returned without
        // being requested. With a limit of 3, that is the target named by the third answer.
        if (request == kMaxRedirectProbeRequests)
            return current->Text();
    }
}

} // namespace

std::string FindRedirectedAddress(const std::string &address, const SRedirectProbeOptions &options)
{
    Log(options, "Begin");
    // Assigned only when Probe returns, so it stays empty after an exception and the closing log
    // entries are still written.
    std::string found;
    try {
        found = Probe(address, options);
    } catch (const std::exception &) {
        Log(options, "Exception");
    }
    if (options.logFoundAddress)
        Log(options, found);
    Log(options, "End");
    return found;
}
