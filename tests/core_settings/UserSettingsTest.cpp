/*
 * Checks how the user's settings travel between the registry and a COptionsConfig through the
 * application data model. The fixture seeds an installed product and initializes the model, after
 * which a typical test seeds the user key, loads the options, changes them, saves them and reads
 * the registry back directly. Failures come from injected registry faults or a hive held by
 * another process, and the tests look at what the save leaves in the options, the registry, the
 * log and the observers. The last test loads while a forked process saves, to show that a load
 * sees one save whole.
 */
#include "SettingsFixture.h"

#include "core/AppDataModelUpdated.h"
#include "core/SecurityManager.h"
#include "core/ServiceConfig.h"
#include "platform/registry/Hives.h"
#include "platform/registry/RegistryTransaction.h"
#include "testing/support/Deadline.h"
#include "testing/support/HeldHive.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <new>

#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace settings_test;
using platform::registry::InjectRegistryFault;
using platform::registry::RegistryFault;

namespace {

// Keeps a copy of every event of the data model.
class CRecordingObserver : public IObserver {
public:
    // A fatal assertion leaves just this function, so an event of another class adds to none of
    // the three vectors and they keep the same length. One index therefore describes one event in
    // all of them.
    void Update(int subjectId, IStateChangedEvent *event) override
    {
        auto *update = dynamic_cast<CAppDataModelUpdated *>(event);
        ASSERT_NE(update, nullptr);
        subjects.push_back(subjectId);
        types.push_back(update->GetUpdateType());
        COptionsConfig options;
        update->GetOptionsConfig(options);
        snapshots.push_back(options);
    }

    std::vector<int> subjects;
    std::vector<int> types;
    std::vector<COptionsConfig> snapshots;
};

class UserSettingsTest : public SettingsTest {
protected:
    // The installed version is seeded before the model is initialized. Tests read these two values
    // back from the loaded options: version "20.0.29" and revision "3".
    void SetUp() override
    {
        SettingsTest::SetUp();
        SeedInstalled("20.0.29", 3);
        Initialize();
    }

    // Loads into a new object, so nothing an earlier load or save left in an options object can
    // pass for a stored value.
    COptionsConfig Load()
    {
        COptionsConfig options;
        m_model.LoadUserSettings(options);
        return options;
    }
    // Takes whole lines of the registry's text form, each with its line break. Seeding merges into
    // the key: values not named stay, which tests that seed twice rely on.
    static void SeedUser(const std::string &values)
    {
        Seed(std::string("[HKCU\\") + kUserKey + "]\n" + values);
    }
};

} // namespace

TEST_F(UserSettingsTest, AnEmptyUserKeyLoadsTheDefaults)
{
    const COptionsConfig options = Load();
    EXPECT_TRUE(options.GetGeneralConfig().GetUseToast());
    EXPECT_FALSE(options.GetGeneralConfig().GetAutoLoginStartup());
    EXPECT_FALSE(options.GetGeneralConfig().GetAutoReconnect());
    EXPECT_EQ(options.GetGeneralConfig().GetDirectorySearchTimeout(), 30000);
    EXPECT_EQ(options.GetGeneralConfig().GetDialVoiceMailType(), 0);
    EXPECT_EQ(options.GetConnectionConfig().GetHostPort(), "2208");
    EXPECT_EQ(options.GetConnectionConfig().GetSecureHostPort(), "2209");
    EXPECT_EQ(options.GetProxyConfig().GetProxyPort(), "80");
    EXPECT_EQ(options.GetProxyConfig().GetProxyType(), 3);
    EXPECT_EQ(options.GetOLConfig().GetOutlookOptions().GetVCardExtnLength(), 5);
    EXPECT_EQ(options.GetOLConfig().GetOutlookOptions().GetVCardDiffLength(), 8);
    EXPECT_EQ(options.GetChangePasswordConfig().GetNumberofdaystodisplaypswdchangedlgbeforeexpiry(), 1);
    EXPECT_EQ(options.GetAccountsConfig().GetUsername(), "");
    EXPECT_EQ(options.GetLDAPConfig().GetPassword(), "");
    // An opened but empty key leaves these features at 'E'. The next test expects 'H' when the key
    // cannot be opened, so the two cases stay distinguishable to the caller.
    for (char state :
         {options.GetGeneralConfig().GetFeatureState(), options.GetAccountsConfig().GetFeatureState(),
          options.GetConnectionConfig().GetFeatureState(), options.GetDialogRulesConfig().GetFeatureState(),
          options.GetWebPopConfig().GetFeatureState()})
        EXPECT_EQ(state, 'E');
    EXPECT_EQ(options.GetVersionInfo().GetVersion(), "20.0.29");
    EXPECT_EQ(options.GetVersionInfo().GetRevision(), "3");
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, kLanguageKey)) << "loading creates the Language key";
}

