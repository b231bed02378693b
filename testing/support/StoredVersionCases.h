#pragma once
// A user whom a deliverable meets as it starts, with the version their settings were last written
// with, and what the deliverable's settings store leaves of those settings: the cases that each
// deliverable's test runs through its host, one table for every set of version rules.
//
// The machine holds no installed version (the store's built-in one stands in for it), the
// installer's user settings (hostPort "2300", a language) and retainUserSettings; the user has
// settings of their own (hostAddress "mine.example", hostPort "1111"), a language and a dial
// history. For example:
//
//     for (const SStoredVersionCase &c : StoredVersionCases()) {
//         SeedUserOfVersion(c);
//         ... start the deliverable as its host does, and end it ...
//         EXPECT_EQ(UserSettingsNow(), c.After(EVersionRules::Current)) << c.name;
//     }

#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

// The version check a deliverable's store runs at its start.
enum class EVersionRules {
    // The Outlook add-in's older store: built-in version 18.0.77; it acts only on an empty or
    // older user version, and copies the installer's user settings only for a first run or when
    // the user's are not retained.
    OutlookAddIn,
    // The store of this release: built-in version 20.0.29; any other user version (or revision)
    // is acted on.
    Current,
    // No store at all (the contact loader): nothing is checked.
    None,
};

// What a user's settings hold: each value, or "-" when it is missing. The version and revision
// are in the registry's text form ("\"20.0.29\"", "dword:00000000"), which shows their type.
struct SUserSettings {
    std::string version;     // the product key's "version"
    std::string revision;    // the product key's "revision"
    std::string hostAddress; // the user's own setting
    std::string hostPort;    // the user's own "1111", or the installer's "2300"
    std::string language;    // "Mine" or the installer's "Installer's"
    std::string dialHistory; // the history's "dialedNumber1"

    bool operator==(const SUserSettings &) const = default;
};
void PrintTo(const SUserSettings &settings, std::ostream *out);

struct SStoredVersionCase {
    // What a start does to the user's settings.
    enum EOutcome {
        kKept,              // nothing changes
        kReset,             // the store's version written, history and settings deleted, the installer's copied
        kRetained,          // the store's version written, history deleted, settings kept, nothing copied
        kRetainedAndCopied, // as kRetained, with the installer's settings copied over the user's
        kRewritten,         // as kKept, the value of another type written in its own (as the store's)
    };
    // How the user's version is stored: as a release writes it (a text, no revision), or with one
    // value in another type than its own.
    enum EStoredAs {
        kAsWritten,
        kVersionAsNumber, // "version" is a REG_DWORD of the version's first number
        kRevisionAsBytes, // "revision" is binary, the bytes of the text "3" (no number)
    };

    const char *name;
    const char *userVersion; // "" for a user whose settings hold no version
    int retainUserSettings;
    EOutcome outlookAddIn;
    EOutcome current;
    EStoredAs storedAs = kAsWritten;

    // The user's settings after a start under `rules`.
    SUserSettings After(EVersionRules rules) const;
};

// The users of versions 18.0.77 (the add-in's), 20.0.29 (this release's), 17.0.1 (older than
// both) and none, with and without retained settings, and users of this release whose version or
// revision is stored in another type.
const std::vector<SStoredVersionCase> &StoredVersionCases();

// Replaces the user's product settings by those of the case's user, and the machine's version
// and installer settings as described above.
void SeedUserOfVersion(const SStoredVersionCase &user);
// The user's settings as stored now.
SUserSettings UserSettingsNow();

} // namespace testing_support
