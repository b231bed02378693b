#pragma once
// The longest start of a UTF-8 text that fits in a number of bytes without splitting a character:
// what the services toolbar sends or shows where a length is limited.

#include <string>

inline std::string Utf8Prefix(const std::string &text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    // Back off over continuation bytes (10xxxxxx) to the start of the character that does not fit.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}