TEST_F(UserSettingsTest, AUserKeyThatCannotBeOpenedLeavesTheDefaultsWithFeaturesHidden)
{
    InjectRegistryFault(HKEY_CURRENT_USER, kUserKey, RegistryFault::Open);
    COptionsConfig options;
    // A value from before the load, to show that a failed open resets the object instead of
    // leaving it as it was handed in.
    options.GetConnectionConfig().SetHostAddress("stale");
    m_model.LoadUserSettings(options);
    EXPECT_EQ(options.GetConnectionConfig().GetHostAddress(), "");
    EXPECT_EQ(options.GetConnectionConfig().GetHostPort(), "2208");
    EXPECT_EQ(options.GetGeneralConfig().GetFeatureState(), 'H');
}

TEST_F(UserSettingsTest, StoredValuesLoadIntoTheirFields)
{
    SeedUser(
        "\"username\"=\"alice\"\n\"hostAddress\"=\"pbx.example\"\n\"hostPort\"=\"3000\"\n"
        "\"useToast\"=dword:0\n\"useSecureConn\"=dword:1\n\"vCardExtnLength\"=dword:4\n"
        "\"LDAPAttributes\"=\"cn|name\"\n\"proxyPassword\"=\"ABCD\"\n\"customVoiceMailNumber\"=\"555\"\n");
    Seed(std::string("[HKCU\\") + kLanguageKey + "]\n\"langExt\"=\"fr_FR\"\n\"langSync\"=dword:1\n");
    // A dword in the registry's text form is hexadecimal: 64 is 100, the first revision above the
    // limit of 99 that is checked below.
    Seed(std::string("[HKLM\\") + kProductKey + "]\n\"buildName\"=\"nightly\"\n\"revision\"=dword:64\n");
    const COptionsConfig options = Load();
    EXPECT_EQ(options.GetAccountsConfig().GetUsername(), "alice");
    EXPECT_EQ(options.GetConnectionConfig().GetHostAddress(), "pbx.example");
    EXPECT_EQ(options.GetConnectionConfig().GetHostPort(), "3000");
    EXPECT_FALSE(options.GetGeneralConfig().GetUseToast());
    EXPECT_TRUE(options.GetConnectionConfig().GetUseSecureConn());
    EXPECT_EQ(options.GetOLConfig().GetOutlookOptions().GetVCardExtnLength(), 4);
    EXPECT_EQ(options.GetLDAPConfig().GetAttributes(), "cn|name");
    // The proxy password comes back in its stored form, character for character; loading does not
    // decrypt it.
    EXPECT_EQ(options.GetProxyConfig().GetStoredProxyPassword(), "ABCD");
    EXPECT_EQ(options.GetGeneralConfig().GetCustomVoiceMailNumber(), "555");
    EXPECT_EQ(options.GetGeneralConfig().GetLangExt(), "fr_FR");
    EXPECT_TRUE(options.GetGeneralConfig().GetLangSync());
    EXPECT_EQ(options.GetVersionInfo().GetBuildName(), "nightly");
    EXPECT_EQ(options.GetVersionInfo().GetRevision(), "0") << "a revision above 99 counts as 0";
}

