// CApplicationDataModel: the machine-wide application settings, the branding links and the
// version check of the stored settings against the installed version.

#include "core/ApplicationDataModel.h"

#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "core/RegistryUtils.h"
#include "core/ScopedRegistryKey.h"
#include "core/SecurityManager.h"
#include "core/Utils.h"
#include "platform/registry/Hives.h"
#include "platform/registry/RegistryTransaction.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace {

constexpr const char *kClassName = "CApplicationDataModel";
constexpr const char *kCheckVersion = "CheckVersionSettings";
constexpr const char *kDefaultUpdaterPath =
    "C:\\Program Files\\QuorVel\\CalVora Vistrel Enterprise\\WiseUpdt.EXE";
constexpr const char *kEmptyLink = "EMPTY";
constexpr int kWhite = 0xFFFFFF;
// The button-face colour of the desktop (light grey, 0xBBGGRR), which stands in for white.
constexpr int kButtonFaceColor = 0xF0F0F0;
constexpr int kRevisionMax = 99;
constexpr std::size_t kMaxBinaryCopy = 256;
constexpr DWORD kMaxValueName = 256; // 255 characters and the terminating zero

int InRangeOr(int value, int low, int high, int fallback)
{
    return value < low || value > high ? fallback : value;
}

// A key of the machine hive, closed when the object goes.
class CMachineKey : public CScopedRegistryKey {
public:
    explicit CMachineKey(const std::string &path) : CScopedRegistryKey(Hive::Machine, path) {}
};

void LogCheck(int level, const std::string &text) { LogEntry(level, kClassName, kCheckVersion, text); }

// The version's components up to the first one that is not a number; `complete` says whether
// the whole text was read.
std::vector<long> VersionComponents(std::string text, bool &complete)
{
    for (char &c : text)
        if (c == '.')
            c = ' ';
    std::istringstream stream(text);
    std::vector<long> components;
    long component = 0;
    while (stream >> component)
        components.push_back(component);
    complete = stream.eof();
    return components;
}

// <0 when a is smaller, >0 when greater, 0 when equal. A missing component reads as 0; the
// comparison ends where either text stops being numeric.
int CompareVersions(const std::string &a, const std::string &b)
{
    bool leftComplete = true, rightComplete = true;
    const std::vector<long> left = VersionComponents(a, leftComplete);
    const std::vector<long> right = VersionComponents(b, rightComplete);
    std::size_t count = std::max(left.size(), right.size());
    if (!leftComplete)
        count = std::min(count, left.size());
    if (!rightComplete)
        count = std::min(count, right.size());
    for (std::size_t i = 0; i < count; ++i) {
        const long l = i < left.size() ? left[i] : 0;
        const long r = i < right.size() ? right[i] : 0;
        if (l != r)
            return l < r ? -1 : 1;
    }
    return 0;
}

std::string FullVersion(const std::string &version, DWORD revision)
{
    return version + "." + std::to_string(int(revision));
}

// False when the value could not be read.
bool CopyValue(HKEY source, HKEY target, const std::string &name, DWORD type, DWORD size)
{
    using EValueRead = CRegistryUtils::EValueRead;
    EValueRead read = EValueRead::Read;
    if (type == REG_SZ) {
        const std::string text = CRegistryUtils::ReadString(source, name, "", read);
        if (read != EValueRead::Failed)
            CRegistryUtils::WriteString(target, name, text);
    } else if (type == REG_DWORD) {
        const int number = CRegistryUtils::ReadInt(source, name, 0, read);
        if (read != EValueRead::Failed)
            CRegistryUtils::WriteInt(target, name, number);
    } else if (type == REG_BINARY && size <= kMaxBinaryCopy) {
        std::vector<BYTE> data(kMaxBinaryCopy);
        DWORD length = DWORD(data.size());
        if (RegQueryValueExA(source, name.c_str(), nullptr, nullptr, data.data(), &length) != ERROR_SUCCESS)
            return false;
        RegSetValueExA(target, name.c_str(), 0, REG_BINARY, data.data(), length);
    }
    return read != EValueRead::Failed;
}

// The version and revision the user's settings were last written with, as stored; either may be
// stored in another type than its own, which says nothing about the release that wrote them.
struct SStoredVersion {
    std::string version; // cut before its third "."; empty when missing
    DWORD revision = 0;
    bool versionUnreadable = false;
    bool revisionUnreadable = false;
    bool readFailed = false; // the user key could not be read: nothing is known
};

