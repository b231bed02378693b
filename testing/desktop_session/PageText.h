#pragma once
// A page a client shows, as the user reads it.

#include <string>

namespace desktop_session {

// The text of an HTML page file, its markup left out and its white space made single: what the
// user reads on it ("" when it cannot be read).
std::string PageText(const std::string &path);

// "page PATH: TEXT" for the page at `address` (a file path, or a file:// address).
std::string PageLine(const std::string &address);

} // namespace desktop_session
