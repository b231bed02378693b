// The machine hive as an installer step killed in the middle of its write leaves it: a hot journal
// beside the file, which product code (a read-only reader) cannot roll back, so that every read of
// the hive fails. An upgrade is due. A read that failed is no value: nothing of the user's is
// deleted for it, the check is left for the next start, and the hive is named in the log.

#include "SettingsFixture.h"

#include "platform/registry/Hives.h"
#include "platform/registry/RegistryTransaction.h"

#include <csignal>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

using namespace settings_test;

namespace {

constexpr const char *kApplicationKey = "SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings";

// An installer step killed in the middle of its write to the machine hive. The write is larger
// than SQLite's page cache, so the cache spills: the journal is synced (made hot) and the file
// itself partly overwritten before the kill.
void KillAWriterOfTheMachineHive()
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        namespace reg = platform::registry;
        reg::CRegistryTransaction install(reg::InstallerMachineHive());
        bool created = false;
        bool written = reg::InstallerMachineHive().CreateKey({"SOFTWARE", "Installer Scratch"}, created) ==
                       ERROR_SUCCESS;
        for (int index = 0; index < 4000 && written; ++index) {
            const reg::RegistryValueData value{"value" + std::to_string(index), REG_BINARY,
                                               std::vector<BYTE>(1000, BYTE(index))};
            written = reg::InstallerMachineHive().SetValue({"SOFTWARE", "Installer Scratch"}, value) == ERROR_SUCCESS;
        }
    (void)!::write(ready[1], written ? "w" : "f", 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char written = 0;
    EXPECT_EQ(::read(ready[0], &written, 1), 1);
    ::close(ready[0]);
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    ASSERT_EQ(written, 'w');
    ASSERT_TRUE(std::filesystem::exists(platform::registry::MachineHiveFile() + "-journal"));
}

class UnreadableMachineHiveTest : public SettingsTest {
protected:
    // A user of an older revision, with settings, a language and a history.
    static void SeedUpgradingUser(const std::string &retainForm)
    {
        SeedInstalled("20.0", 6);
        Seed(std::string("[HKLM\\") + kUserKey + "]\n\"hostPort\"=\"2300\"\n");
        Seed(std::string("[HKLM\\") + kApplicationKey + "]\n\"retainUserSettings\"=" + retainForm + "\n");
        SeedUserVersion("20.0", 5);
        Seed(std::string("[HKCU\\") + kUserKey + "]\n\"hostAddress\"=\"mine.example\"\n\"hostPort\"=\"1111\"\n");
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
            KillAWriterOfTheMachineHive();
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
            EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kProductKey, "revision"), 5) << "checked again next start";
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