// A value stored in another type than its own loads as what it holds where that is plain (a
// number stored where text is expected, a decimal text where a number is, the first string of a
// multi-string, binary data that is a text and its zero), and as its default otherwise, named in a
// warning. A save that changed nothing keeps every value as it is stored, type and bytes: none is
// converted, cut to its first string or lost to a default. A value the user changes is written in
// its own type.
TEST_F(UserSettingsTest, AValueOfAnotherTypeLoadsAsWhatItHoldsAndASaveKeepsItAsStored)
{
    struct Case {
        const char *name;
        // Used twice: as the text that is seeded and as the text expected back after the save. It
        // must therefore be spelled as StoredForm prints it, with eight digits for a dword and
        // lower-case hex bytes, not in a short form such as dword:1.
        const char *stored; // in the registry's text form
        // Also picks the reader whose name the warning must carry: ReadString for text, ReadInt
        // for a number.
        bool text;          // read as text (else as a number)
        bool named;         // in a warning
    };
    // Some forms decoded: dword 8a1 is 2209 and bb8 is 3000; the bytes 38,30,38,30,00 are "8080"
    // with its zero; hex(7) is a multi-string, here "pbx" and "backup". hex(4) with two bytes is
    // too short for a dword and is warned about, while four plain binary bytes, as for
    // olIntegration, are not.
    const Case cases[] = {
        // text expected
        {"secureHostPort", "dword:000008a1", true, true},
        {"hostPort", "dword:00000bb8", true, true},
        {"proxyPort", "hex:38,30,38,30,00", true, true},
        {"hostAddress", "hex(7):70,62,78,00,62,61,63,6b,75,70,00,00", true, true},
        {"LDAPLogin", "hex(7):63,6e,3d,61,00,00", true, true},
        {"username", "qword:0000000000000005", true, true},
        {"password", "hex:de,ad,00,be,ef", true, true},
        {"dialOutPrefix", "hex(4):09,00", true, true},
        {"LDAPSearchBase", "hex:6f,3d,78", true, true},
        {"proxyServer", "expand:\"proxy.example\"", true, false},
        {"proxyUsername", "\"carol\"", true, false},
        // number expected
        {"useSecureConn", "\"1\"", false, true},
        {"vCardDiffLength", "\" 9 \"", false, true},
        {"LDAPDirectoryPort", "\"abc\"", false, true},
        {"useProxy", "qword:0000000000000001", false, true},
        {"vCardExtnLength", "hex(4):07,00", false, true},
        {"olIntegration", "hex:01,00,00,00", false, false},
        {"savePassword", "dword:00000001", false, false},
    };
    std::string seeded;
    for (const Case &c : cases)
        seeded += std::string("\"") + c.name + "\"=" + c.stored + "\n";
    SeedUser(seeded);
    // The log is opened before the load and closed after the save, so it holds the warnings of the
    // reads that the loop below looks for.
    StartLog();
    COptionsConfig options = Load();
    EXPECT_EQ(options.GetConnectionConfig().GetHostAddress(), "pbx") << "the first string";
    EXPECT_TRUE(options.GetConnectionConfig().GetUseSecureConn());
    m_model.SaveUserSettings(options);
    const std::string log = StopLog();
    for (const Case &c : cases) {
        // Compares type and bytes together. Reading the value as text or number would hide a
        // conversion, since "1" and dword 1 can load as the same setting.
        EXPECT_EQ(StoredForm(kUserKey, c.name), c.stored) << c.name;
        const std::string named = std::string("| WARNING | CRegistryUtils.") +
                                  (c.text ? "ReadString" : "ReadInt") + "\nThe value \"" + c.name + "\"";
        // Compared in both directions: a missing warning fails, and so does a warning about a
        // value that is stored in an accepted type.
        EXPECT_EQ(log.find(named) != std::string::npos, c.named) << c.name << "\n" << log;
    }
    // The 12 bytes are "pbx" and its zero (4), "backup" and its zero (7), and the zero that ends
    // the list (1).
    EXPECT_NE(
        log.find("The value \"hostAddress\" is stored as REG_MULTI_SZ (12 bytes) where text is expected: "
                 "its first string is used."),
        std::string::npos)
        << log;

    // The user changes settings that could not be read, and one that was: they are written in their
    // own types.
    options.GetAccountsConfig().SetUsername("bob");
    // The number stays 1, but the stored qword must become a dword, as this setting now counts as
    // changed by the user.
    options.GetProxyConfig().SetUseProxy(true);
    options.GetConnectionConfig().SetHostAddress("pbx.example");
    m_model.SaveUserSettings(options);
    EXPECT_EQ(StoredForm(kUserKey, "hostAddress"), "\"pbx.example\"");
    EXPECT_EQ(StoredForm(kUserKey, "username"), "\"bob\"");
    EXPECT_EQ(StoredForm(kUserKey, "useProxy"), "dword:00000001");
    // The password was not touched, so a save that rewrites its neighbours still has to leave its
    // binary bytes alone.
    EXPECT_EQ(StoredForm(kUserKey, "password"), "hex:de,ad,00,be,ef");
}

