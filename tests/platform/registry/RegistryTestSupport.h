/*
 * Wraps the registry calls so that a test can open, write and read in one line and compare plain
 * vectors. Open and Create fill a Key through Out(), and the Key then passes as an HKEY to the
 * other helpers and to the calls themselves.
 */
#pragma once
// Small helpers of the registry suites: seeding through the installer's text form and typed
// reads through the registry calls.

#include "platform/registry/Registry.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace registry_test {

using testing_support::SeedRegistry;

// The outcome of one Read. The data means something only when status is ERROR_SUCCESS.
struct Value {
    LSTATUS status = ERROR_SUCCESS;
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Reads a value the way callers do: size first, then the data.
inline Value Read(HKEY key, const char *name)
{
    Value value;
    DWORD size = 0;
    value.status = RegQueryValueExA(key, name, nullptr, &value.type, nullptr, &size);
    if (value.status != ERROR_SUCCESS)
        return value;
    value.data.resize(size);
    value.status = RegQueryValueExA(key, name, nullptr, &value.type, value.data.data(), &size);
    // Follows the size from the second call, which may differ if the value changed in between.
    value.data.resize(size);
    return value;
}

// Builds the stored form of a text: "p" becomes the bytes 'p' and 0.
inline std::vector<BYTE> Bytes(const std::string &text, bool terminated = true)
{
    std::vector<BYTE> bytes(text.begin(), text.end());
    if (terminated)
        bytes.push_back(0);
    return bytes;
}

inline LSTATUS SetString(HKEY key, const char *name, const std::string &text)
{
    // The size counts the terminator, so an empty text stores one byte.
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

// An open key that closes itself.
class Key {
public:
    Key() = default;
    explicit Key(HKEY key) : m_key(key) {}
    ~Key()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;
    // Does not close a handle already held, so pass a Key that is still empty.
    HKEY *Out() { return &m_key; }
    operator HKEY() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

inline LSTATUS Open(HKEY root, const char *path, REGSAM access, Key &key)
{
    return RegOpenKeyExA(root, path, 0, access, key.Out());
}

inline LSTATUS Create(HKEY root, const char *path, Key &key, DWORD *disposition = nullptr)
{
    return RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           key.Out(), disposition);
}

std::vector<std::string> SubKeyNames(HKEY key);
std::vector<std::string> ValueNames(HKEY key);

} // namespace registry_test
