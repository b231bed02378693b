#include "core/RegistryUtils.h"

#include "core/Logger.h"
#include "core/Utils.h"
#include "platform/registry/RegistryNoWait.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kTextBufferSize = 1000;
constexpr const char *kOpenHKLMFailed = "Open HKLM failed.";

using EValueRead = CRegistryUtils::EValueRead;

// Type and data of a value: size first, then the data. Missing only for a value that the key does
// not hold; Failed for a query that could not be made.
EValueRead QueryValue(HKEY key, const std::string &valueName, DWORD &type, std::vector<BYTE> &data)
{
    if (!key) // a user key that does not exist (OpenHKCUKeyToRead)
        return EValueRead::Missing;
    DWORD size = 0;
    LSTATUS status = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size);
    if (status == ERROR_SUCCESS) {
        data.resize(size);
        status = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, data.data(), &size);
        data.resize(size);
    }
    if (status == ERROR_SUCCESS)
        return EValueRead::Read;
    return status == ERROR_FILE_NOT_FOUND ? EValueRead::Missing : EValueRead::Failed;
}

// The stored bytes up to the first zero byte or the end.
std::string TextOf(const std::vector<BYTE> &data)
{
    const auto *text = reinterpret_cast<const char *>(data.data());
    return data.empty() ? std::string() : std::string(text, ::strnlen(text, data.size()));
}

bool IsTextType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// Binary data that is a text: well-formed UTF-8 followed by one zero byte, and nothing else.
bool IsBinaryText(const std::vector<BYTE> &data)
{
    if (data.empty() || data.back() != 0)
        return false;
    const std::string_view text(reinterpret_cast<const char *>(data.data()), data.size() - 1);
    return text.find('\0') == std::string_view::npos && IsValidUtf8(text);
}

// A decimal number of 32 bits, signed or not, with blanks around it.
std::optional<DWORD> DecimalNumberOf(const std::string &text)
{
    constexpr const char *kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return std::nullopt;
    const std::size_t end = text.find_last_not_of(kBlanks) + 1;
    long long number = 0;
    const auto [stop, error] = std::from_chars(text.data() + first, text.data() + end, number);
    if (error != std::errc() || stop != text.data() + end ||
        number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return static_cast<DWORD>(number);
}

// A value stored as a number: 4 bytes of REG_DWORD, or of REG_BINARY as WriteBinaryInt writes them.
bool NumberOf(DWORD type, const std::vector<BYTE> &data, DWORD &number)
{
    if ((type != REG_DWORD && type != REG_BINARY) || data.size() != sizeof number)
        return false;
    std::memcpy(&number, data.data(), sizeof number);
    return true;
}

// The strings of a multi-string: each ends at its zero; the empty string after the last ends the
// list (a list cut short ends with its data).
std::vector<std::string> StringsOf(const std::vector<BYTE> &data)
{
    std::vector<std::string> strings;
    const auto *text = reinterpret_cast<const char *>(data.data());
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t length = ::strnlen(text + at, data.size() - at);
        if (length == 0)
            break;
        strings.emplace_back(text + at, length);
        at += length + 1;
    }
    return strings;
}

// What a value holds read as text, and how it was read: its own text; a number's decimal text; a
// multi-string's first string (the others are left unread: `partly` set); binary data that is a
// text and its zero. Nothing when it holds none. Only a text type is read as it is stored
// (`converted` clear otherwise).
std::optional<std::string> ReadAsText(DWORD type, const std::vector<BYTE> &data, bool &converted,
                                      bool &partly)
{
    converted = !IsTextType(type);
    partly = false;
    DWORD number = 0;
    if (IsTextType(type))
        return TextOf(data);
    if (type == REG_MULTI_SZ) {
        const std::vector<std::string> strings = StringsOf(data);
        partly = strings.size() > 1;
        return strings.empty() ? std::string() : strings.front();
    }
    if (type == REG_DWORD && NumberOf(type, data, number))
        return std::to_string(number);
    if (type == REG_BINARY && IsBinaryText(data))
        return TextOf(data);
    return std::nullopt;
}

std::optional<std::string> ReadAsText(DWORD type, const std::vector<BYTE> &data)
{
    bool converted = false, partly = false;
    return ReadAsText(type, data, converted, partly);
}

// What a value holds read as a number: its own number, or the one a decimal text stands for
// (`converted` set); nothing when it holds none.
std::optional<DWORD> ReadAsNumber(DWORD type, const std::vector<BYTE> &data, bool &converted)
{
    DWORD number = 0;
    converted = IsTextType(type);
    if (NumberOf(type, data, number))
        return number;
    if (IsTextType(type))
        return DecimalNumberOf(TextOf(data));
    return std::nullopt;
}

