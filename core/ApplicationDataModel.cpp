#include "core/ApplicationDataModel.h"

#include "core/AppDataModelUpdated.h"
#include "core/Logger.h"
#include "core/RegistryUtils.h"
#include "core/ResourceLoader.h"
#include "core/SecurityManager.h"
#include "core/ServiceConfig.h"
#include "platform/registry/Hives.h"
#include "platform/registry/RegistryTransaction.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace {

// Marks the stored LDAP password as encrypted.
constexpr const char *kLdapPasswordMarker = "LDAPPasswordNew";

// How a user value is saved.
enum class Save {
    Write,                  // written; on failure the field takes the default
    UnlessDefault,          // not created while it equals the default; an existing value is overwritten
    EncryptedUnlessDefault, // LDAPPassword: encrypted, unless default, then LDAPPasswordNew = 1
    NotSaved,
};

using NumberGetter = int (*)(const COptionsConfig &);
using NumberSetter = void (*)(COptionsConfig &, int);
using TextGetter = std::string (*)(const COptionsConfig &);
using TextSetter = void (*)(COptionsConfig &, const std::string &);

// One value of the user key, the default used when loading (and as the fallback of a failed
// write, and as the default of "unless default"), and the option field it holds.
struct SUserValue {
    const char *name;
    Save save;
    int numberDefault;
    const char *textDefault; // null for a DWORD value
    NumberGetter getNumber;
    NumberSetter setNumber;
    TextGetter getText;
    TextSetter setText;
};

constexpr SUserValue Number(const char *name, int byDefault, Save save, NumberGetter get, NumberSetter set)
{
    return {name, save, byDefault, nullptr, get, set, nullptr, nullptr};
}

constexpr SUserValue Text(const char *name, const char *byDefault, Save save, TextGetter get, TextSetter set)
{
    return {name, save, 0, byDefault, nullptr, nullptr, get, set};
}

using O = COptionsConfig;