SStoredVersion ReadStoredVersion(const std::string &productKeyPath)
{
    using EValueRead = CRegistryUtils::EValueRead;
    SStoredVersion stored;
    const EValueRead versionRead = CRegistryUtils::ReadHKCUString(productKeyPath, "version", stored.version);
    stored.versionUnreadable = versionRead == EValueRead::OtherType;
    stored.version = CUtils::TrimVersion(stored.version);
    DWORD revision = 0;
    const EValueRead revisionRead = CRegistryUtils::ReadHKCUInt(productKeyPath, "revision", revision);
    stored.revision = revisionRead == EValueRead::Read ? revision : 0;
    stored.revisionUnreadable = revisionRead == EValueRead::OtherType;
    stored.readFailed = versionRead == EValueRead::Failed || revisionRead == EValueRead::Failed;
    return stored;
}

// A stored value that cannot be read is neither a new installation nor an upgrade: the settings
// are taken as written by this installation and kept. An unreadable version leaves the revision
// nothing to count against, so both are taken; an unreadable revision alone leaves the version
// to decide.
void TakeUnreadableAsInstalled(SStoredVersion &user, const std::string &installedVersion,
                               DWORD installedRevision)
{
    if (user.versionUnreadable) {
        LogCheck(LOG_WARNING, "The user's \"version\" is not stored as text, so the release that wrote the "
                              "settings is unknown: they are kept as this installation's, whose version and "
                              "revision are written in their own types.");
        user.version = installedVersion;
        user.revision = installedRevision;
    }
    if (user.revisionUnreadable) {
        LogCheck(LOG_WARNING, "The user's \"revision\" is not stored as a number: it counts as the installed "
                              "revision and is written again as a number.");
        user.revision = installedRevision;
    }
}

// With nothing else to do, the values that could not be read are written in their own types, so
// that the next start reads them.
void WriteUnreadableAgain(const std::string &productKeyPath, const SStoredVersion &user)
{
    if (!user.versionUnreadable && !user.revisionUnreadable)
        return;
    HKEY key = nullptr;
    if (!CRegistryUtils::OpenHKCUKey(key, productKeyPath))
        return;
    if (user.versionUnreadable)
        CRegistryUtils::WriteString(key, "version", user.version);
    CRegistryUtils::WriteInt(key, "revision", int(user.revision));
    CRegistryUtils::CloseKey(key);
}

} // namespace

// How the version check inside its transaction ended.
enum class CApplicationDataModel::EVersionCheck {
    NotRead,    // the user's version could not be read: nothing was written
    Unchanged,  // the settings are the installed version's
    Updated,    // upgraded, downgraded or reset
    NeedsWrite, // found without the write lock: the check has something to write
};

// What the version check does, by build of the store.
struct CApplicationDataModel::SVersionRules {
    EStoreBuild build;
    const char *builtInVersion; // the version of the release, used while the installer has written none
    bool upgradesOnly;          // a user version that is not smaller than the installed one is kept
    const char *unchangedText;  // logged, with both full versions, when nothing is to do
    bool copyOnRevisionChange;  // a new revision also copies the installer's user settings
};

const CApplicationDataModel::SVersionRules &CApplicationDataModel::Rules() const
{
    static constexpr SVersionRules kVersionRules[] = {
        {EStoreBuild::Current, "20.0.29", false, "No upgrade or downgrade available.", true},
        {EStoreBuild::OutlookAddIn, "18.0.77", true, "No upgrade available.", false},
    };
    for (const SVersionRules &rules : kVersionRules)
        if (rules.build == m_build)
            return rules;
    return kVersionRules[0];
}

void CApplicationDataModel::SetDefaultApplicationSettings()
{
    m_configData.SetRetryInterval(15000);
    m_configData.SetLoginInterval(10000);
    m_configData.SetLoginTimeout(10000);
    m_configData.SetServiceInterval(2000);
    m_configData.SetSpPath("");
    m_configData.SetSpPort("3674");
    m_configData.SetLangExt("");
    m_configData.SetBackColor(kWhite);
    m_configData.SetBaseDirectory(DefaultBaseDirectory());
    m_configData.SetKeepAlive(0);
    m_configData.SetLogoText("");
    m_configData.SetLogoToolTip("");
    m_configData.SetLogFileSizeMax(10);
    m_configData.SetLogLevel(1);
    m_configData.SetRevision(0);
    m_configData.SetAutoAnswerLA(false);
    m_configData.SetGroupDirectoryOnly(false);
}

