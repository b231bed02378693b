#pragma once
// The user's Outlook contacts as the stand-ins of Outlook and of its message stores read them: a
// per-user data file with one contact per line, its values separated by tabs. The first value
// marks a contact of a store's default Contacts folder ("D"; anything else: another contact
// folder); the ten values after it are, in order, the display name, given name, last name, home,
// business, extension, primary and mobile numbers, and the hexadecimal entry identifiers of the
// item and of its message store. Lines that begin with "#" are comments.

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

struct SStoredContact {
    bool defaultFolder = true;
    std::array<std::string, keContactValueCount> values; // UTF-8
};

// "<user data folder>/outlook/contacts.txt".
std::string ContactStorePath();
// Every contact of the file, in file order; none when it cannot be read.
std::vector<SStoredContact> ReadContactStore(const std::string &path = ContactStorePath());
// Replaces the file (and makes its folder); false when it cannot be written.
bool WriteContactStore(const std::vector<SStoredContact> &contacts, const std::string &path = ContactStorePath());

} // namespace platform::outlook
