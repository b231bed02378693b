/*
 * These tests pin how log settings, the base directory and the language are read from the
 * registry, including the results for missing, out-of-range or wrongly typed values. Each one
 * stores values, calls the readers and compares the results, with the table-driven tests resetting
 * the relevant values before every row. Injected registry faults outlive the call that sets them,
 * so the fixture clears them after each test.
 */
#include "core/LanguageAndLogSettings.h"

#include "core/RegistryUtils.h"
#include "platform/registry/RegistryFaults.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <optional>

namespace {

constexpr const char *kUserSettings = "SOFTWARE\\QuorVel\\QX Vistrel\\User Settings";
constexpr const char *kLanguage = "SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language";

// The numbers start at -1, which no test expects back, so a reader that leaves an output unwritten
// fails the comparison.
struct LogSettings {
    std::string baseDirectory;
    int capBytes = -1;
    int level = -1;
    bool trafficLog = false;
};

// The traffic flag is passed in as well as out, because the reader can leave it untouched; the
// argument sets the value it holds beforehand.
LogSettings Read(bool trafficLogBefore = false)
{
    LogSettings settings;
    settings.trafficLog = trafficLogBefore;
    GetBaseDirectoryAndLogSettings("QX Vistrel", settings.baseDirectory, settings.capBytes, settings.level,
                                   settings.trafficLog);
    return settings;
}

class LanguageAndLogSettingsTest : public testing_support::StateRootTest {
protected:
    void TearDown() override { platform::registry::ClearRegistryFaults(); }
};

} // namespace

TEST_F(LanguageAndLogSettingsTest, LogCapAndLevelAreClamped)
{
    struct Case {
        std::optional<DWORD> sizeMiB;
        std::optional<DWORD> level;
        int capBytes;
        int expectedLevel;
        bool trafficLog;
    };
    // Sizes from 1 to 99 are used as given, so 99 gives 99 * 1048576 bytes, while missing, 0, 100
    // and DWORD(-3) all give 10485760, which is 10 MiB. Levels 0, 2 and 4 are kept, whereas 7 and
    // DWORD(-1) become 1. The traffic flag follows the resulting level: true for 0 and 1, false
    // for 2 and 4.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 10485760, 1, true},
        {0, 0, 10485760, 0, true},
        {100, 7, 10485760, 1, true},
        {99, DWORD(-1), 99 * 1048576, 1, true},
        {1, 2, 1048576, 2, false},
        {DWORD(-3), 4, 10485760, 4, false},
    };
    for (const Case &c : cases) {
        HKEY key = nullptr;
        ASSERT_TRUE(CRegistryUtils::OpenHKCUKey(key, kUserSettings));
        // Without these deletions a row with a missing value would read what the row before it
        // stored. Their results are ignored because there may be nothing to delete.
        RegDeleteValueA(key, "logFileSizeMax");
        RegDeleteValueA(key, "logLevel");
        if (c.sizeMiB)
            CRegistryUtils::WriteInt(key, "logFileSizeMax", static_cast<int>(*c.sizeMiB));
        if (c.level)
            CRegistryUtils::WriteInt(key, "logLevel", static_cast<int>(*c.level));
        CRegistryUtils::CloseKey(key);
        const LogSettings settings = Read();
        // The 12345 only marks a missing value in the failure message; it is never stored.
        EXPECT_EQ(settings.capBytes, c.capBytes) << c.sizeMiB.value_or(12345);
        EXPECT_EQ(settings.level, c.expectedLevel) << c.level.value_or(12345);
        EXPECT_EQ(settings.trafficLog, c.trafficLog) << c.level.value_or(12345);
    }
}

TEST_F(LanguageAndLogSettingsTest, AnUnopenableUserKeyGivesTheDefaultsAndKeepsTheTrafficFlag)
{
    // A stored level that differs from the default 1 lets the test tell a real fallback from a
    // successful read. It is written before the fault on the same key is set.
    CRegistryUtils::SetHKCUInt(kUserSettings, "logLevel", 3);
    platform::registry::InjectRegistryFault(HKEY_CURRENT_USER, kUserSettings,
                                            platform::registry::RegistryFault::Open);
    // Both starting values are needed: with one alone, a reader that always assigned that value
    // would pass.
    for (bool before : {false, true}) {
        const LogSettings settings = Read(before);
        EXPECT_EQ(settings.capBytes, 10485760);
        EXPECT_EQ(settings.level, 1);
        EXPECT_EQ(settings.trafficLog, before);
    }
}

