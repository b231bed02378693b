/*
 * Seeds the registry for a user with a given stored version and works out the settings expected
 * afterwards under each set of version rules. SeedUserOfVersion writes the user's and the
 * machine's keys from a case, After turns the same case into the expected SUserSettings, and
 * UserSettingsNow reads the registry into the same structure for comparison. Seeding and
 * expectation share their constants and the two form functions, so they change together. The
 * user's port and language differ from the installer's, so a result shows whose value it holds.
 */
#include "testing/support/StoredVersionCases.h"

#include "testing/support/LibraryChecks.h"
#include "testing/support/RegistrySeed.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace testing_support {
namespace {

constexpr const char *kProduct = "SOFTWARE\\QuorVel\\QX Vistrel";
// Marks an absent value in expected and read settings alike; no value seeded here is a bare "-",
// which would look the same.
constexpr const char *kMissing = "-";
constexpr const char *kOwnAddress = "mine.example";
constexpr const char *kOwnPort = "1111";
constexpr const char *kOwnLanguage = "Mine";
constexpr const char *kInstallersPort = "2300";
constexpr const char *kInstallersLanguage = "Installer's";
constexpr const char *kDialled = "5551234";

// Folds a missing key and a missing value into one mark, so a comparison does not depend on which
// of them is gone.
std::string Stored(const std::string &path, const char *name)
{
    const std::string text = RegistryText(HKEY_CURRENT_USER, path, name);
    return text == kNoRegistryKey || text == kNoRegistryValue ? std::string(kMissing) : text;
}

// A value as its text form shows it.
std::string StoredForm(const std::string &path, const char *name)
{
    return RegistryValueForm("HKCU\\" + path, name).value_or(kMissing);
}

std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// EVersionRules::None gets the second version too, but After does not use it there, as the outcome
// is then kKept.
const char *BuiltInVersion(EVersionRules rules) { return rules == EVersionRules::OutlookAddIn ? "18.0.77" : "20.0.29"; }

// The user's version and revision as seeded, in the registry's text form ("-" for none).
std::string VersionForm(const SStoredVersionCase &user)
{
    if (user.storedAs == SStoredVersionCase::kVersionAsNumber) {
        char number[16];
        // atoi stops at the first dot: "20.0.29" becomes 20, and the form is dword:00000014.
        std::snprintf(number, sizeof number, "%08x", unsigned(std::atoi(user.userVersion)));
        return std::string("dword:") + number;
    }
    // An empty userVersion means that no version is stored, not an empty text.
    return *user.userVersion ? Quoted(user.userVersion) : kMissing;
}

std::string RevisionForm(const SStoredVersionCase &user)
{
    return user.storedAs == SStoredVersionCase::kRevisionAsBytes ? "hex:33,00" : kMissing;
}

} // namespace

// GoogleTest finds this overload by argument-dependent lookup and uses it to show the settings in
// a failure message.
void PrintTo(const SUserSettings &settings, std::ostream *out)
{
    *out << "{version " << settings.version << ", revision " << settings.revision << ", hostAddress "
         << settings.hostAddress << ", hostPort " << settings.hostPort << ", language " << settings.language
         << ", dial history " << settings.dialHistory << "}";
}

