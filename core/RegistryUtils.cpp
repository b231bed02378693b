#include "core/RegistryUtils.h"

#include "core/Logger.h"
#include "core/Utils.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kTextBufferSize = 1000;
constexpr const char *kOpenHKLMFailed = "Open HKLM failed.";

// Type and data of a value: size first, then the data.
bool QueryValue(HKEY key, const std::string &valueName, DWORD &type, std::vector<BYTE> &data)
{
    DWORD size = 0;
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    if (RegQueryValueExA(key, valueName.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    data.resize(size);
    return true;
}

std::string TextOf(const std::vector<BYTE> &data)
{
    const auto *text = reinterpret_cast<const char *>(data.data());
    return data.empty() ? std::string() : std::string(text, ::strnlen(text, data.size()));
}

bool ReadTypedString(HKEY key, const std::string &valueName, std::string &value)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!QueryValue(key, valueName, type, data) || type != REG_SZ)
        return false;
    value = TextOf(data);
    return true;
}

bool ReadTypedDword(HKEY key, const std::string &valueName, DWORD &value)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (!QueryValue(key, valueName, type, data) || type != REG_DWORD || data.size() > 4)
        return false;
    DWORD number = 0;
    std::memcpy(&number, data.data(), data.size());
    value = number;
    return true;
}

// Opens the user key, runs `use` on it and closes it; false when the key cannot be opened.
template <class Use> bool WithUserKey(const std::string &keyPath, Use use)
{
    HKEY key = nullptr;
    if (!CRegistryUtils::OpenHKCUKey(key, keyPath))
        return false;
    const bool result = use(key);
    CRegistryUtils::CloseKey(key);
    return result;
}

// Opens the machine key (logging when it cannot), runs `use` on it and closes it.
template <class Use> bool WithMachineKey(const std::string &keyPath, Use use, bool &opened)
{
    HKEY key = nullptr;
    opened = CRegistryUtils::OpenHKLMKey(key, keyPath);
    if (!opened)
        return false;
    const bool result = use(key);
    CRegistryUtils::CloseKey(key);
    return result;
}

std::string Narrow(const OLECHAR *text) { return text ? Utf16ToUtf8(text) : std::string(); }

bool WriteBytes(HKEY key, const std::string &valueName, DWORD type, const void *data, std::size_t size)
{
    return RegSetValueExA(key, valueName.c_str(), 0, type, static_cast<const BYTE *>(data),
                          static_cast<DWORD>(size)) == ERROR_SUCCESS;
}

} // namespace

bool CRegistryUtils::OpenHKLMKey(HKEY &key, const std::string &keyPath)
{
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS)
        return true;
    LogEntry(LOG_ERROR, "CRegistryUtils", "GetHKLMString", kOpenHKLMFailed);
    return false;
}

bool CRegistryUtils::OpenHKCUKey(HKEY &key, const std::string &keyPath)
{
    return CreateKey(kUserHive, key, keyPath);
}

bool CRegistryUtils::CreateKey(int hive, HKEY &key, const std::string &keyPath)
{
    if (hive != kUserHive && hive != kMachineHive)
        return false;
    return RegCreateKeyExA(hive == kMachineHive ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, keyPath.c_str(), 0,
                           nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                           nullptr) == ERROR_SUCCESS;
}

bool CRegistryUtils::CloseKey(HKEY key) { return RegCloseKey(key) == ERROR_SUCCESS; }

std::string CRegistryUtils::ReadString(HKEY key, const std::string &valueName,
                                       const std::string &defaultValue)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    return QueryValue(key, valueName, type, data) ? TextOf(data) : defaultValue;
}

int CRegistryUtils::ReadInt(HKEY key, const std::string &valueName, int defaultValue)
{
    std::int32_t value = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, reinterpret_cast<BYTE *>(&value), &size);
    return status == ERROR_SUCCESS && size == sizeof value ? value : defaultValue;
}

bool CRegistryUtils::WriteString(HKEY key, const std::string &valueName, const std::string &text)
{
    // The text stops at its first zero byte, as a C string does. Cutting a longer one never
    // splits a UTF-8 character, so what is stored stays valid text.
    const std::size_t textLength = ::strnlen(text.c_str(), text.size());
    std::size_t length = std::min(textLength, kTextBufferSize - 1);
    while (length < textLength && length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    char buffer[kTextBufferSize] = {};
    std::memcpy(buffer, text.data(), length);
    return WriteBytes(key, valueName, REG_SZ, buffer, length + 1);
}

bool CRegistryUtils::WriteWideString(HKEY key, const std::string &valueName, const OLECHAR *text)
{
    return WriteString(key, valueName, Narrow(text));
}

bool CRegistryUtils::WriteInt(HKEY key, const std::string &valueName, int value)
{
    const std::int32_t number = value;
    return WriteBytes(key, valueName, REG_DWORD, &number, sizeof number);
}

bool CRegistryUtils::WriteBinaryInt(HKEY key, const std::string &valueName, int value)
{
    const std::int32_t number = value;
    return WriteBytes(key, valueName, REG_BINARY, &number, sizeof number);
}

bool CRegistryUtils::GetHKLMString(const std::string &keyPath, const std::string &valueName,
                                   std::string &value)
{
    bool opened = false;
    return WithMachineKey(
        keyPath, [&](HKEY key) { return ReadTypedString(key, valueName, value); }, opened);
}

bool CRegistryUtils::GetHKCUString(const std::string &keyPath, const std::string &valueName,
                                   std::string &value)
{
    return WithUserKey(keyPath, [&](HKEY key) { return ReadTypedString(key, valueName, value); });
}

bool CRegistryUtils::GetHKCUInt(const std::string &keyPath, const std::string &valueName, DWORD &value)
{
    return WithUserKey(keyPath, [&](HKEY key) { return ReadTypedDword(key, valueName, value); });
}

void CRegistryUtils::SetHKCUString(const std::string &keyPath, const std::string &valueName,
                                   const std::string &text)
{
    WithUserKey(keyPath, [&](HKEY key) { return WriteString(key, valueName, text); });
}

void CRegistryUtils::SetHKCUInt(const std::string &keyPath, const std::string &valueName, DWORD value)
{
    WithUserKey(keyPath, [&](HKEY key) { return WriteInt(key, valueName, static_cast<int>(value)); });
}

bool CUtils::GetHKLMInt(const std::string &keyPath, const std::string &valueName, DWORD &value)
{
    bool opened = false;
    const bool found = WithMachineKey(
        keyPath, [&](HKEY key) { return ReadTypedDword(key, valueName, value); }, opened);
    if (!opened)
        LogEntry(LOG_ERROR, "CUtils", "GetHKLMInt", kOpenHKLMFailed);
    return found;
}
