#pragma once
// The web portal's redirect probe: before the browser posts the log-in form, the probe asks the
// portal address where it redirects to, so that the form goes to the page that takes it.
//
// Each request is a GET without a body, carrying the form's Content-Type header, over libcurl
// with redirects off, only http and https, the environment's proxy settings (http_proxy,
// https_proxy, no_proxy), and https verified against the user's "ROOT" certificate store with the
// host name checked. A 301, 302 or 303 answer names the next address in its Location header (a
// relative value is resolved against the current address); any other answer ends the probe with
// the current address. At most six requests are made: when the sixth still redirects, the address
// it names is the answer without a request of its own.
//
// The form carries the clear password, so the probe follows a redirect only where it may take it
// (`CPortalUrl::IsAcceptedRedirectFrom`: the same scheme, host and port, or http to https on the
// same host). A redirect elsewhere, a Location that is no http or https address or is longer than
// kMaxLocationLength, ends the probe as refused. A failed request (no listener, a certificate that
// is not trusted, a time-out) ends it at once with the empty answer.
//
// The whole chain has one deadline (`deadline`, from the machine setting "portalRedirectTimeout"
// in milliseconds, 15 s when unset): each request is cut at it, and none starts after it, which
// ends the probe as a failed request does. A portal that answers each hop slowly cannot hold the
// caller (the Firefox library's thread, the toolbar's log-in worker) longer than that.
//
//   std::string found = FindRedirectedAddress(address, SRedirectProbeOptions::Toolbar(cookie));
//   if (!found.empty()) address = found;
//
// A plain function without state, safe on any thread; nothing it logs holds more than addresses.

#include <chrono>
#include <string>

// The whole chain's bound when no machine setting gives one.
inline constexpr std::chrono::milliseconds kDefaultRedirectProbeDeadline{15'000};

struct SRedirectProbeOptions {
    // The User-Agent header; empty sends none.
    std::string agent;
    // What a refused redirect answers: false, the empty answer (the caller posts to the address
    // it configured); true, the last address the probe accepted.
    bool refusalKeepsLastAccepted = false;
    // Whether the answer is logged before the probe's "End" entry.
    bool logFoundAddress = false;
    // Bounds of each request: connecting, and the whole request with its answer.
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds requestTimeout{20'000};
    // The bound of the whole chain, from the probe's start.
    std::chrono::milliseconds deadline{kDefaultRedirectProbeDeadline};
    // The log entries' class and number.
    std::string logClass = "CkiRoIEServicesToolbar";
    int logNumber = 0;

    // The services toolbar's probe: entries numbered with the toolbar's display cookie.
    static SRedirectProbeOptions Toolbar(int cookie);
    // The Firefox library's probe: agent "ews", a refusal keeps the last accepted address, and
    // the answer is logged.
    static SRedirectProbeOptions Firefox();
    // Both take their deadline from the machine setting (ConfiguredRedirectProbeDeadline).
};

// The machine setting "portalRedirectTimeout" (Application Settings, milliseconds); the default
// when it is unset or not above 0.
std::chrono::milliseconds ConfiguredRedirectProbeDeadline();

inline constexpr std::size_t kMaxLocationLength = 2048;
inline constexpr int kMaxRedirectProbeRequests = 6;

// The address the portal at `address` redirects to, or the empty string (see above). An address
// that is not an http or https address with a host answers the empty string at once.
std::string FindRedirectedAddress(const std::string &address, const SRedirectProbeOptions &options = {});