SUserSettings SStoredVersionCase::After(EVersionRules rules) const
{
    // Without rules the settings stay as seeded. For "18.0.77", not retained, the add-in's rules
    // give kKept and the version stays, while the current rules give kReset, hence version
    // "20.0.29" and port 2300.
    const EOutcome outcome = rules == EVersionRules::None           ? kKept
                             : rules == EVersionRules::OutlookAddIn ? outlookAddIn
                                                                    : current;
    const std::string written = Quoted(BuiltInVersion(rules));
    const std::string installedRevision = "dword:00000000"; // the machine holds none
    switch (outcome) {
    case kKept:
        return {VersionForm(*this), RevisionForm(*this), kOwnAddress, kOwnPort, kOwnLanguage, kDialled};
    // The address is missing here because the machine's seed holds none to take its place, unlike
    // the port and the language.
    case kReset:
        return {written, installedRevision, kMissing, kInstallersPort, kInstallersLanguage, kMissing};
    case kRetained:
        return {written, installedRevision, kOwnAddress, kOwnPort, kOwnLanguage, kMissing};
    // The port and language, which the machine's seed holds, become the installer's; the address,
    // which it lacks, stays the user's.
    case kRetainedAndCopied:
        return {written, installedRevision, kOwnAddress, kInstallersPort, kInstallersLanguage, kMissing};
    case kRewritten:
        // A version seeded as a number is expected back as the rules' own text, so "18.0.77" under
        // the add-in's rules. One seeded as text stays as it was, "20.0.29" under either set.
        return {storedAs == kVersionAsNumber ? written : VersionForm(*this),
                installedRevision,
                kOwnAddress,
                kOwnPort,
                kOwnLanguage,
                kDialled};
    }
    return {};
}

// The table is built on the first call and lives until the process ends, so a caller may keep the
// reference.
const std::vector<SStoredVersionCase> &StoredVersionCases()
{
    using C = SStoredVersionCase;
    static const std::vector<SStoredVersionCase> cases{
        // name, user's version, retained, the add-in's rules, the current rules, how it is stored
        {"the add-in's version", "18.0.77", 0, C::kKept, C::kReset},
        {"the add-in's version, retained", "18.0.77", 1, C::kKept, C::kRetained},
        {"this release's version", "20.0.29", 0, C::kKept, C::kKept},
        {"an older version", "17.0.1", 0, C::kReset, C::kReset},
        {"an older version, retained", "17.0.1", 1, C::kRetained, C::kRetained},
        {"no version", "", 0, C::kReset, C::kReset},
        {"no version, retained", "", 1, C::kRetainedAndCopied, C::kRetainedAndCopied},
        {"this release's version stored as a number", "20.0.29", 0, C::kRewritten, C::kRewritten,
         C::kVersionAsNumber},
        {"this release's revision stored as bytes", "20.0.29", 0, C::kRewritten, C::kRewritten,
         C::kRevisionAsBytes},
    };
    return cases;
}

void SeedUserOfVersion(const SStoredVersionCase &user)
{
    const std::string product = kProduct;
    // Deleting the user's whole key first keeps values of an earlier case from showing up in this
    // one.
    std::string text = "[-HKCU\\" + product + "]\n[HKCU\\" + product + "]\n";
    // The forms already carry their quotes or type, so they go in as they are; a missing one
    // leaves its line out.
    for (const auto &[name, form] :
         {std::pair{"version", VersionForm(user)}, std::pair{"revision", RevisionForm(user)}})
        if (form != kMissing)
            text += std::string("\"") + name + "\"=" + form + "\n";
    text += "[HKCU\\" + product + "\\User Settings]\n\"hostAddress\"=\"" + kOwnAddress + "\"\n\"hostPort\"=\"" +
            kOwnPort + "\"\n[HKCU\\" + product + "\\User Settings\\Language]\n\"langExt\"=\"en_US\"\n" +
            "\"langCustomDisplayName\"=\"" + kOwnLanguage + "\"\n[HKCU\\" + product +
            "\\User Settings\\History]\n\"dialedNumber1\"=\"" + kDialled + "\"\n";
    // On the machine's side version and revision are removed one by one and User Settings is
    // replaced whole, while other contents of the product key stay. The retain flag is appended to
    // seven zeros, so it must be a single digit: 1 gives dword:00000001.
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
    // Version and revision are read in their text form because it shows the type: a number reads
    // as dword:00000014, a text in quotes. The values are positional, so their order must follow
    // the fields of SUserSettings.
    return {StoredForm(product, "version"),
            StoredForm(product, "revision"),
            Stored(settings, "hostAddress"),
            Stored(settings, "hostPort"),
            Stored(settings + "\\Language", "langCustomDisplayName"),
            Stored(settings + "\\History", "dialedNumber1")};
}

} // namespace testing_support
