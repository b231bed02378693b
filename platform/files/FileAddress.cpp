/*
 * Turns local paths into percent-encoded "file:" addresses and back, and tells addresses from
 * paths by their scheme. Decoding narrows one view step by step, past the scheme and the host and
 * up to any query or fragment, and unescapes only what is left.
 */
#include "platform/files/FileAddress.h"

#include "platform/win/TextConversion.h"

#include <filesystem>
#include <system_error>

#include <strings.h>

namespace platform {

std::string FileAddressOf(const std::string &path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    const std::string full = error ? path : absolute.string();
    return "file://" + PercentEncoded(full, "/");
}

std::optional<std::string> FilePathOf(std::string_view address)
{
    constexpr std::string_view kScheme = "file:";
    if (address.size() < kScheme.size() || ::strncasecmp(address.data(), kScheme.data(), kScheme.size()) != 0)
        return std::nullopt;
    std::string_view rest = address.substr(kScheme.size());
    if (rest.starts_with("//")) {
        // The authority: none, or this machine.
        rest.remove_prefix(2);
        // For "//localhost/p" the host is the 9 characters before the slash and "/p" remains; for
        // "///p" the host is empty.
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (slash == std::string_view::npos ||
            (!host.empty() && (host.size() != 9 || ::strncasecmp(host.data(), "localhost", 9) != 0)))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/'))
        return std::nullopt;
    // Cut before decoding, so an escaped mark stays in the path: "/a%23b#top" becomes "/a%23b",
    // then "/a#b".
    rest = rest.substr(0, rest.find_first_of("?#"));
    std::optional<std::string> path = PercentDecoded(rest);
    // A NUL inside the path would end it early in C calls that take it.
    if (!path || path->find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

bool HasAddressScheme(std::string_view text)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (text.empty() || !letter(text[0]))
        return false;
    // A character outside the scheme set before the first colon settles it: "a/b:c" stops at the
    // slash.
    for (std::size_t at = 1; at < text.size(); ++at) {
        const char c = text[at];
        if (c == ':')
            return true;
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

} // namespace platform