void CApplicationDataModel::LoadApplicationSettings()
{
    SetDefaultApplicationSettings();
    HKEY key = nullptr;
    if (CRegistryUtils::OpenHKCUKeyToRead(key, GetUserSettingsKeyPath()) ==
        CRegistryUtils::EValueRead::Failed)
        return;
    m_configData.SetLogFileSizeMax(InRangeOr(CRegistryUtils::ReadInt(key, "logFileSizeMax", 10), 1, 99, 10));
    m_configData.SetLogLevel(InRangeOr(CRegistryUtils::ReadInt(key, "logLevel", 1), 0, 4, 1));
    m_configData.SetAutoAnswerLA(CRegistryUtils::ReadInt(key, "autoAnswerLA", 0) != 0);
    m_configData.SetGroupDirectoryOnly(CRegistryUtils::ReadInt(key, "groupDirectoryOnly", 0) != 0);
    CRegistryUtils::CloseKey(key);
    if (LoadProductSettings() && LoadMachineApplicationSettings()) {
        LoadCustomSettings();
    }
}

bool CApplicationDataModel::LoadProductSettings()
{
    const CMachineKey key(m_productKeyPath);
    if (!key.IsOpen()) {
        m_configData.SetRevision(0);
        return false;
    }
    const int revision = CRegistryUtils::ReadInt(key.Get(), "revision", 0);
    m_configData.SetRevision(revision > kRevisionMax ? 0 : revision);
    const std::string version = CRegistryUtils::ReadString(key.Get(), "version", "");
    m_configData.SetVersion(version.empty() ? Rules().builtInVersion : version);
    m_configData.SetFriendlyVersion(CRegistryUtils::ReadString(key.Get(), "friendlyVersion", ""));
    return true;
}

bool CApplicationDataModel::LoadMachineApplicationSettings()
{
    const std::string path = m_productKeyPath + "\\Application Settings";
    const CMachineKey key(path);
    if (!key.IsOpen()) {
        m_configData.SetRetryInterval(15000);
        return false;
    }
    const HKEY k = key.Get();
    m_configData.SetUpdateURL(CRegistryUtils::ReadString(k, "updateURL", ""));
    m_configData.SetInstallUpdaterPath(
        CRegistryUtils::ReadString(k, "installUpdaterPath", kDefaultUpdaterPath));
    DWORD retryInterval = 15000;
    CUtils::GetHKLMInt(path, "retryInterval", retryInterval);
    m_configData.SetRetryInterval(InRangeOr(int(retryInterval), 5000, 300000, 15000));
    m_configData.SetBaseDirectory(CRegistryUtils::ReadString(k, "baseDirectory", DefaultBaseDirectory()));
    m_configData.SetLoginInterval(std::max(CRegistryUtils::ReadInt(k, "loginInterval", 10000), 10000));
    m_configData.SetHTMLInterval(InRangeOr(CRegistryUtils::ReadInt(k, "HTMLInterval", 500), 100, 10000, 500));
    m_configData.SetLoginTimeout(
        InRangeOr(CRegistryUtils::ReadInt(k, "loginTimeout", 10000), 1, 300000, 10000));
    m_configData.SetServiceInterval(CRegistryUtils::ReadInt(k, "serviceInterval", 2000));
    m_configData.SetSpPort(CRegistryUtils::ReadString(k, "spPort", "3674"));
    const std::string spPath = CRegistryUtils::ReadString(k, "spPath", "");
    m_configData.SetSpPath(spPath.empty() ? GetBinFilePath(m_programFileName) : spPath);
    const int keepAlive = CRegistryUtils::ReadInt(k, "keepAlive", 0);
    m_configData.SetKeepAlive(keepAlive != 0 && keepAlive < 60000 ? 60000 : keepAlive);
    return true;
}

void CApplicationDataModel::LoadCustomSettings()
{
    int color = kButtonFaceColor;
    {
        const CMachineKey custom(m_productKeyPath + "\\Application Settings\\Custom");
        if (custom.IsOpen()) {
            m_configData.SetLangExt(CRegistryUtils::ReadString(custom.Get(), "langExt", ""));
            const int stored = CRegistryUtils::ReadInt(custom.Get(), "backColor", kWhite);
            color = stored == kWhite ? kButtonFaceColor : stored;
        }
    }
    m_configData.SetBackColor(color);
    const CMachineKey links(LinksKeyPath());
    m_configData.SetLogoText(links.IsOpen() ? CRegistryUtils::ReadString(links.Get(), "logoText", "") : "");
    m_configData.SetLogoToolTip(links.IsOpen() ? CRegistryUtils::ReadString(links.Get(), "logoToolTip", "")
                                               : "");
}

