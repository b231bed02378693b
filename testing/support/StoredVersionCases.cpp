#include "testing/support/StoredVersionCases.h"

#include "testing/support/LibraryChecks.h"
#include "testing/support/RegistrySeed.h"

namespace testing_support {
namespace {

constexpr const char *kProduct = "SOFTWARE\\QuorVel\\QX Vistrel";
constexpr const char *kMissing = "-";
constexpr const char *kOwnAddress = "mine.example";
constexpr const char *kOwnPort = "1111";
constexpr const char *kOwnLanguage = "Mine";
constexpr const char *kInstallersPort = "2300";
constexpr const char *kInstallersLanguage = "Installer's";
constexpr const char *kDialled = "5551234";

std::string Stored(const std::string &path, const char *name)
{
    const std::string text = RegistryText(HKEY_CURRENT_USER, path, name);
    return text == kNoRegistryKey || text == kNoRegistryValue ? std::string(kMissing) : text;
}

const char *BuiltInVersion(EVersionRules rules) { return rules == EVersionRules::OutlookAddIn ? "18.0.77" : "20.0.29"; }

} // namespace

void PrintTo(const SUserSettings &settings, std::ostream *out)
{
    *out << "{version " << settings.version << ", hostAddress " << settings.hostAddress << ", hostPort "
         << settings.hostPort << ", language " << settings.language << ", dial history " << settings.dialHistory
         << "}";
}

SUserSettings SStoredVersionCase::After(EVersionRules rules) const
{
    const EOutcome outcome = rules == EVersionRules::None           ? kKept
                             : rules == EVersionRules::OutlookAddIn ? outlookAddIn
                                                                    : current;
    const std::string written = BuiltInVersion(rules);
    switch (outcome) {
    case kKept:
        return {*userVersion ? userVersion : kMissing, kOwnAddress, kOwnPort, kOwnLanguage, kDialled};
    case kReset:
        return {written, kMissing, kInstallersPort, kInstallersLanguage, kMissing};
    case kRetained:
        return {written, kOwnAddress, kOwnPort, kOwnLanguage, kMissing};
    case kRetainedAndCopied:
        return {written, kOwnAddress, kInstallersPort, kInstallersLanguage, kMissing};
    }
    return {};
}

const std::vector<SStoredVersionCase> &StoredVersionCases()
{
    using C = SStoredVersionCase;
    static const std::vector<SStoredVersionCase> cases{
        // name, user's version, retained, the add-in's rules, the current rules
        {"the add-in's version", "18.0.77", 0, C::kKept, C::kReset},
        {"the add-in's version, retained", "18.0.77", 1, C::kKept, C::kRetained},
        {"this release's version", "20.0.29", 0, C::kKept, C::kKept},
        {"an older version", "17.0.1", 0, C::kReset, C::kReset},
        {"an older version, retained", "17.0.1", 1, C::kRetained, C::kRetained},
        {"no version", "", 0, C::kReset, C::kReset},
        {"no version, retained", "", 1, C::kRetainedAndCopied, C::kRetainedAndCopied},
    };
    return cases;
}

void SeedUserOfVersion(const SStoredVersionCase &user)
{
    const std::string product = kProduct;
    std::string text = "[-HKCU\\" + product + "]\n[HKCU\\" + product + "]\n";
    if (*user.userVersion)
        text += std::string("\"version\"=\"") + user.userVersion + "\"\n";
    text += "[HKCU\\" + product + "\\User Settings]\n\"hostAddress\"=\"" + kOwnAddress + "\"\n\"hostPort\"=\"" +
            kOwnPort + "\"\n[HKCU\\" + product + "\\User Settings\\Language]\n\"langExt\"=\"en_US\"\n" +
            "\"langCustomDisplayName\"=\"" + kOwnLanguage + "\"\n[HKCU\\" + product +
            "\\User Settings\\History]\n\"dialedNumber1\"=\"" + kDialled + "\"\n";
    text += "[HKLM\\" + product + "]\n\"version\"=-\n\"revision\"=-\n[-HKLM\\" + product + "\\User Settings]\n[HKLM\\" +
            product + "\\User Settings]\n\"hostPort\"=\"" + kInstallersPort + "\"\n[HKLM\\" + product +
            "\\User Settings\\Language]\n\"langExt\"=\"en_US\"\n\"langCustomDisplayName\"=\"" +
            kInstallersLanguage + "\"\n[HKLM\\" + product + "\\Application Settings]\n" +
            "\"retainUserSettings\"=dword:0000000" + std::to_string(user.retainUserSettings) + "\n";
    SeedRegistry(text);
}

SUserSettings UserSettingsNow()
{
    const std::string product = kProduct;
    const std::string settings = product + "\\User Settings";
    return {Stored(product, "version"), Stored(settings, "hostAddress"), Stored(settings, "hostPort"),
            Stored(settings + "\\Language", "langCustomDisplayName"),
            Stored(settings + "\\History", "dialedNumber1")};
}

} // namespace testing_support