// A path read of text takes a text in any of the forms ReadString reads, but not a number's digits:
// a number is not a version, a pass phrase or a folder.
EValueRead ReadTypedString(HKEY key, const std::string &valueName, std::string &value)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    const EValueRead queried = QueryValue(key, valueName, type, data);
    if (queried != EValueRead::Read)
        return queried;
    const std::optional<std::string> text = type == REG_DWORD ? std::nullopt : ReadAsText(type, data);
    if (!text)
        return EValueRead::OtherType;
    value = *text;
    return EValueRead::Read;
}

// A path read of a number takes what ReadInt takes.
EValueRead ReadTypedDword(HKEY key, const std::string &valueName, DWORD &value)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    const EValueRead queried = QueryValue(key, valueName, type, data);
    if (queried != EValueRead::Read)
        return queried;
    bool converted = false;
    std::optional<DWORD> number = ReadAsNumber(type, data, converted);
    if (type == REG_DWORD && data.size() < sizeof(DWORD)) { // a short number, as written by hand
        number = 0;
        std::memcpy(&*number, data.data(), data.size());
    }
    if (!number)
        return EValueRead::OtherType;
    value = *number;
    return EValueRead::Read;
}

const char *TypeName(DWORD type)
{
    switch (type) {
    case REG_NONE:
        return "REG_NONE";
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_BINARY:
        return "REG_BINARY";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_MULTI_SZ:
        return "REG_MULTI_SZ";
    case REG_QWORD:
        return "REG_QWORD";
    default:
        return "an unknown type";
    }
}

// The warnings given so far, so that each is given once per process: a setting is read at several
// places of a start (the log's settings, the application's, the options), and one line says it.
struct SNamedValues {
    std::mutex lock;
    std::set<std::string> warnings;
};

// One per module: a client library that is unloaded takes its own with it.
SNamedValues &NamedValues()
{
    static SNamedValues named;
    return named;
}

// Names a setting that is stored in another type than the one read. The stored data is not
// logged: it may be a password.
void WarnOtherType(const char *method, const std::string &valueName, DWORD type, std::size_t size,
                   const char *expected, const char *outcome)
{
    const std::string text = "The value \"" + valueName + "\" is stored as " + TypeName(type) + " (" +
                             std::to_string(size) + " bytes) where " + expected + " is expected: " + outcome +
                             ".";
    {
        SNamedValues &named = NamedValues();
        std::lock_guard<std::mutex> guard(named.lock);
        if (!named.warnings.insert(std::string(method) + text).second)
            return;
    }
    LogEntry(LOG_WARNING, "CRegistryUtils", method, text);
}

// A machine number that cannot be read is named as ReadInt names it: some are read only by path.
EValueRead NamingOtherType(HKEY key, const std::string &valueName, EValueRead read, const char *method,
                           const char *expected)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    if (read == EValueRead::OtherType && QueryValue(key, valueName, type, data) == EValueRead::Read)
        WarnOtherType(method, valueName, type, data.size(), expected, "the default is used");
    return read;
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

// Reads the user key with `read` (given a null key when the key is missing); Failed when the
// hive could not be read.
template <class Read> EValueRead ReadUserKey(const std::string &keyPath, Read read)
{
    HKEY key = nullptr;
    const EValueRead opened = CRegistryUtils::OpenHKCUKeyToRead(key, keyPath);
    if (opened == EValueRead::Failed)
        return opened;
    const EValueRead result = read(key);
    CRegistryUtils::CloseKey(key);
    return result;
}

// Opens the machine key (logging when it cannot), reads from it with `read` and closes it: what
// `read` found, or what stopped the key from opening (a missing key holds no value).
template <class Read> EValueRead WithMachineKey(const std::string &keyPath, Read read, bool &opened)
{
    HKEY key = nullptr;
    const EValueRead open = CRegistryUtils::TryOpenHKLMKey(key, keyPath);
    opened = open == EValueRead::Read;
    if (!opened)
        return open;
    const EValueRead result = read(key);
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
    return TryOpenHKLMKey(key, keyPath) == EValueRead::Read;
}

CRegistryUtils::EValueRead CRegistryUtils::TryOpenHKLMKey(HKEY &key, const std::string &keyPath)
{
    const LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS)
        return EValueRead::Read;
    LogEntry(LOG_ERROR, "CRegistryUtils", "GetHKLMString", kOpenHKLMFailed);
    return status == ERROR_FILE_NOT_FOUND ? EValueRead::Missing : EValueRead::Failed;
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

CRegistryUtils::EValueRead CRegistryUtils::OpenHKCUKeyToRead(HKEY &key, const std::string &keyPath)
{
    key = nullptr;
    const LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (status == ERROR_SUCCESS)
        return EValueRead::Read;
    key = nullptr;
    if (status != ERROR_FILE_NOT_FOUND)
        return EValueRead::Failed;
    platform::registry::CRegistryNoWait noWait;
    return CreateKey(kUserHive, key, keyPath) ? EValueRead::Read : EValueRead::Missing;
}

bool CRegistryUtils::CloseKey(HKEY key) { return !key || RegCloseKey(key) == ERROR_SUCCESS; }

