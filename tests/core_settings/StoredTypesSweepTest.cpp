// Every stored setting of the user's keys and of the machine's, crossed with every type a
// hand-written registry file or an older release may have stored it in. Each value goes through a
// start (with its version check), the options' OK with nothing changed (a save of the options as
// loaded) and a save in which another setting changed. Afterwards it is either read as what it
// says and kept, or, when it cannot be read as its setting, kept byte for byte and named once in
// the log; it is never cut, converted or lost.
//
// "Read as" is seen from outside: the value is taken away after the load and the unchanged
// options saved once more, which writes what was loaded in the setting's own type; a value that
// could not be read writes what a missing one does.

#include "SettingsFixture.h"

#include <functional>
#include <map>
#include <set>
#include <vector>

using namespace settings_test;

namespace {

constexpr const char *kMachineSettingsKey = "SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings";
constexpr const char *kCustomKey = "SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings\\Custom";
constexpr const char *kLinksKey = "SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings\\Custom\\Links";

// What a setting holds.
enum class EKind { Text, Number };

// How a stored form is read for a setting of each kind.
enum class ERead {
    Payload,    // as what it says: the payload (a number's decimal text for a text setting)
    Empty,      // as an empty text
    Unreadable, // as its default, named once, and kept byte for byte
};

// A stored form: how it is written for a payload, and how each kind of setting reads it. A form
// that holds a number carries the setting's number, or kTextNumber for a text setting; the others
// carry the setting's text, or its number's decimal text.
struct SForm {
    const char *name;
    std::string (*form)(const std::string &text, unsigned number);
    ERead asText;
    ERead asNumber;
    bool holdsNumber = false;
};

std::string Bytes(const std::string &text)
{
    std::string bytes;
    for (const unsigned char c : text) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x,", c);
        bytes += hex;
    }
    return bytes;
}

std::string Hex8(unsigned number)
{
    char text[12];
    std::snprintf(text, sizeof text, "%08x", number);
    return text;
}

// A number's four bytes, lowest first, as binary data is written.
std::string FourBytes(unsigned number)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02x,%02x,%02x,%02x", number & 0xff, (number >> 8) & 0xff,
                  (number >> 16) & 0xff, number >> 24);
    return text;
}

const SForm kForms[] = {
    {"text", [](const std::string &t, unsigned) { return "\"" + t + "\""; }, ERead::Payload, ERead::Payload},
    {"expandable text", [](const std::string &t, unsigned) { return "expand:\"" + t + "\""; }, ERead::Payload,
     ERead::Payload},
    {"multi-string of one", [](const std::string &t, unsigned) { return "hex(7):" + Bytes(t) + "00,00"; },
     ERead::Payload, ERead::Unreadable},
    {"multi-string of two",
     [](const std::string &t, unsigned) { return "hex(7):" + Bytes(t) + "00," + Bytes("second") + "00,00"; },
     ERead::Payload, ERead::Unreadable},
    {"dword", [](const std::string &, unsigned n) { return "dword:" + Hex8(n); }, ERead::Payload,
     ERead::Payload, true},
    {"qword", [](const std::string &, unsigned n) { return "qword:00000000" + Hex8(n); }, ERead::Unreadable,
     ERead::Unreadable, true},
    {"binary number", [](const std::string &, unsigned n) { return "hex:" + FourBytes(n); },
     ERead::Unreadable, ERead::Payload, true},
    {"binary text", [](const std::string &t, unsigned) { return "hex:" + Bytes(t) + "00"; }, ERead::Payload,
     ERead::Unreadable},
    {"other binary", [](const std::string &, unsigned) { return std::string("hex:c3,28,00,ff,01"); },
     ERead::Unreadable, ERead::Unreadable},
    {"none", [](const std::string &, unsigned) { return std::string("hex(0):01,02"); }, ERead::Unreadable,
     ERead::Unreadable},
    {"empty data", [](const std::string &, unsigned) { return std::string("hex(1):"); }, ERead::Empty,
     ERead::Unreadable},
};