// The Language key's values follow the same rule as the user key's.
TEST_F(UserSettingsTest, ALanguageValueThatCannotBeReadIsKeptUntilTheUserChangesIt)
{
    Seed(std::string("[HKCU\\") + kLanguageKey +
         "]\n\"langExt\"=qword:0000000000000007\n\"langSync\"=\"on\"\n");
    // Neither value can be used: a qword is no text and "on" is no decimal number. Both fields
    // take their defaults, yet the save below must not write those defaults back.
    COptionsConfig options = Load();
    EXPECT_EQ(options.GetGeneralConfig().GetLangExt(), "");
    EXPECT_FALSE(options.GetGeneralConfig().GetLangSync());
    m_model.SaveUserSettings(options);
    EXPECT_EQ(StoredForm(kLanguageKey, "langExt"), "qword:0000000000000007");
    EXPECT_EQ(StoredForm(kLanguageKey, "langSync"), "\"on\"");

    // Changing one of the two values must not drag the other along: langExt becomes text while
    // langSync keeps its unreadable "on".
    options.GetGeneralConfig().SetLangExt("de_DE");
    m_model.SaveUserSettings(options);
    EXPECT_EQ(StoredForm(kLanguageKey, "langExt"), "\"de_DE\"");
    EXPECT_EQ(StoredForm(kLanguageKey, "langSync"), "\"on\"");
}

TEST_F(UserSettingsTest, AutoReconnectForcesAutoLoginStartupAndStoresIt)
{
    // A contradictory pair: reconnecting is on while logging in at startup is off. The load
    // settles it in favour of autoReconnect.
    SeedUser("\"autoReconnect\"=dword:1\n\"autoLoginStartup\"=dword:0\n");
    const COptionsConfig options = Load();
    EXPECT_TRUE(options.GetGeneralConfig().GetAutoReconnect());
    EXPECT_TRUE(options.GetGeneralConfig().GetAutoLoginStartup());
    // No save has run yet, so this 1 was written by the load itself.
    EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kUserKey, "autoLoginStartup"), 1);

    // When the value cannot be written, the flag follows what the registry keeps.
    SeedUser("\"autoLoginStartup\"=dword:0\n");
    // autoReconnect is still 1 from the first seed, so the load tries to force the flag again.
    // This time the write is refused and the flag stays at the stored 0.
    InjectRegistryFault(HKEY_CURRENT_USER, kUserKey, RegistryFault::Write, "autoLoginStartup");
    EXPECT_FALSE(Load().GetGeneralConfig().GetAutoLoginStartup());
}

TEST_F(UserSettingsTest, ProxyTypeAlwaysLoadsAndSavesAsHttp)
{
    SeedUser("\"proxyType\"=dword:1\n");
    COptionsConfig options = Load();
    EXPECT_EQ(options.GetProxyConfig().GetProxyType(), 3);
    m_model.SaveUserSettings(options);
    // The stored 1 is replaced although the options were not changed after the load, so this value
    // is not kept as stored the way an unchanged one of another type is.
    EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kUserKey, "proxyType"), 3);
}

