/*
 * Collects the names of a key's subkeys or values through one shared loop, to which each public
 * function passes its own enumeration call.
 */
#include "RegistryTestSupport.h"

namespace registry_test {
namespace {

// The names that an enumeration call gives for index 0, 1, ... until it fails.
template <class Enumerate> std::vector<std::string> Names(Enumerate enumerate)
{
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0;; ++index) {
        // Reset each round, because the call replaces the capacity with the name's length.
        DWORD size = sizeof name;
        // Any failure ends the list, so a refused handle looks like an empty key.
        if (enumerate(index, name, &size) != ERROR_SUCCESS)
            return names;
        names.emplace_back(name, size);
    }
}

} // namespace

std::vector<std::string> SubKeyNames(HKEY key)
{
    return Names([key](DWORD index, char *name, DWORD *size) {
        return RegEnumKeyExA(key, index, name, size, nullptr, nullptr, nullptr, nullptr);
    });
}

std::vector<std::string> ValueNames(HKEY key)
{
    return Names([key](DWORD index, char *name, DWORD *size) {
        return RegEnumValueA(key, index, name, size, nullptr, nullptr, nullptr, nullptr);
    });
}

} // namespace registry_test
