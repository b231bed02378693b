/*
 * Reduces an HTML page file to its readable text by a chain of regular expressions, and puts the
 * page's path before it.
 */
#include "testing/desktop_session/PageText.h"

#include "platform/files/FileAddress.h"
#include "testing/support/StateRootFixture.h"

#include <regex>

namespace desktop_session {

std::string PageText(const std::string &path)
{
    std::string text = testing_support::ReadFileText(path);
    // Goes first: once the tags are stripped, a script's body would be left standing as text.
    text = std::regex_replace(
        text, std::regex("<(script|style)[^>]*>[^<]*</(script|style)>", std::regex::icase), " ");
    text = std::regex_replace(text, std::regex("<[^>]*>"), " ");
    text = std::regex_replace(text, std::regex("&nbsp;"), " ");
    text = std::regex_replace(text, std::regex("[ \t\r\n]+"), " ");
    // White space is single by now, so at most one space is cut at either end.
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(' ') + 1 - first);
}

std::string PageLine(const std::string &address)
{
    // An address that is no file address is taken as a path itself.
    const std::string path = platform::FilePathOf(address).value_or(address);
    return "page " + path + ": " + PageText(path);
}

} // namespace desktop_session