std::string CApplicationDataModel::LinksKeyPath() const
{
    return m_productKeyPath + "\\Application Settings\\Custom\\Links";
}

std::string CApplicationDataModel::ReadLinkText(const std::string &valueName) const
{
    const CMachineKey links(LinksKeyPath());
    return links.IsOpen() ? CRegistryUtils::ReadString(links.Get(), valueName, kEmptyLink) : kEmptyLink;
}

std::string CApplicationDataModel::GetLinkWebpageURL(int index) const
{
    return ReadLinkText("webpageURL" + std::to_string(index + 1));
}

std::string CApplicationDataModel::GetLinkWebpageText(int index) const
{
    return ReadLinkText("webpageText" + std::to_string(index + 1));
}

std::string CApplicationDataModel::GetLinkWebpageToolTip(int index) const
{
    return ReadLinkText("webpageToolTip" + std::to_string(index + 1));
}

std::string CApplicationDataModel::GetLinkDelayWebpageURL() const { return ReadLinkText("delayWebpageURL"); }

bool CApplicationDataModel::GetLinkWebpageIsNewGroup(int index) const
{
    const CMachineKey links(LinksKeyPath());
    return links.IsOpen() &&
           CRegistryUtils::ReadInt(links.Get(), "webpageIsNewGroup" + std::to_string(index + 1), 0) != 0;
}

int CApplicationDataModel::GetLinkDelayWebpageInterval() const
{
    const CMachineKey links(LinksKeyPath());
    return links.IsOpen() ? CRegistryUtils::ReadInt(links.Get(), "delayWebpageInterval", -1) : -1;
}

bool CApplicationDataModel::IsVersionGreater(const std::string &a, const std::string &b)
{
    return CompareVersions(a, b) > 0;
}

bool CApplicationDataModel::IsVersionLess(const std::string &a, const std::string &b)
{
    return CompareVersions(a, b) < 0;
}

void CApplicationDataModel::CheckVersionSettings()
{
    // The version is read in the transaction that rewrites it: a second process starting at the
    // same time waits for it and then finds the settings up to date, so only one of them upgrades.
    // A process that dies half-way leaves the old settings or the new ones, never the new version
    // beside deleted settings, which the next start would then keep.
    // Most starts find the settings up to date, which is read without the hive's write lock: a
    // start behind another process's save waits for it only when it has something to write.
    if (CheckUserVersion(false) != EVersionCheck::NeedsWrite)
        return;
    platform::registry::CRegistryTransaction check(platform::registry::UserHive());
    const EVersionCheck outcome = CheckUserVersion(true);
    if (outcome == EVersionCheck::NotRead)
        return;
    if (!check.Commit()) {
        LogCheck(LOG_ERROR, "The user's settings could not be updated: they are left as they were and "
                            "checked again at the next start.");
        return;
    }
    if (outcome == EVersionCheck::Updated)
        ImportZRSAndLDAPCert();
}

