#pragma once
// CPortalUrl: an http or https address as the web portal log-in takes it, from the settings or
// from a redirect's Location header. Parsing and resolving go through libcurl's URL parser.
//
// An address is accepted only with the scheme http or https (any case), a host, and no blank or
// control character anywhere. A host holding two or more ":" between "//" and the next "/" is an
// IPv6 literal and gets its brackets ("http://::1/x" becomes "http://[::1]/x"), so that the probe
// and the post reach the same host.
//
//   auto portal = CPortalUrl::Parse(info.portalAddress + info.portalServlet);
//   auto next = portal->Resolve(location);            // relative or absolute
//   if (next && next->IsAcceptedRedirectFrom(*portal)) ...

#include <optional>
#include <string>

class CPortalUrl {
public:
    // The address, or nothing when it is not an http or https address with a host.
    static std::optional<CPortalUrl> Parse(const std::string &address);

    // `reference` (absolute, scheme-relative or relative) resolved against this address; nothing
    // when the result is not an http or https address with a host.
    std::optional<CPortalUrl> Resolve(const std::string &reference) const;

    // Whether a redirect from `previous` to this address may receive the log-in form: the same
    // scheme, host and port, or http to https on the same host (any port: the verified
    // certificate then authenticates the host). Every other change could hand the password to
    // someone the user did not configure.
    bool IsAcceptedRedirectFrom(const CPortalUrl &previous) const;

    // The address as given, with the brackets of an IPv6 host put in.
    const std::string &Text() const { return m_text; }
    const std::string &Scheme() const { return m_scheme; } // "http" or "https"
    const std::string &Host() const { return m_host; }     // lower case; IPv6 in brackets
    long Port() const { return m_port; }                   // the scheme's default when none is given

private:
    CPortalUrl() = default;
    static std::optional<CPortalUrl> FromCheckedText(std::string text, const std::string *base);

    std::string m_text;
    std::string m_scheme;
    std::string m_host;
    long m_port = 0;
};