// A setting, the key that stores it, and a value unlike its default. A text setting's payload in
// a number's forms is kTextNumber.
struct SSetting {
    const char *key;
    const char *name;
    EKind kind;
    std::string text; // for a text setting
    unsigned number;  // for a number setting
    bool saved;       // a save writes it (else only loaded, and "read as" is not seen from outside)
};

constexpr unsigned kTextNumber = 4321;

SSetting Text(const char *key, const char *name, std::string text, bool saved = true)
{
    return {key, name, EKind::Text, std::move(text), 0, saved};
}
SSetting Number(const char *key, const char *name, unsigned number, bool saved = true)
{
    return {key, name, EKind::Number, "", number, saved};
}

// The user's settings. Left out: proxyType (never read, always saved as HTTP/1.1), LDAPPassword
// and its marker LDAPPasswordNew (a password stored in plain text is encrypted by the next save),
// and the version and revision of the product key (the version check's own, written again in their
// types when they cannot be read: VersionCheckTest).
const SSetting kUserSettings[] = {
    Number(kUserKey, "autoReconnect", 1),
    Number(kUserKey, "autoLoginStartup", 1),
    Number(kUserKey, "useToast", 0),
    Number(kUserKey, "DirectorySearchTimeout", 12000, false),
    Number(kUserKey, "dialVoiceMailType", 2, false),
    Text(kUserKey, "customVoiceMailNumber", "5550100", false),
    Number(kUserKey, "saveUsername", 1),
    Text(kUserKey, "username", "carol@example.com"),
    Number(kUserKey, "savePassword", 1),
    Number(kUserKey, "numberofdaystodisplaypswdchangedlgbeforeexpiry", 5, false),
    Text(kUserKey, "password", "0A1B2C3D"),
    Text(kUserKey, "hostAddress", "pbx.example"),
    Text(kUserKey, "hostPort", "3000"),
    Text(kUserKey, "secureHostPort", "3001"),
    Number(kUserKey, "useSecureConn", 1),
    Text(kUserKey, "dialOutPrefix", "9"),
    Text(kUserKey, "webPopURL", "http://crm.example/pop"),
    Number(kUserKey, "LDAPConnectionType", 2),
    Text(kUserKey, "LDAPDirectoryName", "ldap.example"),
    Number(kUserKey, "LDAPDirectoryPort", 1389),
    Text(kUserKey, "LDAPSearchBase", "o=example"),
    Number(kUserKey, "LDAPRecursiveSearch", 1),
    Number(kUserKey, "LDAPUseSSL", 1),
    Number(kUserKey, "LDAPRequireAuthentication", 1),
    Text(kUserKey, "LDAPLogin", "cn=reader"),
    Text(kUserKey, "LDAPSearchFilter", "(cn=*)"),
    Text(kUserKey, "LDAPAttributes", "cn,mail"),
    Number(kUserKey, "olIntegration", 1),
    Number(kUserKey, "olRetrieveAllFolders", 1),
    Number(kUserKey, "olPreferredCLIDLookup", 1),
    Number(kUserKey, "vCardExtnLength", 6),
    Number(kUserKey, "vCardDiffLength", 9),
    Number(kUserKey, "useProxy", 1),
    Text(kUserKey, "proxyServer", "proxy.example"),
    Text(kUserKey, "proxyPort", "8080"),
    Text(kUserKey, "proxyUsername", "dave"),
    Text(kUserKey, "proxyPassword", "0F0E0D0C"),
    Number(kUserKey, "logFileSizeMax", 20, false),
    Number(kUserKey, "logLevel", 3, false),
    Number(kUserKey, "autoAnswerLA", 1, false),
    Number(kUserKey, "groupDirectoryOnly", 1, false),
    Text(kLanguageKey, "langExt", "de_DE"),
    Number(kLanguageKey, "langSync", 1),
    Text(kLanguageKey, "langCustomExt", "xx_XX", false),
    Text(kLanguageKey, "langCustomDisplayName", "Custom", false),
};

// A machine setting and what the start made of it.
struct SMachineSetting {
    SSetting setting;
    std::function<std::string(const CConfigData &)> loaded;
};

std::string NumberText(int number) { return std::to_string(number); }