TEST_F(UserSettingsTest, AFailedWriteSetsTheFieldToItsFallbackAndTheRestIsStillWritten)
{
    struct Case {
        const char *value;
        void (*change)(COptionsConfig &);
        bool (*isFallback)(const COptionsConfig &);
    };
    // Each change sets something other than the fallback, for instance port 4000 against "2208",
    // so finding the fallback afterwards can come from the failed save alone.
    const Case cases[] = {
        {"hostPort", [](COptionsConfig &o) { o.GetConnectionConfig().SetHostPort("4000"); },
         [](const COptionsConfig &o) { return o.GetConnectionConfig().GetHostPort() == "2208"; }},
        {"secureHostPort", [](COptionsConfig &o) { o.GetConnectionConfig().SetSecureHostPort("4001"); },
         [](const COptionsConfig &o) { return o.GetConnectionConfig().GetSecureHostPort() == "2209"; }},
        {"useToast", [](COptionsConfig &o) { o.GetGeneralConfig().SetUseToast(false); },
         [](const COptionsConfig &o) { return o.GetGeneralConfig().GetUseToast(); }},
        {"username", [](COptionsConfig &o) { o.GetAccountsConfig().SetUsername("bob"); },
         [](const COptionsConfig &o) { return o.GetAccountsConfig().GetUsername().empty(); }},
        {"proxyPort", [](COptionsConfig &o) { o.GetProxyConfig().SetProxyPort("8080"); },
         [](const COptionsConfig &o) { return o.GetProxyConfig().GetProxyPort() == "80"; }},
        {"useProxy", [](COptionsConfig &o) { o.GetProxyConfig().SetUseProxy(true); },
         [](const COptionsConfig &o) { return !o.GetProxyConfig().GetUseProxy(); }},
    };
    for (const Case &c : cases) {
        // Drops the fault of the previous pass; otherwise its value would go on failing next to
        // the one under test.
        platform::registry::ClearRegistryFaults();
        InjectRegistryFault(HKEY_CURRENT_USER, kUserKey, RegistryFault::Write, c.value);
        COptionsConfig options = Load();
        c.change(options);
        // The text differs in each pass ("9-hostPort", then "9-secureHostPort"), so a prefix left
        // by an earlier pass cannot satisfy the check that the other values were still written.
        options.GetDialogRulesConfig().SetDialOutPrefix(std::string("9-") + c.value);
        m_model.SaveUserSettings(options);
        // The save changes the caller's object: after a refused write it holds the fallback, not
        // what the user entered.
        EXPECT_TRUE(c.isFallback(options)) << c.value;
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kUserKey, "dialOutPrefix"), std::string("9-") + c.value)
            << c.value;
    }
}

TEST_F(UserSettingsTest, SavingNotifiesTypeElevenWithASnapshotOfTheOptions)
{
    CRecordingObserver observer;
    // The model keeps the observer until Detach, and the observer lives on this test's stack, so
    // it has to be detached before the test ends.
    m_model.Attach(&observer);
    COptionsConfig options = Load();
    options.GetConnectionConfig().SetHostAddress("pbx.example");
    m_model.SaveUserSettings(options);
    // A change made after the save must show neither in the recorded event nor in the registry.
    options.GetConnectionConfig().SetHostAddress("changed afterwards");

    // Fatal on purpose: without exactly one event, the access to snapshots[0] below could run past
    // the end of the vector.
    ASSERT_EQ(observer.types, std::vector<int>{CApplicationDataModel::kOptionsSaved});
    EXPECT_EQ(observer.subjects, std::vector<int>{3});
    EXPECT_EQ(observer.snapshots[0].GetConnectionConfig().GetHostAddress(), "pbx.example");
    EXPECT_EQ(Load().GetConnectionConfig().GetHostAddress(), "pbx.example");

    // A user key that cannot be opened: nothing written, nobody told.
    InjectRegistryFault(HKEY_CURRENT_USER, kUserKey, RegistryFault::Open);
    m_model.SaveUserSettings(options);
    EXPECT_EQ(observer.types.size(), 1u);
    m_model.Detach(&observer);
}

