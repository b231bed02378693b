// The machine hive as an installer step killed in the middle of its write leaves it: a hot journal
// beside the file, which product code (a read-only reader) cannot roll back, so that every read of
// the hive fails. An upgrade is due. A read that failed is no value: nothing of the user's is
// deleted for it, the check is left for the next start, and the hive is named in the log.

#include "SettingsFixture.h"

#include "core/SecurityManager.h"
#include "platform/registry/Hives.h"
#include "testing/support/HotJournal.h"

#include <filesystem>

using namespace settings_test;

namespace {

constexpr const char *kApplicationKey = "SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings";

class UnreadableMachineHiveTest : public SettingsTest {
protected:
    // A user of an older revision, with settings, a language and a history.
    static void SeedUpgradingUser(const std::string &retainForm)
    {
        SeedInstalled("20.0", 6);
        Seed(std::string("[HKLM\\") + kUserKey + "]\n\"hostPort\"=\"2300\"\n");
        Seed(std::string("[HKLM\\") + kApplicationKey + "]\n\"retainUserSettings\"=" + retainForm + "\n");
        SeedUserVersion("20.0", 5);
        Seed(std::string("[HKCU\\") + kUserKey +
             "]\n\"hostAddress\"=\"mine.example\"\n\"hostPort\"=\"1111\"\n");
        Seed(std::string("[HKCU\\") + kLanguageKey + "]\n\"langExt\"=\"it_IT\"\n");
        Seed(std::string("[HKCU\\") + kHistoryKey + "]\n\"dialedNumber1\"=\"5551234\"\n");
    }
};

} // namespace

TEST_F(UnreadableMachineHiveTest, AnUpgradeDeletesNothingOnAMachineReadThatFailed)
{
    struct Case {
        const char *name;
        const char *retain; // the machine's retainUserSettings in the registry's text form
        bool hotJournal;
    };
    const Case cases[] = {
        {"retained as text", "\"1\"", false},
        {"hot journal, retained as text", "\"1\"", true},
        {"hot journal, retained", "dword:00000001", true},
        {"hot journal, not retained", "dword:00000000", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ScopedStateRoot root;
        SetBaseDirectory(root.Path() + "/install");
        SeedUpgradingUser(c.retain);
        if (c.hotJournal)
            testing_support::KillAnInstallerStepMidWrite();
        StartLog();
        CApplicationDataModel model;
        model.Initialize(kProduct, kProgram);
        const std::string log = StopLog();

        EXPECT_EQ(model.GetUserSettingsKeyPath(), kUserKey) << "no other installation is looked for";
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kUserKey, "hostAddress"), "mine.example") << log;
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kLanguageKey, "langExt"), "it_IT");
        EXPECT_EQ(log.find("Nuking"), std::string::npos) << log;
        if (c.hotJournal) {
            EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kHistoryKey, "dialedNumber1"), "5551234");
            EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kUserKey, "hostPort"), "1111");
            EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kProductKey, "revision"), 5)
                << "checked again next start";
            EXPECT_NE(log.find(platform::registry::MachineHiveFile()), std::string::npos) << log;

            // The installer runs again, which rolls its write back: the next start upgrades.
            Seed(std::string("[HKLM\\") + kProductKey + "]\n\"friendlyVersion\"=\"20\"\n");
            EXPECT_FALSE(std::filesystem::exists(platform::registry::MachineHiveFile() + "-journal"));
            CApplicationDataModel(EStoreBuild::Current).Initialize(kProduct, kProgram);
            EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kProductKey, "revision"), 6);
        } else {
            EXPECT_NE(log.find("HKCU.UserSettings retained"), std::string::npos) << log;
            EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kProductKey, "revision"), 6);
        }
    }
}

// The installer set its own pass phrase, under which the user's password is stored. While the
// machine hive cannot be read, the phrase is unknown: the password loads as not read (the user is
// told), a new one the user gives is not stored under another phrase, and once the hive reads
// again the stored password still opens to the user's.
TEST_F(UnreadableMachineHiveTest, APasswordIsNeitherReadNorStoredWithoutTheInstallersPassPhrase)
{
    testing_support::ScopedStateRoot root;
    SetBaseDirectory(root.Path() + "/install");
    SeedInstalled("20.0", 6);
    SeedUserVersion("20.0", 6);
    Seed(std::string("[HKLM\\") + kApplicationKey + "]\n\"passPhrase\"=\"installer's phrase\"\n");
    const std::string stored = CSecurityManager::Encrypt("user's p@ss");
    Seed(std::string("[HKCU\\") + kUserKey + "]\n\"username\"=\"alice\"\n\"savePassword\"=dword:00000001\n" +
         "\"password\"=\"" + stored + "\"\n");
    CApplicationDataModel model;
    model.Initialize(kProduct, kProgram);

    testing_support::KillAnInstallerStepMidWrite();
    StartLog();
    COptionsConfig options;
    model.LoadUserSettings(options);
    COptionsAccountsConfig &accounts = options.GetAccountsConfig();
    EXPECT_TRUE(model.UserSettingsUnread()) << "the user is told that the password was not read";
    // What the program does: the password as read, and saved again as the user changes it.
    accounts.SetPassword(CSecurityManager::Decrypt(accounts.GetStoredPassword()));
    accounts.SetStoredPassword(CSecurityManager::Encrypt("another p@ss"));
    EXPECT_TRUE(model.SaveUserSettings(options));
    accounts.SetStoredPassword(CSecurityManager::Encrypt(""));
    EXPECT_TRUE(model.SaveUserSettings(options));
    const std::string log = StopLog();
    EXPECT_NE(log.find("passPhrase could not be read"), std::string::npos) << log;
    EXPECT_NE(log.find("password could not be encrypted, so it is not saved"), std::string::npos) << log;

    // The installer runs again, which rolls its write back.
    Seed(std::string("[HKLM\\") + kProductKey + "]\n\"friendlyVersion\"=\"20\"\n");
    const std::optional<std::string> after = StoredText(HKEY_CURRENT_USER, kUserKey, "password");
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(CSecurityManager::Decrypt(*after), "user's p@ss") << *after;
    COptionsConfig reloaded;
    model.LoadUserSettings(reloaded);
    EXPECT_FALSE(model.UserSettingsUnread());
    EXPECT_EQ(CSecurityManager::Decrypt(reloaded.GetAccountsConfig().GetStoredPassword()), "user's p@ss");
}