const SMachineSetting kMachineSettings[] = {
    {Number(kProductKey, "revision", 7), [](const CConfigData &c) { return NumberText(c.GetRevision()); }},
    {Text(kProductKey, "version", "20.0.29"), [](const CConfigData &c) { return c.GetVersion(); }},
    {Text(kProductKey, "friendlyVersion", "20 SP1"),
     [](const CConfigData &c) { return c.GetFriendlyVersion(); }},
    {Text(kMachineSettingsKey, "updateURL", "http://updates.example/"),
     [](const CConfigData &c) { return c.GetUpdateURL(); }},
    {Text(kMachineSettingsKey, "installUpdaterPath", "/opt/updater"),
     [](const CConfigData &c) { return c.GetInstallUpdaterPath(); }},
    {Number(kMachineSettingsKey, "retryInterval", 20000),
     [](const CConfigData &c) { return NumberText(c.GetRetryInterval()); }},
    {Number(kMachineSettingsKey, "loginInterval", 20000),
     [](const CConfigData &c) { return NumberText(c.GetLoginInterval()); }},
    // Not 3 digits: their text and its zero would be 4 bytes of binary data, which is a number.
    {Number(kMachineSettingsKey, "HTMLInterval", 1500),
     [](const CConfigData &c) { return NumberText(c.GetHTMLInterval()); }},
    {Number(kMachineSettingsKey, "loginTimeout", 20000),
     [](const CConfigData &c) { return NumberText(c.GetLoginTimeout()); }},
    {Number(kMachineSettingsKey, "serviceInterval", 3000),
     [](const CConfigData &c) { return NumberText(c.GetServiceInterval()); }},
    {Text(kMachineSettingsKey, "spPort", "3700"), [](const CConfigData &c) { return c.GetSpPort(); }},
    {Text(kMachineSettingsKey, "spPath", "/opt/sp"), [](const CConfigData &c) { return c.GetSpPath(); }},
    {Number(kMachineSettingsKey, "keepAlive", 70000),
     [](const CConfigData &c) { return NumberText(c.GetKeepAlive()); }},
    {Text(kCustomKey, "langExt", "fr_FR"), [](const CConfigData &c) { return c.GetLangExt(); }},
    {Number(kCustomKey, "backColor", 0x123456),
     [](const CConfigData &c) { return NumberText(c.GetBackColor()); }},
    {Text(kLinksKey, "logoText", "Example"), [](const CConfigData &c) { return c.GetLogoText(); }},
    {Text(kLinksKey, "logoToolTip", "Example tip"), [](const CConfigData &c) { return c.GetLogoToolTip(); }},
};

// The payload of `form` for `setting`, in the registry's text form.
std::string FormOf(const SForm &form, const SSetting &setting)
{
    return setting.kind == EKind::Text ? form.form(setting.text, kTextNumber)
                                       : form.form(std::to_string(setting.number), setting.number);
}

ERead ReadOf(const SForm &form, const SSetting &setting)
{
    return setting.kind == EKind::Text ? form.asText : form.asNumber;
}

// The text a text setting reads from the form's payload.
std::string PayloadText(const SForm &form, const SSetting &setting)
{
    return form.holdsNumber ? std::to_string(kTextNumber) : setting.text;
}

// What a setting of the form reads as, in the registry's text form of its own type: nothing when
// it reads as its default (then a missing value's outcome is expected).
std::optional<std::string> OwnForm(const SForm &form, const SSetting &setting)
{
    switch (ReadOf(form, setting)) {
    case ERead::Payload:
        if (setting.kind == EKind::Number)
            return "dword:" + Hex8(setting.number);
        return "\"" + PayloadText(form, setting) + "\"";
    case ERead::Empty:
        return std::string("\"\"");
    case ERead::Unreadable:
        break;
    }
    return std::nullopt;
}