// A save that does not land says so to its caller and in the log, and tells no observer: the
// stored settings stay as they were.
TEST_F(UserSettingsTest, ASaveThatDoesNotLandSaysSoIsLoggedAndTellsNobody)
{
    const struct {
        const char *name;
        // A shared_ptr<void> can hold either kind of failure, because it remembers how to destroy
        // what it was made from. Releasing it ends the failure.
        std::function<std::shared_ptr<void>()> fail; // the failure, while its result lives
    } cases[] = {
        {"the user key refused",
         [] {
             InjectRegistryFault(HKEY_CURRENT_USER, kUserKey, RegistryFault::Open);
             // The pointer is null, but a shared_ptr built with a deleter still calls it when the
             // last owner goes, and that call clears the fault.
             return std::shared_ptr<void>(nullptr, [](void *) { platform::registry::ClearRegistryFaults(); });
         }},
        {"the hive held by another process past its wait",
         [] { return std::make_shared<testing_support::CHeldHive>(platform::registry::UserHiveFile()); }},
    };
    SeedUser("\"hostAddress\"=\"old.example\"\n");
    CRecordingObserver observer;
    m_model.Attach(&observer);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        COptionsConfig options = Load();
        options.GetConnectionConfig().SetHostAddress("new.example");
        StartLog();
        bool saved = true;
        {
            // Lives just for this block. The failure must be over before the stored address is
            // read back below and before the next pass loads.
            const std::shared_ptr<void> failure = c.fail();
            saved = m_model.SaveUserSettings(options);
        }
        const std::string log = StopLog();
        EXPECT_FALSE(saved);
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kUserKey, "hostAddress"), "old.example");
        EXPECT_TRUE(observer.types.empty());
        EXPECT_NE(log.find("| ERROR   | CApplicationDataModel.SaveUserSettings\n"
                           "The user settings could not be saved"),
                  std::string::npos)
            << log;
    }
    m_model.Detach(&observer);
}

TEST_F(UserSettingsTest, UnlessDefaultValuesAreNotCreatedButAreOverwritten)
{
    COptionsConfig options = Load();
    m_model.SaveUserSettings(options);
    // These settings still have their defaults and were not stored before, so the save leaves them
    // out. hostPort below belongs to the other kind, written even at its default.
    for (const char *value :
         {"webPopURL", "LDAPDirectoryName", "LDAPPassword", "vCardExtnLength", "olIntegration"})
        EXPECT_FALSE(StoredText(HKEY_CURRENT_USER, kUserKey, value)) << value;
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kUserKey, "hostPort"), "2208")
        << "written values are always written";

    SeedUser("\"webPopURL\"=\"http://pop.example/\"\n\"vCardExtnLength\"=dword:3\n");
    options = Load();
    // An empty URL and a length of 5 are the defaults again. Skipping them now would leave the old
    // values in the key, and the next load would bring those back.
    options.GetWebPopConfig().SetWebPopURL("");
    options.GetOLConfig().GetOutlookOptions().SetVCardExtnLength(5);
    m_model.SaveUserSettings(options);
    // An optional holding an empty text differs from an empty optional, so this also proves that
    // the value is still there.
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kUserKey, "webPopURL"), "");
    EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kUserKey, "vCardExtnLength"), 5);
}

