#pragma once
// A local file's path as an address ("file:" URL) and back: the one conversion wherever a path
// becomes an address (a page announced to a browser, a document whose relative references are
// resolved against it) or an address a path (a stylesheet that another includes, a page a
// browser is told to show). A path may hold anything a folder name may (a space, a letter
// outside ASCII, "#", "%", "?", "["); in an address each such byte is percent-encoded, so a
// reader never takes it for a fragment, a query or an escape.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "file://" and the absolute path (a relative one is taken from the working folder), every byte
// but the unreserved characters and "/" percent-encoded: "/opt/a b/x.html" gives
// "file:///opt/a%20b/x.html".
std::string FileAddressOf(const std::string &path);

// The path that a "file:" address names ("file:///p", "file://localhost/p" or "file:/p", the
// scheme in any case), its escapes decoded and any query or fragment left out. std::nullopt
// for another scheme or another host, a malformed escape, or an escaped NUL.
std::optional<std::string> FilePathOf(std::string_view address);

// Whether the text begins with a URL scheme ("file:", "http:"): letters, then letters, digits,
// "+", "-" or ".", then ":"; a path never does (a path's first ":" follows a "/" or none).
bool HasAddressScheme(std::string_view text);

} // namespace platform