int Occurrences(const std::string &text, const std::string &part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

std::string Named(const std::string &name) { return "The value \"" + name + "\" is stored as"; }

std::string SeedText(const char *hive, const std::vector<const SSetting *> &settings,
                     const std::function<std::string(const SSetting &)> &form)
{
    std::string text;
    for (const SSetting *setting : settings)
        text += std::string("[") + hive + "\\" + setting->key + "]\n\"" + setting->name +
                "\"=" + form(*setting) + "\n";
    return text;
}

// The settings swept together: reconnecting makes the start write the log-in at start-up, so
// that one goes alone.
std::vector<std::vector<const SSetting *>> UserGroups()
{
    std::vector<std::vector<const SSetting *>> groups(2);
    for (const SSetting &setting : kUserSettings)
        groups[std::string(setting.name) == "autoReconnect"].push_back(&setting);
    return groups;
}

class StoredTypesSweepTest : public SettingsTest {
protected:
    // An installation and a user of the same version.
    static void SeedInstallation()
    {
        SeedInstalled("20.0.29", 7);
        SeedUserVersion("20.0.29", 7);
    }
    static std::optional<std::string> Form(const char *hive, const SSetting &setting)
    {
        return testing_support::RegistryValueForm(std::string(hive) + "\\" + setting.key, setting.name);
    }

    // The start, the options' OK with nothing changed, a save in which `changed` changed: the log.
    static std::string RunTheUsersSession(const SSetting &changed)
    {
        CRegistryUtils::ForgetNamedValues();
        SetLogOptions(LOG_DEBUG, 1 << 22);
        OpenLogFile(kLogFile);
        CApplicationDataModel model;
        model.Initialize(kProduct, kProgram);
        COptionsConfig options;
        model.LoadUserSettings(options);
        model.SaveUserSettings(options);
        if (std::string(changed.name) == "dialOutPrefix")
            options.GetDialogRulesConfig().SetDialOutPrefix("0");
        else
            options.GetProxyConfig().SetProxyServer("other.example");
        model.SaveUserSettings(options);
        CloseLogFile();
        return testing_support::ReadFileText(GetLogFilePath(kLogFile));
    }

    // What a load made of the settings: they are taken away after the load and the unchanged
    // options saved again.
    static void TakeAwayAfterTheLoadAndSave(const std::vector<const SSetting *> &settings)
    {
        CApplicationDataModel model;
        model.Initialize(kProduct, kProgram);
        COptionsConfig options;
        model.LoadUserSettings(options);
        Seed(SeedText("HKCU", settings, [](const SSetting &) { return std::string("-"); }));
        model.SaveUserSettings(options);
    }
};

} // namespace

TEST_F(StoredTypesSweepTest, EveryUserSettingInEveryTypeIsReadAsWhatItSaysOrKeptAndNamed)
{
    const SSetting &dialOutPrefix = kUserSettings[15];
    const SSetting &proxyServer = kUserSettings[33];
    ASSERT_STREQ(dialOutPrefix.name, "dialOutPrefix");
    ASSERT_STREQ(proxyServer.name, "proxyServer");

    // What a save makes of each setting when it is missing: a value that cannot be read loads so.
    std::map<const SSetting *, std::optional<std::string>> missing;
    {
        testing_support::ScopedStateRoot root;
        SeedInstallation();
        std::vector<const SSetting *> all;
        for (const SSetting &setting : kUserSettings)
            all.push_back(&setting);
        TakeAwayAfterTheLoadAndSave(all);
        for (const SSetting *setting : all)
            missing[setting] = Form("HKEY_CURRENT_USER", *setting);
    }
    std::set<std::pair<const SSetting *, const SForm *>> cases;
    for (const SForm &form : kForms) {
        for (const std::vector<const SSetting *> &group : UserGroups()) {
            // Each setting is kept through a save in which another one changed.
            for (const SSetting *changed : {&dialOutPrefix, &proxyServer}) {
                testing_support::ScopedStateRoot root;
                SeedInstallation();
                const auto stored = [&form](const SSetting &setting) { return FormOf(form, setting); };
                Seed(SeedText("HKCU", group, stored));
                const std::string log = RunTheUsersSession(*changed);
                std::vector<const SSetting *> checked;
                for (const SSetting *setting : group) {
                    if (setting == changed)
                        continue;
                    SCOPED_TRACE(std::string(setting->name) + " stored as " + form.name);
                    checked.push_back(setting);
                    cases.insert({setting, &form});
                    EXPECT_EQ(Form("HKEY_CURRENT_USER", *setting), stored(*setting)) << "kept as stored";
                    const int named = Occurrences(log, Named(setting->name));
                    if (ReadOf(form, *setting) == ERead::Unreadable)
                        EXPECT_EQ(named, 1) << log;
                    else
                        EXPECT_LE(named, 1) << log;
                }
                TakeAwayAfterTheLoadAndSave(checked);
                for (const SSetting *setting : checked) {
                    if (!setting->saved)
                        continue;
                    SCOPED_TRACE(std::string(setting->name) + " stored as " + form.name);
                    const std::optional<std::string> own = OwnForm(form, *setting);
                    const std::optional<std::string> read = Form("HKEY_CURRENT_USER", *setting);
                    if (ReadOf(form, *setting) == ERead::Empty) // an empty default is not created
                        EXPECT_TRUE(read == own || read == missing[setting]) << read.value_or("(none)");
                    else
                        EXPECT_EQ(read, own ? own : missing[setting]) << "read as";
                }
            }
        }
    }
    EXPECT_EQ(cases.size(), std::size(kUserSettings) * std::size(kForms));
    std::printf("user settings swept: %zu cases\n", cases.size());
}