// The user key's values in the order loading reads them.
const SUserValue kUserValues[] = {
    Number(
        "autoReconnect", 0, Save::Write,
        [](const O &o) { return int(o.GetGeneralConfig().GetAutoReconnect()); },
        [](O &o, int v) { o.GetGeneralConfig().SetAutoReconnect(v != 0); }),
    Number(
        "autoLoginStartup", 0, Save::Write,
        [](const O &o) { return int(o.GetGeneralConfig().GetAutoLoginStartup()); },
        [](O &o, int v) { o.GetGeneralConfig().SetAutoLoginStartup(v != 0); }),
    Number(
        "useToast", 1, Save::Write, [](const O &o) { return int(o.GetGeneralConfig().GetUseToast()); },
        [](O &o, int v) { o.GetGeneralConfig().SetUseToast(v != 0); }),
    Number(
        "DirectorySearchTimeout", 30000, Save::NotSaved,
        [](const O &o) { return o.GetGeneralConfig().GetDirectorySearchTimeout(); },
        [](O &o, int v) { o.GetGeneralConfig().SetDirectorySearchTimeout(v); }),
    Number(
        "dialVoiceMailType", 0, Save::NotSaved,
        [](const O &o) { return o.GetGeneralConfig().GetDialVoiceMailType(); },
        [](O &o, int v) { o.GetGeneralConfig().SetDialVoiceMailType(v); }),
    Text(
        "customVoiceMailNumber", "", Save::NotSaved,
        [](const O &o) { return o.GetGeneralConfig().GetCustomVoiceMailNumber(); },
        [](O &o, const std::string &v) { o.GetGeneralConfig().SetCustomVoiceMailNumber(v); }),
    Number(
        "saveUsername", 0, Save::Write,
        [](const O &o) { return int(o.GetAccountsConfig().GetSaveUsername()); },
        [](O &o, int v) { o.GetAccountsConfig().SetSaveUsername(v != 0); }),
    Text(
        "username", "", Save::Write, [](const O &o) { return o.GetAccountsConfig().GetUsername(); },
        [](O &o, const std::string &v) { o.GetAccountsConfig().SetUsername(v); }),
    Number(
        "savePassword", 0, Save::Write,
        [](const O &o) { return int(o.GetAccountsConfig().GetSavePassword()); },
        [](O &o, int v) { o.GetAccountsConfig().SetSavePassword(v != 0); }),
    Number(
        "numberofdaystodisplaypswdchangedlgbeforeexpiry", 1, Save::NotSaved,
        [](const O &o) {
            return o.GetChangePasswordConfig().GetNumberofdaystodisplaypswdchangedlgbeforeexpiry();
        },
        [](O &o, int v) {
            o.GetChangePasswordConfig().SetNumberofdaystodisplaypswdchangedlgbeforeexpiry(v);
        }),
    Text(
        "password", "", Save::Write, [](const O &o) { return o.GetAccountsConfig().GetStoredPassword(); },
        [](O &o, const std::string &v) { o.GetAccountsConfig().SetStoredPassword(v); }),
    Text(
        "hostAddress", "", Save::Write, [](const O &o) { return o.GetConnectionConfig().GetHostAddress(); },
        [](O &o, const std::string &v) { o.GetConnectionConfig().SetHostAddress(v); }),
    Text(
        "hostPort", "2208", Save::Write, [](const O &o) { return o.GetConnectionConfig().GetHostPort(); },
        [](O &o, const std::string &v) { o.GetConnectionConfig().SetHostPort(v); }),
    Text(
        "secureHostPort", "2209", Save::Write,
        [](const O &o) { return o.GetConnectionConfig().GetSecureHostPort(); },
        [](O &o, const std::string &v) { o.GetConnectionConfig().SetSecureHostPort(v); }),
    Number(
        "useSecureConn", 0, Save::Write,
        [](const O &o) { return int(o.GetConnectionConfig().GetUseSecureConn()); },
        [](O &o, int v) { o.GetConnectionConfig().SetUseSecureConn(v != 0); }),
    Text(
        "dialOutPrefix", "", Save::Write,
        [](const O &o) { return o.GetDialogRulesConfig().GetDialOutPrefix(); },
        [](O &o, const std::string &v) { o.GetDialogRulesConfig().SetDialOutPrefix(v); }),
    Text(
        "webPopURL", "", Save::UnlessDefault, [](const O &o) { return o.GetWebPopConfig().GetWebPopURL(); },
        [](O &o, const std::string &v) { o.GetWebPopConfig().SetWebPopURL(v); }),
    Number(
        "LDAPConnectionType", 0, Save::UnlessDefault,
        [](const O &o) { return o.GetLDAPConfig().GetConnectionType(); },
        [](O &o, int v) { o.GetLDAPConfig().SetConnectionType(v); }),
    Text(
        "LDAPDirectoryName", "", Save::UnlessDefault,
        [](const O &o) { return o.GetLDAPConfig().GetDirectoryName(); },
        [](O &o, const std::string &v) { o.GetLDAPConfig().SetDirectoryName(v); }),
    Number(
        "LDAPDirectoryPort", 0, Save::UnlessDefault,
        [](const O &o) { return o.GetLDAPConfig().GetDirectoryPort(); },
        [](O &o, int v) { o.GetLDAPConfig().SetDirectoryPort(v); }),
    Text(
        "LDAPSearchBase", "", Save::UnlessDefault,
        [](const O &o) { return o.GetLDAPConfig().GetSearchBase(); },
        [](O &o, const std::string &v) { o.GetLDAPConfig().SetSearchBase(v); }),
    Number(
        "LDAPRecursiveSearch", 0, Save::UnlessDefault,
        [](const O &o) { return o.GetLDAPConfig().GetRecursiveSearch(); },
        [](O &o, int v) { o.GetLDAPConfig().SetRecursiveSearch(v); }),
    Number(
        "LDAPUseSSL", 0, Save::UnlessDefault, [](const O &o) { return o.GetLDAPConfig().GetUseSSL(); },
        [](O &o, int v) { o.GetLDAPConfig().SetUseSSL(v); }),
    Number(
        "LDAPRequireAuthentication", 0, Save::UnlessDefault,
        [](const O &o) { return o.GetLDAPConfig().GetRequireAuthentication(); },
        [](O &o, int v) { o.GetLDAPConfig().SetRequireAuthentication(v); }),
    Text(
        "LDAPLogin", "", Save::UnlessDefault, [](const O &o) { return o.GetLDAPConfig().GetLogin(); },
        [](O &o, const std::string &v) { o.GetLDAPConfig().SetLogin(v); }),
    // Only a marker: read before LDAPPassword, written with it.
    Number(kLdapPasswordMarker, 0, Save::NotSaved, nullptr, nullptr),
    Text(
        "LDAPPassword", "", Save::EncryptedUnlessDefault,
        [](const O &o) { return o.GetLDAPConfig().GetPassword(); },
        [](O &o, const std::string &v) { o.GetLDAPConfig().SetPassword(v); }),
    Text(
        "LDAPSearchFilter", "", Save::UnlessDefault,
        [](const O &o) { return o.GetLDAPConfig().GetSearchFilter(); },
        [](O &o, const std::string &v) { o.GetLDAPConfig().SetSearchFilter(v); }),
    Text(
        "LDAPAttributes", "", Save::UnlessDefault,
        [](const O &o) { return o.GetLDAPConfig().GetAttributes(); },
        [](O &o, const std::string &v) { o.GetLDAPConfig().SetAttributes(v); }),
    Number(
        "olIntegration", 0, Save::UnlessDefault,
        [](const O &o) { return int(o.GetOLConfig().GetOlIntegration()); },
        [](O &o, int v) { o.GetOLConfig().SetOLIntegration(v != 0); }),
    Number(
        "olRetrieveAllFolders", 0, Save::UnlessDefault,
        [](const O &o) { return int(o.GetOLConfig().GetOutlookOptions().GetRetrieveAllFolders()); },
        [](O &o, int v) { o.GetOLConfig().GetOutlookOptions().SetRetrieveAllFolders(v != 0); }),
    Number(
        "olPreferredCLIDLookup", 0, Save::UnlessDefault,
        [](const O &o) { return int(o.GetOLConfig().GetOutlookOptions().GetPreferredCLIDLookup()); },
        [](O &o, int v) { o.GetOLConfig().GetOutlookOptions().SetPreferredCLIDLookup(v != 0); }),
    Number(
        "vCardExtnLength", 5, Save::UnlessDefault,
        [](const O &o) { return o.GetOLConfig().GetOutlookOptions().GetVCardExtnLength(); },
        [](O &o, int v) { o.GetOLConfig().GetOutlookOptions().SetVCardExtnLength(v); }),
    Number(
        "vCardDiffLength", 8, Save::UnlessDefault,
        [](const O &o) { return o.GetOLConfig().GetOutlookOptions().GetVCardDiffLength(); },
        [](O &o, int v) { o.GetOLConfig().GetOutlookOptions().SetVCardDiffLength(v); }),
    Number(
        "useProxy", 0, Save::Write, [](const O &o) { return int(o.GetProxyConfig().GetUseProxy()); },
        [](O &o, int v) { o.GetProxyConfig().SetUseProxy(v != 0); }),
    // Not read: always 3 (HTTP/1.1).
    Number(
        "proxyType", 3, Save::Write, [](const O &o) { return o.GetProxyConfig().GetProxyType(); },
        [](O &o, int v) { o.GetProxyConfig().SetProxyType(v); }),
    Text(
        "proxyServer", "", Save::Write, [](const O &o) { return o.GetProxyConfig().GetProxyServer(); },
        [](O &o, const std::string &v) { o.GetProxyConfig().SetProxyServer(v); }),
    Text(
        "proxyPort", "80", Save::Write, [](const O &o) { return o.GetProxyConfig().GetProxyPort(); },
        [](O &o, const std::string &v) { o.GetProxyConfig().SetProxyPort(v); }),
    Text(
        "proxyUsername", "", Save::Write, [](const O &o) { return o.GetProxyConfig().GetProxyUsername(); },
        [](O &o, const std::string &v) { o.GetProxyConfig().SetProxyUsername(v); }),
    Text(
        "proxyPassword", "", Save::Write,
        [](const O &o) { return o.GetProxyConfig().GetStoredProxyPassword(); },
        [](O &o, const std::string &v) { o.GetProxyConfig().SetStoredProxyPassword(v); }),
};

