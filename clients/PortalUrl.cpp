/*
 * Turns address text into a checked value that can be compared with another. Parsing and resolving
 * both reject blanks and control characters, bracket a bare IPv6 host, and then share one libcurl
 * step that differs only in whether a base address is set first. Scheme and host are stored in
 * lower case and the port is filled in, so the redirect check can compare the fields directly.
 */
#include "clients/PortalUrl.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

struct UrlDeleter {
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};
using UrlPtr = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlTextDeleter {
    void operator()(char *text) const { curl_free(text); }
};

// One part of a parsed address ("" when it has none).
std::string Part(CURLU *url, CURLUPart part, unsigned int flags = 0)
{
    char *raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK)
        return {};
    // libcurl allocated the text, so curl_free must release it; the returned string is copied
    // before that happens.
    std::unique_ptr<char, CurlTextDeleter> owned(raw);
    return raw;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool HasBlankOrControl(const std::string &text)
{
    // Bytes from 0x80 up pass, so UTF-8 text is not rejected here.
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// The address with an unbracketed IPv6 host (two or more ":" between "//" and the next "/") put
// between "[" and "]".
std::string WithIpv6Brackets(std::string text)
{
    const std::size_t start = text.find("//");
    if (start == std::string::npos)
        return text;
    const std::size_t hostStart = start + 2;
    // Without a later "/", find gives npos and min makes the host run to the end of the text.
    const std::size_t hostEnd = std::min(text.find('/', hostStart), text.size());
    const std::string host = text.substr(hostStart, hostEnd - hostStart);
    // The count comes first: an empty host has no ":" and returns before front() is called.
    // "[::1]:8080" already has its bracket and stays as it is.
    if (std::count(host.begin(), host.end(), ':') < 2 || host.front() == '[')
        return text;
    return text.substr(0, hostStart) + "[" + host + "]" + text.substr(hostEnd);
}

} // namespace

std::optional<CPortalUrl> CPortalUrl::Parse(const std::string &address)
{
    if (address.empty() || HasBlankOrControl(address))
        return std::nullopt;
    return FromCheckedText(WithIpv6Brackets(address), nullptr);
}

std::optional<CPortalUrl> CPortalUrl::Resolve(const std::string &reference) const
{
    if (reference.empty() || HasBlankOrControl(reference))
        return std::nullopt;
    return FromCheckedText(WithIpv6Brackets(reference), &m_text);
}

std::optional<CPortalUrl> CPortalUrl::FromCheckedText(std::string text, const std::string *base)
{
    UrlPtr url(curl_url());
    if (!url)
        return std::nullopt;
    // The base must be set before the reference, on the same handle; otherwise a relative
    // reference such as "/login" has nothing to resolve against.
    if (base && curl_url_set(url.get(), CURLUPART_URL, base->c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    // With a base set, libcurl resolves a relative reference against it.
    if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
        return std::nullopt;

    CPortalUrl result;
    result.m_scheme = Lower(Part(url.get(), CURLUPART_SCHEME));
    result.m_host = Lower(Part(url.get(), CURLUPART_HOST));
    if ((result.m_scheme != "http" && result.m_scheme != "https") || result.m_host.empty())
        return std::nullopt;
    const std::string port = Part(url.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    result.m_port = port.empty() ? 0 : std::stol(port);
    // A given address stays as the user wrote it; a resolved one is libcurl's absolute form.
    result.m_text = base ? Part(url.get(), CURLUPART_URL) : std::move(text);
    if (result.m_text.empty())
        return std::nullopt;
    return result;
}

bool CPortalUrl::IsAcceptedRedirectFrom(const CPortalUrl &previous) const
{
    if (m_host != previous.m_host)
        return false;
    if (m_scheme == previous.m_scheme)
        return m_port == previous.m_port;
    // Ports are not compared here, since the default changes from 80 to 443 with the scheme. A
    // step from https down to http gives false.
    return previous.m_scheme == "http" && m_scheme == "https";
}