TEST_F(UserSettingsTest, TheLdapPasswordIsStoredEncryptedAndRoundTrips)
{
    COptionsConfig options = Load();
    options.GetLDAPConfig().SetPassword("directory secret");
    m_model.SaveUserSettings(options);
    const std::optional<std::string> stored = StoredText(HKEY_CURRENT_USER, kUserKey, "LDAPPassword");
    ASSERT_TRUE(stored);
    EXPECT_NE(*stored, "directory secret");
    EXPECT_EQ(CSecurityManager::Decrypt(*stored), "directory secret");
    // The flag tells a later load how to take the text beside it: with 1 it is decrypted, with 0
    // it is taken literally, as the end of this test shows.
    EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kUserKey, "LDAPPasswordNew"), 1);
    EXPECT_EQ(Load().GetLDAPConfig().GetPassword(), "directory secret");

    // Written in plain text by an older release: taken as it is.
    SeedUser("\"LDAPPassword\"=\"plain old\"\n\"LDAPPasswordNew\"=dword:0\n");
    EXPECT_EQ(Load().GetLDAPConfig().GetPassword(), "plain old");
}

// The proxy password is stored in its own cipher's form, the same for the same password: a
// changed one, or one the user cleared, is saved as any changed text is.
TEST_F(UserSettingsTest, AChangedProxyPasswordIsSaved)
{
    for (const std::string changed : {"FEDCBA9876543210", ""}) {
        // Seeded again in each pass, so clearing the password also starts from a stored one and
        // not from the result of the pass before.
        SeedUser("\"proxyPassword\"=\"0123456789ABCDEF\"\n");
        COptionsConfig options = Load();
        options.GetProxyConfig().SetStoredProxyPassword(changed);
        m_model.SaveUserSettings(options);
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kUserKey, "proxyPassword"), changed);
    }
}

TEST_F(UserSettingsTest, TheLanguageKeyIsWrittenOnlyWhenItExists)
{
    // Loading creates the Language key, which is why the first save finds a place to write these
    // values.
    COptionsConfig options = Load();
    options.GetGeneralConfig().SetLangExt("de_DE");
    options.GetGeneralConfig().SetLangSync(true);
    options.GetGeneralConfig().SetLangCustomExt("xx");
    m_model.SaveUserSettings(options);
    EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kLanguageKey, "langExt"), "de_DE");
    EXPECT_EQ(StoredNumber(HKEY_CURRENT_USER, kLanguageKey, "langSync"), 1);
    EXPECT_FALSE(StoredText(HKEY_CURRENT_USER, kLanguageKey, "langCustomExt")) << "not saved here";

    // No load may stand between this deletion and the save, as it would create the key again.
    ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, kLanguageKey), ERROR_SUCCESS);
    m_model.SaveUserSettings(options);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, kLanguageKey)) << "saving never creates it";
}

TEST_F(UserSettingsTest, ServiceAvailabilityChangesOnlyTheFlaggedServices)
{
    CServiceConfig *config = CServiceConfig::GetInstance();
    {
        CSingleLock lock(&config->GetLock());
        // Two services start at 'H' and one at 'D'. Just the flagged one may turn to 'E'; the
        // differing values of the others show that each keeps its own state and is not reset to a
        // common one.
        config->GetSRConfig().SetAvailability('H');
        config->GetCFAConfig().SetAvailability('H');
        config->GetVMGreetingOnlyConfig().SetAvailability('D');
    }
    SServiceFlags flags;
    flags[SERVICE_INDEX_SR] = true;
    m_model.UpdateServiceAvailability(flags);
    CSingleLock lock(&config->GetLock());
    EXPECT_EQ(config->GetSRConfig().GetAvailability(), 'E');
    EXPECT_EQ(config->GetCFAConfig().GetAvailability(), 'H');
    EXPECT_EQ(config->GetVMGreetingOnlyConfig().GetAvailability(), 'D');
}

