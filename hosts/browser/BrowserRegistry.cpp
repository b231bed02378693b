/*
 * Collects class ids from the machine hive through one enumeration loop that walks either a key's
 * values or its sub-keys. The registry is read afresh at each call, and a key that can't be opened
 * gives an empty list.
 */
#include "hosts/browser/BrowserRegistry.h"

#include "platform/registry/Registry.h"

namespace browser_host {

namespace {

// The class ids named by the values (`values`) or sub-keys of an HKLM key, in their order.
std::vector<CLSID> ClassIdsUnder(const char *path, bool values)
{
    std::vector<CLSID> found;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return found;
    for (DWORD index = 0;; ++index) {
        char name[256];
        // The enumeration call overwrites the size with the length of the name it found, so the
        // full 256 has to be set again for every entry.
        DWORD size = sizeof name;
        const LSTATUS status = values ? RegEnumValueA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr)
                                      : RegEnumKeyExA(key, index, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS)
            continue;
        if (const auto clsid = GuidFromString(name))
            found.push_back(*clsid);
    }
    RegCloseKey(key);
    return found;
}

} // namespace

std::vector<CLSID> RegisteredToolbarBands() { return ClassIdsUnder(kToolbarKey, true); }

std::vector<CLSID> RegisteredHelperObjects() { return ClassIdsUnder(kHelperObjectsKey, false); }

} // namespace browser_host
