/*
 * Reads the registry through one owned key handle and two free functions that take an open key.
 * The caller opens a machine key, then passes its handle on to list subkeys or fetch a string. The
 * open returns its error code; the readers turn a failure into an empty or shorter result.
 */
#include "mapi_loader/MapiRegistry.h"

#include "platform/win/Environment.h"
#include "platform/win/TextConversion.h"

#include <utility>

LSTATUS CRegistryKey::OpenMachineKey(const std::string &path)
{
    // The open overwrites m_key, so an earlier handle would leak if it were not closed first.
    Close();
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &m_key);
}

void CRegistryKey::Close()
{
    if (m_key)
        RegCloseKey(std::exchange(m_key, nullptr));
}

std::string ReadRegistryStringExpanded(HKEY key, const std::string &valueName)
{
    const std::u16string name = Utf8ToUtf16(valueName);
    DWORD type = REG_NONE, size = 0;
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return {};
    // Zero-filled with room for a terminating zero the stored data may lack.
    std::u16string text(size / sizeof(char16_t) + 1, u'\0');
    // The size is in bytes: 10 bytes give five characters plus the spare one. A value that has
    // grown since the first call fails here.
    if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE *>(text.data()), &size) !=
        ERROR_SUCCESS)
        return {};
    // The spare zero guarantees that find succeeds.
    text.resize(text.find(u'\0'));
    if (type == REG_EXPAND_SZ) {
        const DWORD needed = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
        std::u16string expanded(needed + 1, u'\0');
        if (needed == 0 || ExpandEnvironmentStringsW(text.c_str(), expanded.data(), needed + 1) == 0)
            return {};
        text = expanded.substr(0, expanded.find(u'\0'));
    }
    return Utf16ToUtf8(text);
}

std::vector<std::string> EnumRegistrySubkeys(HKEY key)
{
    std::vector<std::string> names;
    for (DWORD index = 0;; ++index) {
        char name[1024];
        // The call replaces this with the name's length, so it is set again for each key.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return names;
        names.emplace_back(name, length);
    }
}