std::string CRegistryUtils::ReadString(HKEY key, const std::string &valueName,
                                       const std::string &defaultValue)
{
    EValueRead outcome = EValueRead::Read;
    return ReadString(key, valueName, defaultValue, outcome);
}

std::string CRegistryUtils::ReadString(HKEY key, const std::string &valueName,
                                       const std::string &defaultValue, EValueRead &outcome)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    outcome = QueryValue(key, valueName, type, data);
    if (outcome != EValueRead::Read)
        return defaultValue;
    bool converted = false, partly = false;
    const std::optional<std::string> text = ReadAsText(type, data, converted, partly);
    if (converted)
        WarnOtherType("ReadString", valueName, type, data.size(), "text",
                      !text               ? "the default is used"
                      : partly            ? "its first string is used"
                      : type == REG_DWORD ? "its number is used"
                                          : "its text is used");
    return text.value_or(defaultValue);
}

int CRegistryUtils::ReadInt(HKEY key, const std::string &valueName, int defaultValue)
{
    EValueRead outcome = EValueRead::Read;
    return ReadInt(key, valueName, defaultValue, outcome);
}

int CRegistryUtils::ReadInt(HKEY key, const std::string &valueName, int defaultValue, EValueRead &outcome)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    outcome = QueryValue(key, valueName, type, data);
    if (outcome != EValueRead::Read)
        return defaultValue;
    bool converted = false;
    const std::optional<DWORD> number = ReadAsNumber(type, data, converted);
    if (converted || !number)
        WarnOtherType("ReadInt", valueName, type, data.size(), "a number",
                      number ? "its number is used" : "the default is used");
    return number ? static_cast<std::int32_t>(*number) : defaultValue;
}

bool CRegistryUtils::KeepsStoredString(HKEY key, const std::string &valueName, const std::string &text,
                                       const std::string &defaultValue)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    return QueryValue(key, valueName, type, data) == EValueRead::Read &&
           ReadAsText(type, data).value_or(defaultValue) == text;
}

bool CRegistryUtils::KeepsStoredInt(HKEY key, const std::string &valueName, int value, int defaultValue)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
    bool converted = false;
    if (QueryValue(key, valueName, type, data) != EValueRead::Read)
        return false;
    const std::optional<DWORD> number = ReadAsNumber(type, data, converted);
    return (number ? static_cast<std::int32_t>(*number) : defaultValue) == value;
}

CRegistryUtils::EValueRead CRegistryUtils::ReadKeyString(HKEY key, const std::string &valueName,
                                                         std::string &value)
{
    return ReadTypedString(key, valueName, value);
}

void CRegistryUtils::ForgetNamedValues()
{
    SNamedValues &named = NamedValues();
    std::lock_guard<std::mutex> guard(named.lock);
    named.warnings.clear();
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
    return ReadHKLMString(keyPath, valueName, value) == EValueRead::Read;
}

CRegistryUtils::EValueRead CRegistryUtils::ReadHKLMString(const std::string &keyPath,
                                                          const std::string &valueName, std::string &value)
{
    bool opened = false;
    return WithMachineKey(
        keyPath, [&](HKEY key) { return ReadTypedString(key, valueName, value); }, opened);
}

CRegistryUtils::EValueRead CRegistryUtils::ReadHKLMInt(const std::string &keyPath,
                                                       const std::string &valueName, DWORD &value)
{
    bool opened = false;
    const EValueRead read = WithMachineKey(
        keyPath,
        [&](HKEY key) {
            return NamingOtherType(key, valueName, ReadTypedDword(key, valueName, value), "ReadInt",
                                   "a number");
        },
        opened);
    if (!opened) // named a second time, by the utility that reads machine numbers
        LogEntry(LOG_ERROR, "CUtils", "GetHKLMInt", kOpenHKLMFailed);
    return read;
}

bool CRegistryUtils::GetHKCUString(const std::string &keyPath, const std::string &valueName,
                                   std::string &value)
{
    return ReadHKCUString(keyPath, valueName, value) == EValueRead::Read;
}

bool CRegistryUtils::GetHKCUInt(const std::string &keyPath, const std::string &valueName, DWORD &value)
{
    return ReadHKCUInt(keyPath, valueName, value) == EValueRead::Read;
}

CRegistryUtils::EValueRead CRegistryUtils::ReadHKCUString(const std::string &keyPath,
                                                          const std::string &valueName, std::string &value)
{
    return ReadUserKey(keyPath, [&](HKEY key) { return ReadTypedString(key, valueName, value); });
}

CRegistryUtils::EValueRead CRegistryUtils::ReadHKCUInt(const std::string &keyPath,
                                                       const std::string &valueName, DWORD &value)
{
    return ReadUserKey(keyPath, [&](HKEY key) { return ReadTypedDword(key, valueName, value); });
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
    return CRegistryUtils::ReadHKLMInt(keyPath, valueName, value) == EValueRead::Read;
}