// Saving writes these first, in this order, then the values from hostAddress on in table order.
const char *const kSavedFirst[] = {"autoLoginStartup", "autoReconnect", "useToast",    "username",
                                   "password",         "savePassword",  "saveUsername"};

const SUserValue &UserValue(const char *name)
{
    return *std::find_if(std::begin(kUserValues), std::end(kUserValues),
                         [name](const SUserValue &value) { return std::strcmp(value.name, name) == 0; });
}

std::vector<const SUserValue *> SaveOrder()
{
    std::vector<const SUserValue *> order;
    for (const char *name : kSavedFirst)
        order.push_back(&UserValue(name));
    for (auto it = std::find_if(
             std::begin(kUserValues), std::end(kUserValues),
             [](const SUserValue &value) { return std::strcmp(value.name, "hostAddress") == 0; });
         it != std::end(kUserValues); ++it)
        order.push_back(&*it);
    return order;
}

bool Is(const SUserValue &value, const char *name) { return std::strcmp(value.name, name) == 0; }

// The user's password is encrypted with a new salt at every save: it compares as its plain text.
// The proxy password's cipher gives one form for one password: it compares as stored.
bool IsStoredPassword(const SUserValue &value) { return Is(value, "password"); }

// The value's form that a save compares with the one last loaded or saved.
std::string FormOf(const SUserValue &value, const COptionsConfig &options)
{
    if (!value.textDefault)
        return std::to_string(value.getNumber(options));
    const std::string text = value.getText(options);
    return IsStoredPassword(value) ? CSecurityManager::Decrypt(text) : text;
}