// Another program of the user saves its user name and password together, again and again, while
// this one loads: each load reads one save whole, never the user name of one save beside the
// password of another.
TEST_F(UserSettingsTest, ALoadReadsTheUserNameAndPasswordOfOneSaveWhileAnotherProgramSaves)
{
    constexpr int kLoads = 400;
    // Replaces the version seeded in SetUp and gives the user the same version and revision, so
    // that no upgrade is due when the model is initialized again.
    SeedInstalled("20.0", 6);
    SeedUserVersion("20.0", 6);
    // Pair 0 already matches, so a load that runs before the other program's next save is also
    // judged by the same rule.
    Seed(std::string("[HKCU\\") + kUserKey + "]\n\"username\"=\"user 0\"\n\"password\"=\"" +
         CSecurityManager::Encrypt("pw 0") + "\"\n");
    Initialize();
    // Shared with the other program: how many pairs it saved, and whether to stop.
    auto *shared = static_cast<std::atomic<int> *>(
        ::mmap(nullptr, 2 * sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(shared, MAP_FAILED);
    // Both counters are built before the fork. The mapping is shared, so parent and child then
    // work on the same atomics, where ordinary variables would be copied for the child.
    std::atomic<int> &saved = *new (shared) std::atomic<int>(0);
    std::atomic<int> &stop = *new (shared + 1) std::atomic<int>(0);
    const pid_t other = ::fork();
    if (other == 0) {
        // Bounded only in case this test has gone: the loads below end at their own deadline.
        const auto deadline = std::chrono::steady_clock::now() + 4 * testing_support::Prompt();
        for (int n = 1; stop.load() == 0 && std::chrono::steady_clock::now() < deadline; ++n) {
            // Spans both writes, so that they land together at Commit. This is the unit that a
            // load must see whole.
            platform::registry::CRegistryTransaction save(platform::registry::UserHive());
            HKEY key = nullptr;
            // The child reports through its exit code: 1 for a key that did not open, 2 for a
            // failed write or commit, 3 for reaching its own deadline, 0 when told to stop. _exit
            // ends it without running the exit handlers inherited from the test program.
            if (!CRegistryUtils::OpenHKCUKey(key, kUserKey))
                ::_exit(1);
            const bool written = CRegistryUtils::WriteString(key, "username", "user " + std::to_string(n)) &&
                                 CRegistryUtils::WriteString(key, "password",
                                                             CSecurityManager::Encrypt("pw " + std::to_string(n)));
            CRegistryUtils::CloseKey(key);
            if (!written || !save.Commit())
                ::_exit(2);
            // Counted after the commit, so the parent sees completed saves.
            saved = n;
        }
        ::_exit(stop.load() != 0 ? 0 : 3);
    }
    // Waits for the first save, so that the loads run beside a program that is already writing. If
    // none comes, the test ends here and the child leaves by its own deadline.
    ASSERT_TRUE(testing_support::Eventually([&] { return saved.load() > 0; }));
    int torn = 0, loads = 0;
    std::string example;
    const auto deadline = std::chrono::steady_clock::now() + testing_support::Prompt();
    // Ends after 400 loads or at the deadline, whichever comes first; the checks below therefore
    // use the loads really made.
    for (; loads < kLoads && std::chrono::steady_clock::now() < deadline; ++loads) {
        COptionsConfig options;
        m_model.LoadUserSettings(options);
        const std::string user = options.GetAccountsConfig().GetUsername();
        const std::string password = CSecurityManager::Decrypt(options.GetAccountsConfig().GetStoredPassword());
        // "user 17" gives "17". Any other text, such as an empty name, gives "?", which matches no
        // saved password, so a load that lost the name is counted as torn too.
        const std::string number = user.rfind("user ", 0) == 0 ? user.substr(5) : "?";
        // The increment is reached just for a mismatch: it counts them all, while the example
        // keeps the first.
        if (password != "pw " + number && torn++ == 0)
            example = "\"" + user + "\" beside \"" + password + "\"";
    }
    // Taken before the stop is given, so saves made after the last load do not add to the count.
    const int savedWhileLoading = saved.load();
    stop = 1;
    int status = 0;
    // The child ends after seeing the stop flag, so this wait is short. It must be over before the
    // exit status is judged.
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ::munmap(shared, 2 * sizeof(std::atomic<int>));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program's saves failed: " << status;
    EXPECT_EQ(torn, 0) << "of " << loads << " loads, for instance " << example;
    // With 400 loads, more than 100 saves are needed. Without such a minimum, the test could pass
    // because hardly anything was written while it loaded.
    EXPECT_GT(savedWhileLoading, loads / 4) << "the other program saved meanwhile";
}