TEST_F(LanguageAndLogSettingsTest, BaseDirectoryFallsBackToTheThirtyTwoBitKeyThenTheDefault)
{
    // With nothing stored, the folder above this program's own folder: never a relative "C:\\..."
    // folder that a run would make in its working directory.
    const std::string fallback = Read().baseDirectory;
    // The first parent_path drops the program's file name and the second its folder, so /a/b/prog
    // gives /a.
    EXPECT_EQ(fallback, std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string());
    EXPECT_EQ(fallback, DefaultBaseDirectory());
    // The key without Wow6432Node holds a number here, so the lookup has to pass over it and take
    // the string from the other key.
    testing_support::SeedRegistry("[HKLM\\SOFTWARE\\Wow6432Node\\QuorVel\\QX Vistrel\\Application Settings]\n"
                                  "\"baseDirectory\"=\"/opt/wow\"\n"
                                  "[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings]\n"
                                  "\"baseDirectory\"=dword:1\n");
    EXPECT_EQ(Read().baseDirectory, "/opt/wow") << "a value of another type counts as missing";
    testing_support::SeedRegistry("[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings]\n"
                                  "\"baseDirectory\"=\"/opt/qx\"\n");
    EXPECT_EQ(Read().baseDirectory, "/opt/qx");
}

TEST_F(LanguageAndLogSettingsTest, LanguageCodesAndIdentifiers)
{
    struct Case {
        const char *langExt; // null: missing
        const char *custom;  // null: missing
        std::optional<DWORD> rtl;
        const char *code;
        int id;
    };
    // The custom value decides the identifier only in rows whose resulting code is exactly
    // "custom" or "ar_custom": "custom" with "zu" gives 1033, but "Custom" with "zu" gives 0. An
    // rtlSupport of 1 turns any letter case of custom into "ar_custom"; 0 and 2 leave the code as
    // stored. The custom value is itself case-sensitive, since "ZU" gives 0, as do unknown and
    // missing ones.
    const Case cases[] = {
        {nullptr, nullptr, std::nullopt, "", 0},
        {"en_US", nullptr, std::nullopt, "en_US", 0},
        {"fr_FR", "fr_FR", std::nullopt, "fr_FR", 0},
        {"zh_CN", nullptr, std::nullopt, "zh_CN", 2052},
        {"custom", "zu", std::nullopt, "custom", 1033},
        {"Custom", "zu", 2, "Custom", 0},
        {"Custom", "he", 1, "ar_custom", 1037},
        {"CUSTOM", "it_CH", 1, "ar_custom", 132112},
        {"custom", "ZU", std::nullopt, "custom", 0},
        {"custom", "xx_YY", std::nullopt, "custom", 0},
        {"custom", nullptr, std::nullopt, "custom", 0},
        {"custom", "en_ZA", 0, "custom", 12297},
        {"custom", "sr_SP", std::nullopt, "custom", 1050},
    };
    for (const Case &c : cases) {
        HKEY key = nullptr;
        RegDeleteTreeA(HKEY_CURRENT_USER, "SOFTWARE"); // a fresh user hive for each case
        ASSERT_TRUE(CRegistryUtils::OpenHKCUKey(key, kLanguage));
        if (c.langExt)
            CRegistryUtils::WriteString(key, "langExt", c.langExt);
        if (c.custom)
            CRegistryUtils::WriteString(key, "langCustomExt", c.custom);
        if (c.rtl)
            CRegistryUtils::WriteInt(key, "rtlSupport", static_cast<int>(*c.rtl));
        CRegistryUtils::CloseKey(key);
        const std::string label =
            std::string(c.langExt ? c.langExt : "-") + "/" + (c.custom ? c.custom : "-");
        EXPECT_EQ(GetLanguageCode(), c.code) << label;
        EXPECT_EQ(GetLanguageId(), c.id) << label;
        EXPECT_EQ(GetCustomLanguageExt(), c.custom ? c.custom : "") << label;
        // The stored number comes back unchanged, so 2 is expected as 2 and not reduced to 1; a
        // missing value reads as 0.
        EXPECT_EQ(IsRtlSupported(), static_cast<int>(c.rtl.value_or(0))) << label;
    }
}

TEST_F(LanguageAndLogSettingsTest, ReadingTheLanguageCreatesItsKey)
{
    EXPECT_EQ(GetLanguageCode(), "");
    HKEY key = nullptr;
    // RegOpenKeyExA never creates a key, so its success shows that the read above did. Opening
    // through CRegistryUtils::OpenHKCUKey would prove nothing, as the tests above use it on keys
    // that do not exist yet.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kLanguage, 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}