// The form of the value as stored, when it is stored in its own type (a text as REG_SZ, a number as
// REG_DWORD): what a save compares with. Nothing for a missing value or one of another type, which
// a save writes anew whatever the options hold.
std::optional<std::string> StoredForm(HKEY key, const char *name, bool text, bool password)
{
    DWORD type = REG_NONE;
    if (RegQueryValueExA(key, name, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS ||
        type != (text ? REG_SZ : REG_DWORD))
        return std::nullopt;
    if (!text)
        return std::to_string(CRegistryUtils::ReadInt(key, name, 0));
    const std::string stored = CRegistryUtils::ReadString(key, name, "");
    return password ? CSecurityManager::Decrypt(stored) : stored;
}

constexpr const char *kLangExtForm = "Language\\langExt";
constexpr const char *kLangSyncForm = "Language\\langSync";

void SetToDefault(const SUserValue &value, COptionsConfig &options)
{
    if (value.textDefault)
        value.setText(options, value.textDefault);
    else
        value.setNumber(options, value.numberDefault);
}

// A value without special handling on loading; what its read found.
CRegistryUtils::EValueRead LoadPlainValue(HKEY key, const SUserValue &value, COptionsConfig &options)
{
    CRegistryUtils::EValueRead outcome = CRegistryUtils::EValueRead::Read;
    if (value.textDefault)
        value.setText(options, CRegistryUtils::ReadString(key, value.name, value.textDefault, outcome));
    else if (value.setNumber)
        value.setNumber(options, CRegistryUtils::ReadInt(key, value.name, value.numberDefault, outcome));
    return outcome;
}

// What the record holds for the value, a number in decimal ("" for a value it does not hold); the
// user's password as its plain text, which every save encrypts anew.
std::string Held(const SUserValue &value, const COptionsConfig &options)
{
    return Is(value, "password") ? FormOf(value, options)
           : value.getText       ? value.getText(options)
           : value.getNumber ? std::to_string(value.getNumber(options))
                             : std::string();
}

// The values of the Language key that the options hold, and what the record holds for each.
struct SLanguageValue {
    const char *name;
    std::string (*held)(const COptionsGeneralConfig &);
};
const SLanguageValue kLanguageValues[] = {
    {"langExt", [](const COptionsGeneralConfig &g) { return g.GetLangExt(); }},
    {"langCustomDisplayName", [](const COptionsGeneralConfig &g) { return g.GetLangCustomDisplayName(); }},
    {"langSync", [](const COptionsGeneralConfig &g) { return std::to_string(g.GetLangSync() ? 1 : 0); }},
    {"langCustomExt", [](const COptionsGeneralConfig &g) { return g.GetLangCustomExt(); }},
};

const SLanguageValue &LanguageValue(const char *name)
{
    return *std::find_if(std::begin(kLanguageValues), std::end(kLanguageValues),
                         [name](const SLanguageValue &value) { return std::strcmp(value.name, name) == 0; });
}

bool ValueExists(HKEY key, const std::string &valueName)
{
    return RegQueryValueExA(key, valueName.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// An encrypted text is never the same twice: a stored password is kept while it opens to the one
// the save holds.
bool KeepsStoredPassword(HKEY key, const SUserValue &value, const std::string &plain)
{
    if (plain == value.textDefault)
        return CRegistryUtils::KeepsStoredString(key, value.name, plain, value.textDefault);
    std::string stored;
    return CRegistryUtils::ReadKeyString(key, value.name, stored) == CRegistryUtils::EValueRead::Read &&
           CRegistryUtils::KeepsStoredInt(key, kLdapPasswordMarker, 1, 0) &&
           CSecurityManager::Decrypt(stored) == plain;
}

// A stored value that already holds what the save would write is kept as it is stored: a value in
// another type than its own, or a multi-string, stays as the user's file has it, and one that
// could not be read is not lost to the default it loaded as, while the user leaves its setting.
bool KeepsStored(HKEY key, const SUserValue &value, const COptionsConfig &options)
{
    if (value.save == Save::EncryptedUnlessDefault)
        return KeepsStoredPassword(key, value, value.getText(options));
    return value.textDefault
               ? CRegistryUtils::KeepsStoredString(key, value.name, value.getText(options), value.textDefault)
               : CRegistryUtils::KeepsStoredInt(key, value.name, value.getNumber(options),
                                                value.numberDefault);
}

void LogSaveFailed(const char *text)
{
    LogEntryText(LOG_ERROR, "CApplicationDataModel", "SaveUserSettings", text);
}

// A password the record holds but that could not be encrypted (the pass phrase could not be read)
// is not written: the stored one stays, and the record's field takes it back, as a field whose
// write failed takes its fallback.
bool KeepsUnencrypted(HKEY key, const SUserValue &value, COptionsConfig &options)
{
    if (value.getText == nullptr || value.getText(options) != CSecurityManager::kNotEncrypted)
        return false;
    LogEntryText(LOG_ERROR, "CApplicationDataModel", "SaveUserSettings",
                 (std::string("The value ") + value.name +
                  " could not be encrypted, so it is not saved: the stored one is kept.")
                     .c_str());
    value.setText(options, CRegistryUtils::ReadString(key, value.name, value.textDefault));
    return true;
}

constexpr int kRevisionMax = 99;

// Opens a user key to read it, without making it: a missing key reads as an empty one (`key` null,
// outcome Missing); Failed when the hive could not be read.
CRegistryUtils::EValueRead OpenUserKeyToRead(HKEY &key, const std::string &keyPath)
{
    key = nullptr;
    const LSTATUS status = RegOpenKeyExA(HKEY_CURRENT_USER, keyPath.c_str(), 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS)
        return CRegistryUtils::EValueRead::Read;
    key = nullptr;
    return status == ERROR_FILE_NOT_FOUND ? CRegistryUtils::EValueRead::Missing : CRegistryUtils::EValueRead::Failed;
}

} // namespace

CApplicationDataModel::CApplicationDataModel(EStoreBuild build) : CSubject(kSubjectId), m_build(build) {}

CApplicationDataModel::~CApplicationDataModel() = default;

void CApplicationDataModel::Initialize(const std::string &productName, const std::string &programFileName)
{
    m_productKeyPath = "SOFTWARE\\QuorVel\\" + productName;
    HKEY key = nullptr;
    const CRegistryUtils::EValueRead opened = CRegistryUtils::TryOpenHKLMKey(key, m_productKeyPath);
    if (opened == CRegistryUtils::EValueRead::Read)
        CRegistryUtils::CloseKey(key);
    // Only a key that is not there sends the reads to the other installation's key: one that
    // cannot be read says nothing about where the product is installed.
    else if (opened == CRegistryUtils::EValueRead::Missing)
        m_productKeyPath = "SOFTWARE\\Wow6432Node\\QuorVel\\" + productName;
    m_programFileName = programFileName;
    LoadApplicationSettings();
    CheckVersionSettings();
}

bool CApplicationDataModel::GetConfigData(CConfigData &configData) const
{
    configData = m_configData;
    return true;
}

std::string CApplicationDataModel::GetUserSettingsKeyPath() const
{
    return m_productKeyPath + "\\User Settings";
}

void CApplicationDataModel::SetDefaultUserSettings(COptionsConfig &options)
{
    options.GetGeneralConfig().SetAutoLoginStartup(false);
    options.GetGeneralConfig().SetUseToast(true);
    options.GetGeneralConfig().SetFeatureState('H');
    options.GetAccountsConfig().SetFeatureState('H');
    options.GetConnectionConfig().SetFeatureState('H');
    options.GetDialogRulesConfig().SetFeatureState('H');
    options.GetAccountsConfig().SetSaveUsername(false);
    options.GetAccountsConfig().SetSavePassword(false);
    options.GetAccountsConfig().SetUsername("");
    options.GetAccountsConfig().SetStoredPassword("");
    options.GetConnectionConfig().SetHostAddress("");
    options.GetConnectionConfig().SetHostPort("2208");
    options.GetDialogRulesConfig().SetDialOutPrefix("");
    options.GetVersionInfo().SetRevision("");
}

void CApplicationDataModel::NoteRead(const std::string &valueName, CRegistryUtils::EValueRead outcome)
{
    if (outcome == CRegistryUtils::EValueRead::Failed)
        m_unreadUserValues.emplace(valueName, std::string());
}

void CApplicationDataModel::NoteLoadedAs(const std::string &valueName, const std::string &held)
{
    if (const auto unread = m_unreadUserValues.find(valueName); unread != m_unreadUserValues.end())
        unread->second = held;
}

bool CApplicationDataModel::KeepsUnread(const std::string &valueName, const std::string &held) const
{
    const auto unread = m_unreadUserValues.find(valueName);
    return unread != m_unreadUserValues.end() && unread->second == held;
}

void CApplicationDataModel::LoadUserSettings(COptionsConfig &options)
{
    using EValueRead = CRegistryUtils::EValueRead;
    SetDefaultUserSettings(options);
    m_storedForms.clear();
    m_unreadUserValues.clear();
    const auto endLoad = [&] {
        for (const SUserValue &value : kUserValues)
            NoteLoadedAs(value.name, Held(value, options));
        for (const SLanguageValue &value : kLanguageValues)
            NoteLoadedAs(value.name, value.held(options.GetGeneralConfig()));
        if (UserSettingsUnread())
            LogEntryText(
                LOG_ERROR, "CApplicationDataModel", "LoadUserSettings",
                ("The user's settings could not be read (" + std::to_string(m_unreadUserValues.size()) +
                 " values): their defaults stand in for them, and no save writes over what is stored.")
                    .c_str());
    };
    // The keys that saves write to are made first when missing, without waiting while another
    // process writes the hive (a start must not wait for the hive's write lock to read): the read
    // below writes nothing. A key that is missing and could not be made reads as an empty one.
    HKEY key = nullptr;
    if (CRegistryUtils::OpenHKCUKeyToRead(key, GetUserSettingsKeyPath()) == EValueRead::Failed) {
        for (const SUserValue &value : kUserValues)
            NoteRead(value.name, EValueRead::Failed);
        for (const SLanguageValue &value : kLanguageValues)
            NoteRead(value.name, EValueRead::Failed);
        endLoad();
        return;
    }
    CRegistryUtils::CloseKey(key);
    const EValueRead languageKey = CRegistryUtils::OpenHKCUKeyToRead(key, kLanguageKey);
    CRegistryUtils::CloseKey(key);
    // The load makes the key that saves write the language to; while another process writes the
    // hive it does not wait to make it, and the next save makes it.
    m_languageKeyPending = languageKey == EValueRead::Missing;

    options.GetGeneralConfig().SetFeatureState('E');
    options.GetConnectionConfig().SetFeatureState('E');
    options.GetDialogRulesConfig().SetFeatureState('E');
    options.GetAccountsConfig().SetFeatureState('E');
    options.GetWebPopConfig().SetFeatureState('E');
    bool autoLoginToStore = false;
    {
        // One state of the user's settings: another program of the user saving its options
        // meanwhile is read all before its save or all after it, never a user name of one save
        // beside the password of another.
        const platform::registry::CRegistryReadScope read(platform::registry::UserHive());
        if (OpenUserKeyToRead(key, GetUserSettingsKeyPath()) == EValueRead::Failed) {
            for (const SUserValue &value : kUserValues)
                NoteRead(value.name, EValueRead::Failed);
        } else {
            autoLoginToStore = LoadUserValues(key, options);
            CRegistryUtils::CloseKey(key);
        }
        if (languageKey == EValueRead::Failed ||
            OpenUserKeyToRead(key, kLanguageKey) == EValueRead::Failed) {
            for (const SLanguageValue &value : kLanguageValues)
                NoteRead(value.name, EValueRead::Failed);
        } else {
            LoadLanguageSettings(key, options);
            CRegistryUtils::CloseKey(key);
        }
    }
    if (autoLoginToStore) {
        // Reconnecting implies logging in at start-up; the registry is brought in line (only
        // when it is not: a write at every start would wait while another process writes).
        const SUserValue &value = UserValue("autoLoginStartup");
        const bool stored = CRegistryUtils::OpenHKCUKeyToRead(key, GetUserSettingsKeyPath()) == EValueRead::Read &&
                            key != nullptr && CRegistryUtils::WriteInt(key, value.name, 1);
        CRegistryUtils::CloseKey(key);
        value.setNumber(options, stored ? 1 : 0);
        if (stored)
            RememberStored(value.name, "1");
    }
    LoadVersionInfo(options);
    endLoad();
}

bool CApplicationDataModel::LoadUserValues(HKEY key, COptionsConfig &options)
{
    using EValueRead = CRegistryUtils::EValueRead;
    bool autoLoginToStore = false;
    int ldapPasswordNew = 0;
    for (const SUserValue &value : kUserValues) {
        if (Is(value, "autoLoginStartup") && options.GetGeneralConfig().GetAutoReconnect()) {
            // Written, when it is not stored so, once the read is done.
            autoLoginToStore = CRegistryUtils::ReadInt(key, value.name, 0) != 1;
            value.setNumber(options, 1);
        } else if (Is(value, "proxyType")) {
            SetToDefault(value, options);
        } else if (Is(value, kLdapPasswordMarker)) {
            EValueRead outcome = EValueRead::Read;
            ldapPasswordNew = CRegistryUtils::ReadInt(key, value.name, 0, outcome);
            NoteRead(value.name, outcome);
        } else if (Is(value, "LDAPPassword")) {
            EValueRead outcome = EValueRead::Read;
            const std::string stored = CRegistryUtils::ReadString(key, value.name, "", outcome);
            std::optional<std::string> plain = stored;
            if (ldapPasswordNew != 0)
                plain = CSecurityManager::TryDecrypt(stored);
            NoteRead(value.name, plain ? outcome : EValueRead::Failed);
            value.setText(options, plain.value_or(std::string()));
        } else if (Is(value, "password")) {
            // A password whose pass phrase cannot be read now is not known, which is not empty.
            const EValueRead outcome = LoadPlainValue(key, value, options);
            NoteRead(value.name, CSecurityManager::TryDecrypt(value.getText(options)) ? outcome : EValueRead::Failed);
        } else {
            NoteRead(value.name, LoadPlainValue(key, value, options));
        }
    }
    // What a save compares with. The LDAP password is left out: it is stored encrypted while its
    // field holds it plain, so it is written at every save as before.
    for (const SUserValue &value : kUserValues)
        if (value.save == Save::Write || value.save == Save::UnlessDefault)
            RememberLoaded(key, value.name, value.name, value.textDefault != nullptr, IsStoredPassword(value),
                           FormOf(value, options));
    return autoLoginToStore;
}

void CApplicationDataModel::LoadVersionInfo(COptionsConfig &options)
{
    int revision = 0;
    std::string buildName;
    HKEY key = nullptr;
    if (CRegistryUtils::OpenHKLMKey(key, m_productKeyPath)) {
        revision = CRegistryUtils::ReadInt(key, "revision", 0);
        if (revision > kRevisionMax)
            revision = 0;
        buildName = CRegistryUtils::ReadString(key, "buildName", "");
        CRegistryUtils::CloseKey(key);
    }
    SVersionInfo &version = options.GetVersionInfo();
    version.SetRevision(std::to_string(revision));
    version.SetProductName(ResourceLoader::GetString(kProductNameStringId));
    version.SetVersion(m_configData.GetVersion());
    version.SetFriendlyVersion(m_configData.GetFriendlyVersion());
    version.SetBuildName(buildName);
}

void CApplicationDataModel::LoadLanguageSettings(HKEY key, COptionsConfig &options)
{
    using EValueRead = CRegistryUtils::EValueRead;
    const auto text = [&](const char *name) {
        EValueRead outcome = EValueRead::Read;
        const std::string read = CRegistryUtils::ReadString(key, name, "", outcome);
        NoteRead(name, outcome);
        return read;
    };
    COptionsGeneralConfig &general = options.GetGeneralConfig();
    general.SetLangExt(text("langExt"));
    general.SetLangCustomDisplayName(text("langCustomDisplayName"));
    EValueRead syncRead = EValueRead::Read;
    general.SetLangSync(CRegistryUtils::ReadInt(key, "langSync", 0, syncRead) != 0);
    NoteRead("langSync", syncRead);
    general.SetLangCustomExt(text("langCustomExt"));
    RememberLoaded(key, "langExt", kLangExtForm, true, false, general.GetLangExt());
    RememberLoaded(key, "langSync", kLangSyncForm, false, false, general.GetLangSync() ? "1" : "0");
}

void CApplicationDataModel::RememberLoaded(HKEY key, const char *valueName, const std::string &name, bool text,
                                           bool password, const std::string &loaded)
{
    if (const std::optional<std::string> stored = StoredForm(key, valueName, text, password))
        RememberStored(name, *stored);
    else if (!ValueExists(key, valueName))
        RememberStored(name, loaded); // a missing value loads as its default
}

bool CApplicationDataModel::ChangedHere(HKEY key, const char *valueName, const std::string &name, bool text,
                                        bool password, const std::string &form) const
{
    if (!StoredForm(key, valueName, text, password))
        return true;
    const auto remembered = m_storedForms.find(name);
    return remembered == m_storedForms.end() || remembered->second != form;
}

void CApplicationDataModel::RememberStored(const std::string &name, const std::string &form)
{
    m_storedForms[name] = form;
}

bool CApplicationDataModel::SaveUserSettings(COptionsConfig &options)
{
    // All of the save or none of it: a process that dies half-way must not leave, say, a new user
    // name beside the old host and password.
    platform::registry::CRegistryTransaction save(platform::registry::UserHive());
    HKEY key = nullptr;
    if (!CRegistryUtils::OpenHKCUKey(key, GetUserSettingsKeyPath())) {
        LogSaveFailed("The user settings could not be saved: their key could not be opened; the stored ones "
                      "are kept.");
        return false;
    }
    // The copy of the account values below "InternetRegistry" is made only on the platform version
    // that keeps the browser's registry apart; this platform is not one, so nothing is mirrored.
    std::vector<const SUserValue *> changed;
    for (const SUserValue *value : SaveOrder()) {
        if (value->save == Save::NotSaved || KeepsUnencrypted(key, *value, options) ||
            KeepsUnread(value->name, Held(*value, options)) ||
            KeepsStored(key, *value, options) ||
            !ChangedHere(key, value->name, value->name, value->textDefault != nullptr, IsStoredPassword(*value),
                         FormOf(*value, options)))
            continue;
        changed.push_back(value);
        switch (value->save) {
        case Save::Write: {
            const bool written = value->textDefault
                                     ? CRegistryUtils::WriteString(key, value->name, value->getText(options))
                                     : CRegistryUtils::WriteInt(key, value->name, value->getNumber(options));
            if (!written)
                SetToDefault(*value, options);
            break;
        }
        case Save::UnlessDefault:
            if (value->textDefault)
                WriteUserString(key, value->name, value->getText(options), value->textDefault);
            else
                WriteUserDword(key, value->name, value->getNumber(options), value->numberDefault);
            break;
        case Save::EncryptedUnlessDefault: {
            const std::string encrypted = CSecurityManager::Encrypt(value->getText(options));
            if (encrypted == CSecurityManager::kNotEncrypted) {
                LogSaveFailed("The directory password could not be encrypted, so it is not saved: the stored one "
                              "is kept.");
                break;
            }
            WriteUserString(key, value->name, encrypted, value->textDefault);
            if (!CRegistryUtils::KeepsStoredInt(key, kLdapPasswordMarker, 1, 0))
                CRegistryUtils::WriteInt(key, kLdapPasswordMarker, 1);
            break;
        }
        case Save::NotSaved:
            break;
        }
    }
    CRegistryUtils::CloseKey(key);
    SaveLanguageSettings(options);
    if (!save.Commit()) {
        // Nothing was stored, so nothing is reported as saved.
        LogSaveFailed("The user settings could not be saved; the stored ones are kept.");
        return false;
    }
    for (const SUserValue *value : changed)
        RememberStored(value->name, FormOf(*value, options));
    const COptionsGeneralConfig &general = options.GetGeneralConfig();
    RememberStored(kLangExtForm, general.GetLangExt());
    RememberStored(kLangSyncForm, general.GetLangSync() ? "1" : "0");
    // The installer's language values are stored now: the next save has none to copy.
    options.GetGeneralConfig().SetInstallerLanguage({});

    CAppDataModelUpdated event;
    event.SetUpdateType(kOptionsSaved);
    event.SetOptionsConfig(options);
    Notify(&event);
    return true;
}

void CApplicationDataModel::SaveLanguageSettings(COptionsConfig &options)
{
    COptionsGeneralConfig &general = options.GetGeneralConfig();
    HKEY key = nullptr;
    if (m_languageKeyPending && CRegistryUtils::OpenHKCUKey(key, kLanguageKey)) {
        CRegistryUtils::CloseKey(key);
        m_languageKeyPending = false;
    }
    // Opened to read too: a value is kept as it is stored unless the user changed it, and one that
    // could not be read is kept while the record holds what it loaded as.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kLanguageKey, 0, KEY_READ | KEY_WRITE, &key) == ERROR_SUCCESS) {
        if (ChangedHere(key, "langExt", kLangExtForm, true, false, general.GetLangExt()) &&
            !KeepsUnread("langExt", LanguageValue("langExt").held(general)) &&
            !CRegistryUtils::KeepsStoredString(key, "langExt", general.GetLangExt(), "") &&
            !CRegistryUtils::WriteString(key, "langExt", general.GetLangExt()))
            general.SetLangExt("");
        if (ChangedHere(key, "langSync", kLangSyncForm, false, false, general.GetLangSync() ? "1" : "0") &&
            !KeepsUnread("langSync", LanguageValue("langSync").held(general)) &&
            !CRegistryUtils::KeepsStoredInt(key, "langSync", general.GetLangSync() ? 1 : 0, 0) &&
            !CRegistryUtils::WriteInt(key, "langSync", general.GetLangSync() ? 1 : 0))
            general.SetLangSync(false);
        CRegistryUtils::CloseKey(key);
    }
    // The installer's language, when the user chose it: each value the installer has, in a key
    // made when missing.
    const COptionsGeneralConfig::SInstallerLanguage &installer = general.GetInstallerLanguage();
    const std::pair<const char *, const std::optional<std::string> &> copied[] = {
        {"langExt", installer.ext},
        {"langCustomExt", installer.customExt},
        {"langCustomDisplayName", installer.displayName}};
    for (const auto &[name, value] : copied)
        if (value)
            CRegistryUtils::SetHKCUString(kLanguageKey, name, *value);
}

bool CApplicationDataModel::WriteUserString(HKEY key, const std::string &valueName, const std::string &value,
                                            const std::string &defaultValue)
{
    if (value == defaultValue && !ValueExists(key, valueName))
        return true;
    return CRegistryUtils::WriteString(key, valueName, value);
}

bool CApplicationDataModel::WriteUserDword(HKEY key, const std::string &valueName, int value,
                                           int defaultValue)
{
    if (value == defaultValue && !ValueExists(key, valueName))
        return true;
    return CRegistryUtils::WriteInt(key, valueName, value);
}

void CApplicationDataModel::UpdateServiceAvailability(const SServiceFlags &flags)
{
    CServiceConfig *config = CServiceConfig::GetInstance();
    CSingleLock lock(&config->GetLock());
    for (std::size_t position = 0; position < SServiceFlags::SERVICE_COUNT; ++position)
        if (flags[position])
            config->GetServiceRecord(position).SetAvailability('E');
}
