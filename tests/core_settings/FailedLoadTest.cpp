// A load of the user's settings that could not read them (the disk gave read errors) is
// remembered: the defaults that stand in for them are never saved over what is stored, while
// what the user then changes is saved; the failure is logged for the user to be told.

#include "SettingsFixture.h"

#include "platform/registry/HiveStorageFaults.h"
#include "platform/registry/Hives.h"

using namespace settings_test;
using platform::registry::EStorageFault;

namespace {

// A user with every value that a save writes when it holds other than its default.
constexpr const char *kStoredUser =
    "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"20.0.29\"\n\"revision\"=dword:00000003\n"
    "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n"
    "\"autoReconnect\"=dword:00000001\n\"autoLoginStartup\"=dword:00000001\n\"useToast\"=dword:00000000\n"
    "\"saveUsername\"=dword:00000001\n\"username\"=\"alice@example.com\"\n\"savePassword\"=dword:00000001\n"
    "\"password\"=\"0123ABCD\"\n\"hostAddress\"=\"pbx.example.com\"\n\"hostPort\"=\"2300\"\n"
    "\"secureHostPort\"=\"7001\"\n\"useSecureConn\"=dword:00000001\n\"dialOutPrefix\"=\"9\"\n"
    "\"LDAPDirectoryName\"=\"corp\"\n\"useProxy\"=dword:00000001\n\"proxyType\"=dword:00000001\n"
    "\"proxyServer\"=\"proxy.example.com\"\n\"proxyPort\"=\"8080\"\n"
    "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n"
    "\"langExt\"=\"fr\"\n\"langSync\"=dword:00000001\n";

class FailedLoadTest : public SettingsTest {
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        SeedInstalled("20.0.29", 3);
        Seed(kStoredUser);
    }
    void TearDown() override
    {
        platform::registry::ClearHiveStorageFault();
        SettingsTest::TearDown();
    }

    // Starts as the program does while every read of the user's hive fails; the disk then
    // reads again. Gives the options as loaded.
    COptionsConfig StartWithAnUnreadableHive()
    {
        platform::registry::SetHiveStorageFault(platform::registry::UserHiveFile(),
                                                {1, EStorageFault::IoError, true});
        Initialize();
        COptionsConfig options;
        m_model.LoadUserSettings(options);
        platform::registry::ClearHiveStorageFault();
        return options;
    }
};

} // namespace

TEST_F(FailedLoadTest, SettingsThatCouldNotBeReadAreKeptThroughTheSaveAtTheEnd)
{
    const std::string before = UserState();
    StartLog();
    COptionsConfig options = StartWithAnUnreadableHive();
    EXPECT_TRUE(m_model.UserSettingsUnread());
    EXPECT_EQ(options.GetConnectionConfig().GetHostAddress(), "");
    // The end of the program, as the controller does it: unsaved credentials are cleared first.
    options.GetAccountsConfig().SetUsername("");
    options.GetAccountsConfig().SetStoredPassword("");
    m_model.SaveUserSettings(options);
    EXPECT_EQ(UserState(), before);
    EXPECT_NE(StopLog().find("The user's settings could not be read"), std::string::npos);
}

TEST_F(FailedLoadTest, WhatTheUserChangesAfterAFailedLoadIsSavedAndNothingElse)
{
    Seed("[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings]\n\"hostAddress\"=\"new.example.com\"\n"
         "[HKCU\\SOFTWARE\\QuorVel\\QX Vistrel\\User Settings\\Language]\n\"langExt\"=\"de\"\n");
    const std::string expected = UserState();
    Seed(kStoredUser);
    COptionsConfig options = StartWithAnUnreadableHive();
    options.GetConnectionConfig().SetHostAddress("new.example.com");
    options.GetGeneralConfig().SetLangExt("de");
    EXPECT_TRUE(m_model.SaveUserSettings(options));
    EXPECT_EQ(UserState(), expected);
}

TEST_F(FailedLoadTest, ALoadThatReadEverythingLeavesNothingUnread)
{
    Initialize();
    COptionsConfig options;
    m_model.LoadUserSettings(options);
    EXPECT_FALSE(m_model.UserSettingsUnread());
    EXPECT_EQ(options.GetConnectionConfig().GetHostAddress(), "pbx.example.com");
}
