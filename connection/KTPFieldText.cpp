/*
 * Converts field texts without ever failing.
 */
#include "connection/KTPFieldText.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

std::string LowerCaseAscii(std::string text)
{
    // The unsigned parameter matters: std::tolower is undefined for negative values other than
    // EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

int LeadingInteger(const std::string &text)
{
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Where long is wider than int, "3000000000" becomes INT_MAX here.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}