CApplicationDataModel::EVersionCheck CApplicationDataModel::CheckUserVersion(bool mayWrite)
{
    const SVersionRules &rules = Rules();
    SStoredVersion user = ReadStoredVersion(m_productKeyPath);
    if (user.readFailed) {
        // A user key that cannot be read says nothing of the release that wrote the settings: it
        // is no first run, whose reset would delete them.
        LogCheck(LOG_ERROR, "The version of the user's settings could not be read: the settings are left as "
                            "they are and checked again at the next start.");
        return EVersionCheck::NotRead;
    }
    std::string installedVersion;
    DWORD installedRevision = 0;
    using EValueRead = CRegistryUtils::EValueRead;
    const auto unknown = [](EValueRead read) {
        return read == EValueRead::Failed || read == EValueRead::OtherType;
    };
    if (unknown(CRegistryUtils::ReadHKLMString(m_productKeyPath, "version", installedVersion)) ||
        unknown(CRegistryUtils::ReadHKLMInt(m_productKeyPath, "revision", installedRevision))) {
        // An installation that cannot be read is neither this release nor another: comparing with
        // a version that stands in for it could upgrade, and so delete, what the user has.
        LogCheck(LOG_ERROR, "The installed version could not be read from the machine's settings: the user's "
                            "settings are left as they are and checked again at the next start.");
        return EVersionCheck::NotRead;
    }
    // Without an installed version every start would look like a new installation (history
    // deleted, settings reset): the version this release loads with stands in for it.
    if (installedVersion.empty())
        installedVersion = rules.builtInVersion;
    installedVersion = CUtils::TrimVersion(installedVersion);
    const std::string installedFull = FullVersion(installedVersion, installedRevision);
    const auto unchangedFor = [&](const SStoredVersion &stored) {
        const int comparison = CompareVersions(FullVersion(stored.version, stored.revision), installedFull);
        return !stored.version.empty() &&
               (rules.upgradesOnly ? comparison >= 0
                                   : comparison == 0 && stored.revision == installedRevision);
    };
    // Settings of a release before 13 hold the password under the legacy pass phrase.
    const auto legacyPassword = [](const SStoredVersion &stored) {
        return std::atoi(CUtils::GetMajorVersionString(stored.version).c_str()) < 13;
    };
    if (!mayWrite &&
        (user.versionUnreadable || user.revisionUnreadable || legacyPassword(user) || !unchangedFor(user)))
        return EVersionCheck::NeedsWrite;
    TakeUnreadableAsInstalled(user, installedVersion, installedRevision);
    LogCheck(LOG_DEBUG, user.version);
    LogCheck(LOG_DEBUG, installedVersion);

    const bool revisionsDiffer = user.revision != installedRevision;
    const std::string userFull = FullVersion(user.version, user.revision);
    LogCheck(LOG_DEBUG, userFull);
    LogCheck(LOG_DEBUG, installedFull);

    if (legacyPassword(user))
        UpgradeStoredPassword();

    if (unchangedFor(user)) {
        LogCheck(LOG_INFO,
                 std::string(rules.unchangedText) + " CU Version: " + userFull + ", LM Version: " + installedFull);
        WriteUnreadableAgain(m_productKeyPath, user);
        return EVersionCheck::Unchanged;
    }
    HKEY key = nullptr;
    if (CRegistryUtils::OpenHKCUKey(key, m_productKeyPath)) {
        CRegistryUtils::WriteString(key, "version", installedVersion);
        CRegistryUtils::WriteInt(key, "revision", int(installedRevision));
        CRegistryUtils::CloseKey(key);
    }
    RegDeleteKeyA(HKEY_CURRENT_USER, kHistoryKey);

    DWORD retain = 0;
    const EValueRead retainRead =
        CRegistryUtils::ReadHKLMInt(kFixedApplicationSettingsKey, "retainUserSettings", retain);
    if (retainRead == EValueRead::Failed) {
        // A setting that could not be read never deletes the user's settings, nor half-copies the
        // installer's over them: the check is left for the next start, and nothing it wrote stays.
        LogCheck(LOG_ERROR, "The machine's \"retainUserSettings\" could not be read: the user's settings are "
                            "left as they are and checked again at the next start.");
        return EVersionCheck::NotRead;
    }
    if (retainRead == EValueRead::OtherType) {
        // Stored in a form that is no number: it reads so at every start, and never deletes.
        LogCheck(LOG_ERROR, "The machine's \"retainUserSettings\" could not be read: the user's settings are "
                            "retained.");
        retain = 1;
    } else if (retainRead == EValueRead::Missing) {
        retain = 0;
    }
    if (retain != 0) {
        LogCheck(LOG_INFO, "HKCU.UserSettings retained");
    } else {
        LogCheck(LOG_INFO, "Nuking HKCU.UserSettings");
        RegDeleteKeyA(HKEY_CURRENT_USER, kLanguageKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, kFixedUserSettingsKey);
    }
    if (user.version.empty() || retain == 0 || (revisionsDiffer && rules.copyOnRevisionChange)) {
        LogCheck(LOG_DEBUG, "HKLM UserSettings are copied");
        if (!CopyDefaultUserSettings()) {
            // Half the installer's settings over the user's, or none after the user's were
            // deleted, is neither the old set nor the new one: nothing this check wrote stays.
            LogCheck(LOG_ERROR, "The installer's settings could not be read from the machine's settings: the "
                                "user's settings are left as they are and checked again at the next start.");
            return EVersionCheck::NotRead;
        }
    }
    return EVersionCheck::Updated;
}

