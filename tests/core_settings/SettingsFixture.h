#pragma once
// Shared by the settings store suites: a private state root with an installation folder, hive
// seeding, direct reads of stored values, and a log file to look at.

#include "core/ApplicationDataModel.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/RegistryUtils.h"
#include "platform/registry/RegistryFaults.h"
#include "platform/registry/RegistryText.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace settings_test {

constexpr const char *kProduct = "QX Vistrel";
constexpr const char *kProgram = "QX_Vistrel_SP.exe";
constexpr const char *kProductKey = "SOFTWARE\\QuorVel\\QX Vistrel";
constexpr const char *kUserKey = "SOFTWARE\\QuorVel\\QX Vistrel\\User Settings";
constexpr const char *kHistoryKey = "SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\History";
constexpr const char *kLanguageKey = "SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language";
constexpr const char *kLogFile = "Settings_Log.txt";
constexpr const char *kUserState = "HKEY_CURRENT_USER\\SOFTWARE\\QuorVel";

// Everything the user's hive holds of the product, in the registry's text form.
inline std::string UserState()
{
    std::string text;
    EXPECT_TRUE(platform::registry::ExportRegistryText(kUserState, text));
    return text;
}

// A value's stored bytes, whatever its type; nothing when it is missing.
inline std::optional<std::vector<BYTE>> StoredBytes(HKEY root, const std::string &path,
                                                    const std::string &name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD size = 0;
    std::optional<std::vector<BYTE>> data;
    if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        data.emplace(size);
        if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, data->data(), &size) != ERROR_SUCCESS)
            data.reset();
    }
    RegCloseKey(key);
    return data;
}

// A value as stored, whatever its type: its bytes up to the first zero (the text of a REG_SZ);
// nothing when it is missing.
inline std::optional<std::string> StoredText(HKEY root, const std::string &path, const std::string &name)
{
    const auto data = StoredBytes(root, path, name);
    if (!data)
        return std::nullopt;
    const auto *text = reinterpret_cast<const char *>(data->data());
    return std::string(text, ::strnlen(text, data->size()));
}

// The number of a 4-byte value, whatever its type; nothing when it is missing or of another size.
inline std::optional<int> StoredNumber(HKEY root, const std::string &path, const std::string &name)
{
    const auto data = StoredBytes(root, path, name);
    if (!data || data->size() != sizeof(std::int32_t))
        return std::nullopt;
    std::int32_t number = 0;
    std::memcpy(&number, data->data(), sizeof number);
    return number;
}

// A value of a user key in the registry's text form ("\"2209\"", "dword:000008a1"); nothing when
// it is missing.
inline std::optional<std::string> StoredForm(const std::string &userPath, const std::string &name)
{
    return testing_support::RegistryValueForm("HKEY_CURRENT_USER\\" + userPath, name);
}

inline bool KeyExists(HKEY root, const std::string &path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class SettingsTest : public testing_support::StateRootTest {
protected:
    void SetUp() override
    {
        SetBaseDirectory(StateRootPath() + "/install");
        CRegistryUtils::ForgetNamedValues();
    }
    void TearDown() override { platform::registry::ClearRegistryFaults(); }

    static void Seed(const std::string &text) { testing_support::SeedRegistry(text); }
    // The installed product: its key with version and revision.
    static void SeedInstalled(const std::string &version, int revision)
    {
        Seed(std::string("[HKLM\\") + kProductKey + "]\n\"version\"=\"" + version +
             "\"\n\"revision\"=dword:" + Hex(revision) + "\n");
    }
    static void SeedUserVersion(const std::string &version, int revision)
    {
        Seed(std::string("[HKCU\\") + kProductKey + "]\n\"version\"=\"" + version +
             "\"\n\"revision\"=dword:" + Hex(revision) + "\n");
    }
    static std::string Hex(int value)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08x", unsigned(value));
        return text;
    }

    // A model initialised on the hives as seeded so far.
    void Initialize() { m_model.Initialize(kProduct, kProgram); }

    void StartLog()
    {
        SetLogOptions(LOG_DEBUG, 1 << 22);
        OpenLogFile(kLogFile);
    }
    // Closes the log and gives its text.
    std::string StopLog()
    {
        CloseLogFile();
        return testing_support::ReadFileText(GetLogFilePath(kLogFile));
    }

    CApplicationDataModel m_model;
};

} // namespace settings_test