TEST_F(StoredTypesSweepTest, EveryMachineSettingInEveryTypeIsReadAsWhatItSaysOrNamedAndTheUserKeepsAll)
{
    std::vector<const SSetting *> all;
    for (const SMachineSetting &machine : kMachineSettings)
        all.push_back(&machine.setting);
    const std::string user = std::string("[HKCU\\") + kUserKey + "]\n\"username\"=\"alice\"\n[HKCU\\" +
                             kLanguageKey + "]\n\"langExt\"=\"it_IT\"\n";
    const auto start = [](CConfigData &config) {
        CApplicationDataModel model;
        model.Initialize(kProduct, kProgram);
        COptionsConfig options;
        model.LoadUserSettings(options);
        model.SaveUserSettings(options);
        model.GetConfigData(config);
    };
    CConfigData missing;
    {
        testing_support::ScopedStateRoot root;
        SeedInstallation();
        Seed(SeedText("HKLM", all, [](const SSetting &) { return std::string("-"); }));
        start(missing);
    }
    std::size_t cases = 0;
    for (const SForm &form : kForms) {
        testing_support::ScopedStateRoot root;
        SeedInstallation();
        Seed(user);
        const auto stored = [&form](const SSetting &setting) { return FormOf(form, setting); };
        Seed(SeedText("HKLM", all, stored));
        CRegistryUtils::ForgetNamedValues();
        SetLogOptions(LOG_DEBUG, 1 << 22);
        OpenLogFile(kLogFile);
        CConfigData config;
        start(config);
        CloseLogFile();
        const std::string log = testing_support::ReadFileText(GetLogFilePath(kLogFile));
        // Whatever the machine holds, the user's settings stay.
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kUserKey, "username"), "alice") << form.name << "\n" << log;
        EXPECT_EQ(StoredText(HKEY_CURRENT_USER, kLanguageKey, "langExt"), "it_IT") << form.name;

        for (const SMachineSetting &machine : kMachineSettings) {
            const SSetting &setting = machine.setting;
            SCOPED_TRACE(std::string(setting.key) + "\\" + setting.name + " stored as " + form.name);
            ++cases;
            EXPECT_EQ(Form("HKEY_LOCAL_MACHINE", setting), stored(setting));
            const int named = Occurrences(log, Named(setting.name));
            switch (ReadOf(form, setting)) {
            case ERead::Payload:
                EXPECT_EQ(machine.loaded(config), setting.kind == EKind::Number
                                                      ? std::to_string(setting.number)
                                                      : PayloadText(form, setting));
                EXPECT_LE(named, 1) << log;
                break;
            case ERead::Empty: // an empty text, or what stands for it when it must not be empty
                EXPECT_TRUE(machine.loaded(config).empty() ||
                            machine.loaded(config) == machine.loaded(missing))
                    << machine.loaded(config);
                break;
            case ERead::Unreadable:
                EXPECT_EQ(machine.loaded(config), machine.loaded(missing));
                EXPECT_EQ(named, 1) << log;
                break;
            }
        }
    }
    std::printf("machine settings swept: %zu cases\n", cases);
}
