#pragma once
// The text forms of the host's scripts and of the lines it prints: words split at blanks, a word
// in double quotes may hold blanks and the escapes \" \\ \n \r \t; printed texts are quoted the
// same way, so every result and event stays on one line.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace firefox_host {

// The words of `line`; false with `error` for a quote that is not closed or an unknown escape.
bool SplitWords(std::string_view line, std::vector<std::string> &words, std::string &error);
// A 32-bit int written in decimal, an optional "-" first and nothing else.
std::optional<int> ParseNumber(std::string_view word);
// UTF-16 text in double quotes with its escapes, as UTF-8; "null" for no text.
std::string QuoteText(const std::optional<std::u16string> &text);

} // namespace firefox_host
