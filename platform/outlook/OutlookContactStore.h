#pragma once
// The user's Outlook contacts as the stand-ins of Outlook and of its message stores read them: a
// per-user data file with one contact per line, its values separated by tabs. The first value
// marks a contact of a store's default Contacts folder ("D"; anything else: another contact
// folder); the ten values after it are, in order, the display name, given name, last name, home,
// business, extension, primary and mobile numbers, and the hexadecimal entry identifiers of the
// item and of its message store. Two optional values may follow: the path of the item's folder
// within its store ("Mail/Clients"; empty: the store's own folder for its mark) and its kind
// ("contact", the default, or "list" for a distribution list). Lines that begin with "#" are
// comments.

#include <array>
#include <string>
#include <vector>

namespace platform::outlook {

enum EContactValue {
    keDisplayName,
    keGivenName,
    keLastName,
    keHomePhone,
    keBusinessPhone,
    keExtension,
    kePrimaryPhone,
    keMobilePhone,
    keEntryId,
    keStoreEntryId,
    keContactValueCount
};

enum class EContactKind { Contact, DistributionList };

struct SStoredContact {
    bool defaultFolder = true;
    std::array<std::string, keContactValueCount> values; // UTF-8
    std::string folder;
    EContactKind kind = EContactKind::Contact;
    std::size_t line = 0; // its line in the file read, from 1
};

// "<user data folder>/outlook/contacts.txt".
std::string ContactStorePath();
// "<user data folder>/outlook/mapi.txt": the profiles, stores and folders in which the MAPI
// stand-in (hosts/mapi_provider) serves the contacts.
std::string MapiLayoutPath();
// Every contact of the file, in file order; none when it cannot be read. A line of an unknown
// kind is left out, and the first such line is described in `error` ("line 4: ...") when given.
std::vector<SStoredContact> ReadContactStore(const std::string &path = ContactStorePath(),
                                             std::string *error = nullptr);
// The values of a line of the store's files (this one and the MAPI layout), split at each tab.
std::vector<std::string> SplitTabs(const std::string &line);

// Replaces the file (and makes its folder); false when it cannot be written.
bool WriteContactStore(const std::vector<SStoredContact> &contacts, const std::string &path = ContactStorePath());

} // namespace platform::outlook
