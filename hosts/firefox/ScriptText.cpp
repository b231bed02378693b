/*
 * Splits script lines into words and writes texts back in quoted form. One escape table serves
 * both directions: SplitWords goes from letter to character, QuoteText from character to letter.
 * ParseNumber then reads single words as integers.
 */
#include "hosts/firefox/ScriptText.h"

#include "platform/win/TextConversion.h"

#include <charconv>
#include <cstdio>

namespace firefox_host {
namespace {

struct SEscape {
    char letter;
    char character;
};
constexpr SEscape kEscapes[] = {{'"', '"'}, {'\\', '\\'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'}};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

} // namespace

bool SplitWords(std::string_view line, std::vector<std::string> &words, std::string &error)
{
    words.clear();
    std::size_t at = 0;
    while (at < line.size()) {
        if (IsBlank(line[at])) {
            ++at;
            continue;
        }
        std::string word;
        // Only a quote at the start of a word opens a quoted text; further in, quotes and
        // backslashes are ordinary characters.
        if (line[at] != '"') {
            while (at < line.size() && !IsBlank(line[at]))
                word += line[at++];
            words.push_back(word);
            continue;
        }
        for (++at;; ++at) {
            if (at >= line.size()) {
                error = "a quoted text is not closed";
                return false;
            }
            if (line[at] == '"')
                break;
            if (line[at] != '\\') {
                word += line[at];
                continue;
            }
            // A backslash that ends the line yields '\0', which no table row holds, so it fails as
            // an unknown escape instead of reading past the end.
            const char letter = ++at < line.size() ? line[at] : '\0';
            const SEscape *escape = nullptr;
            for (const SEscape &each : kEscapes)
                if (each.letter == letter)
                    escape = &each;
            if (!escape) {
                error = "unknown escape in a quoted text";
                return false;
            }
            word += escape->character;
        }
        ++at;
        // A blank or the end of the line must follow the closing quote: "a"b is refused, while ""
        // gives an empty word.
        if (at < line.size() && !IsBlank(line[at])) {
            error = "a quoted text runs into the next word";
            return false;
        }
        words.push_back(word);
    }
    return true;
}

std::optional<int> ParseNumber(std::string_view word)
{
    int number = 0;
    const char *end = word.data() + word.size();
    const auto [stop, failure] = std::from_chars(word.data(), end, number);
    // from_chars reports overflow as a failure and stops at the first character it cannot use, so
    // "12a" is refused rather than read as 12.
    if (word.empty() || failure != std::errc() || stop != end)
        return std::nullopt;
    return number;
}

std::string QuoteText(const std::optional<std::u16string> &text)
{
    if (!text)
        return "null";
    std::string quoted = "\"";
    for (const char c : Utf16ToUtf8(*text)) {
        bool escaped = false;
        for (const SEscape &each : kEscapes)
            if (each.character == c) {
                quoted += '\\';
                quoted += each.letter;
                escaped = true;
            }
        if (escaped)
            continue;
        // Bytes of a multi-byte UTF-8 character are 0x80 or more; without the cast a signed char
        // would make them negative and they would be escaped here.
        if (static_cast<unsigned char>(c) < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\x%02X", static_cast<unsigned>(c));
            quoted += code;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

} // namespace firefox_host
