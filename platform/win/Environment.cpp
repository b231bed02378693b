/*
 * Replaces %NAME% in a text with the value of that environment variable and hands the result over
 * in the caller's buffer. Both entry points expand in UTF-8; the wide one converts before and
 * after. They share the delivery step, which reports the size needed whether or not the text was
 * copied.
 */
#include "platform/win/Environment.h"

#include "platform/win/TextConversion.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

std::string Expand(std::string_view source)
{
    std::string expanded;
    std::size_t at = 0;
    while (at < source.size()) {
        const auto open = source.find('%', at);
        const auto close = open == std::string_view::npos ? open : source.find('%', open + 1);
        // Without a pair of percent signs left, the rest is copied literally.
        if (close == std::string_view::npos) {
            expanded.append(source.substr(at));
            break;
        }
        expanded.append(source.substr(at, open - at));
        const std::string name(source.substr(open + 1, close - open - 1));
        const char *value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            expanded.append(value);
            // Scanning resumes after the name, so percent signs inside a value are not expanded
            // again.
            at = close + 1;
        } else {
            // Kept as written; the closing "%" may open the next name.
            expanded.append(source.substr(open, close - open));
            // With b unset, "a%b%HOME%" keeps "a%b" and resumes at the second percent sign, so
            // HOME is still expanded.
            at = close;
        }
    }
    return expanded;
}

template <class Char> DWORD Deliver(const std::basic_string<Char> &expanded, Char *destination, DWORD size)
{
    // Leaves room for the terminator, so the sum below cannot wrap to 0.
    if (expanded.size() >= std::numeric_limits<DWORD>::max()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    const DWORD needed = static_cast<DWORD>(expanded.size() + 1);
    // A short buffer stays untouched: "abc" needs 4, so size 3 copies nothing and still returns 4.
    if (destination && size >= needed)
        std::memcpy(destination, expanded.c_str(), needed * sizeof(Char));
    return needed;
}

} // namespace

extern "C" {

DWORD ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size)
{
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(Expand(source), destination, size);
}

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD size)
{
    if (!source) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return Deliver(Utf8ToUtf16(Expand(Utf16ToUtf8(source))), destination, size);
}

} // extern "C"