// Re-encrypts a password stored under the legacy pass phrase with the current one. A password
// that the current phrase already opens, or that neither phrase opens, is left as it is: the
// upgrade must never replace a stored password by an empty or unreadable one.
void CApplicationDataModel::UpgradeStoredPassword()
{
    LogCheck(LOG_DEBUG, "version < 13, so upgrading password algorithm and value.");
    try {
        std::string stored;
        CRegistryUtils::GetHKCUString(GetUserSettingsKeyPath(), "password", stored);
        if (stored.empty())
            return;
        const std::string legacyPlain = CSecurityManager::DecryptLegacy(stored);
        if (!legacyPlain.empty()) {
            const std::string upgraded = CSecurityManager::Encrypt(legacyPlain);
            if (upgraded == CSecurityManager::kNotEncrypted)
                LogCheck(LOG_ERROR, "The password cannot be encrypted now; it is left under the legacy phrase.");
            else
                CRegistryUtils::SetHKCUString(GetUserSettingsKeyPath(), "password", upgraded);
        } else if (CSecurityManager::Decrypt(stored).empty()) {
            LogCheck(LOG_WARNING, "The stored password cannot be decrypted; it is left unchanged.");
        }
    } catch (const std::exception &error) {
        LogCheck(LOG_ERROR, std::string("Password upgrade failed: ") + error.what());
    }
}

bool CApplicationDataModel::CopyDefaultUserSettings()
{
    HKEY sourceKey = nullptr;
    const CRegistryUtils::EValueRead opened = CRegistryUtils::TryOpenHKLMKey(sourceKey, kFixedUserSettingsKey);
    if (opened != CRegistryUtils::EValueRead::Read)
        return opened == CRegistryUtils::EValueRead::Missing; // no installer's settings: nothing to copy
    const CScopedRegistryKey source(sourceKey);
    HKEY target = nullptr;
    if (!CRegistryUtils::OpenHKCUKey(target, kFixedUserSettingsKey))
        return true; // a write that fails fails the check's transaction
    DWORD subKeys = 0;
    bool read = RegQueryInfoKeyA(source.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                CopyRegistryValues(source.Get(), target);
    for (DWORD index = 0; read && index < subKeys; ++index) {
        char name[kMaxValueName] = {};
        DWORD nameSize = kMaxValueName;
        read = RegEnumKeyExA(source.Get(), index, name, &nameSize, nullptr, nullptr, nullptr, nullptr) ==
               ERROR_SUCCESS;
        const std::string subPath = std::string(kFixedUserSettingsKey) + "\\" + name;
        const CMachineKey sourceSub(subPath);
        read = read && sourceSub.IsOpen();
        HKEY targetSub = nullptr;
        if (!read || !CRegistryUtils::OpenHKCUKey(targetSub, subPath))
            continue;
        read = CopyRegistryValues(sourceSub.Get(), targetSub);
        CRegistryUtils::CloseKey(targetSub);
    }
    CRegistryUtils::CloseKey(target);
    return read;
}

bool CApplicationDataModel::CopyRegistryValues(HKEY source, HKEY target)
{
    DWORD values = 0;
    if (RegQueryInfoKeyA(source, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    for (DWORD index = 0; index < values; ++index) {
        char name[kMaxValueName] = {};
        DWORD nameSize = kMaxValueName;
        DWORD type = REG_NONE;
        DWORD size = 0;
        if (RegEnumValueA(source, index, name, &nameSize, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            !CopyValue(source, target, name, type, size))
            return false;
    }
    return true;
}

void CApplicationDataModel::ImportZRSAndLDAPCert()
{
    const auto info = [](const char *text) { LogEntryText(LOG_INFO, kClassName, "ImportZRSAndLDAPCert", text); };
    if (::access(GetBinFilePath("ZRSCert.cer").c_str(), F_OK) == 0) {
        info(CUtils::ImportCertificate("ZRSCert.cer", "QX Vistrel") ? "ZRSCert is imported to current user"
                                                                    : "ZRSCert imports failed to windows");
        info(CUtils::ExportCertificateToPEM("ZRSCert.pfx", "ZRSCert.pem", "QX Vistrel")
                 ? "ZRSCert is exported as ZRSCert.pem"
                 : "ZRSCert is failed to export ZRSCert.pem");
    }
    if (::access(GetBinFilePath("LDAPCert.cer").c_str(), F_OK) == 0) {
        info(CUtils::ImportCertificate("LDAPCert.cer", "TrustedPublisher")
                 ? "LDAP certifciate is imported"
                 : "LDAP certifciate is  not imported");
    }
}
