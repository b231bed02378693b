#pragma once
// The registry reads of the contact scan: the mail clients' keys and their library paths.

#include "platform/registry/Registry.h"

#include <string>
#include <vector>

// An open key, closed when it goes.
class CRegistryKey {
public:
    CRegistryKey() = default;
    ~CRegistryKey() { Close(); }
    CRegistryKey(const CRegistryKey &) = delete;
    CRegistryKey &operator=(const CRegistryKey &) = delete;

    // Opens the key of the machine hive for reading, in its 64-bit view.
    LSTATUS OpenMachineKey(const std::string &path);
    void Close();
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// A REG_SZ or REG_EXPAND_SZ value as narrow text (an expandable one with its %VARIABLES%
// expanded); empty for a missing value, a failed read or any other type.
std::string ReadRegistryStringExpanded(HKEY key, const std::string &valueName);

// The names of the key's subkeys in enumeration order.
std::vector<std::string> EnumRegistrySubkeys(HKEY key);
