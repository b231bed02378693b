#pragma once
// A registry key opened through CRegistryUtils and closed when the object goes: a machine key
// (read-only) or a user key (created when missing).

#include "core/RegistryUtils.h"

#include <string>

class CScopedRegistryKey {
public:
    enum class Hive { Machine, User };

    CScopedRegistryKey(Hive hive, const std::string &path)
        : m_open(hive == Hive::Machine ? CRegistryUtils::OpenHKLMKey(m_key, path)
                                       : CRegistryUtils::OpenHKCUKey(m_key, path))
    {
    }
    // Takes over a key opened already (null: none).
    explicit CScopedRegistryKey(HKEY opened) : m_key(opened), m_open(opened != nullptr) {}
    ~CScopedRegistryKey()
    {
        if (m_open)
            CRegistryUtils::CloseKey(m_key);
    }
    CScopedRegistryKey(const CScopedRegistryKey &) = delete;
    CScopedRegistryKey &operator=(const CScopedRegistryKey &) = delete;

    bool IsOpen() const { return m_open; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
    bool m_open;
};
