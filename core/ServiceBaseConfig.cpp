/*
 * Compares byte by byte through tolower; texts of different lengths are never equal.
 */
#include "core/ServiceBaseConfig.h"

#include <algorithm>
#include <cctype>

bool CServiceBaseConfig::TextEqualsNoCase(const std::string &left, const std::string &right)
{
    return std::ranges::equal(
        left, right, [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}
