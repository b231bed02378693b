#pragma once
// The profiles, message stores, folders and items that the stand-in MAPI library serves, made at
// MAPIInitialize from the user's contact store and the layout file beside it (platform/outlook:
// ContactStorePath, MapiLayoutPath), one item a line, values separated by tabs, "#" comments:
//
//   profile <name> [default] [library=<file name>]
//       A profile; "library=" shows it only to the library loaded from a file of that name, so a
//       second copy registered for another mail client sees other profiles, or the same ones.
//   store <display name> <store id> [no-subtree] [no-inbox]
//       A store of the profile above it. One store listed in two profiles is the same store.
//   folder <store id> <path> <container class, or "-" for none> <entry id>
//       A folder below the store's IPM subtree, its path's parent ("Mail" of "Mail/Clients")
//       listed before it.
//
// Every store has an IPM subtree (PR_IPM_SUBTREE_ENTRYID, unless "no-subtree") and an Inbox
// ("Inbox", IPF.Note, the default receive folder, unless "no-inbox" or listed). The Inbox's
// PR_IPM_CONTACT_ENTRYID names the store's folder "Contacts" when it has one. Each contact lives in
// the folder its line names, else in "Contacts" when it is marked "D", else in "Suggested
// Contacts"; that folder must be in its store. Without a layout file there is one profile,
// "Outlook", with one store per store id of the contacts, in their order, holding Inbox, Contacts
// (IPF.Contact) and Suggested Contacts (IPF.Contact).
//
// Identifiers are upper-case hexadecimal texts of even length, as a loader writes them. Folders
// that no line lists have the store id followed by 01 (the IPM subtree), 02 (Inbox),
// 03 (Contacts) and 04 (Suggested Contacts). Rows and folders keep the order of the files. A
// value that is empty is a missing property; a distribution list has only its display name and
// identifiers; a business number with an extension is "<number> x<extension>".

#include "hosts/mapi_provider/MapiProperties.h"

#include <memory>
#include <string>
#include <vector>

namespace mapi_provider {

// Entry identifiers are kept as their bytes.
struct SMapiFolder {
    std::string path; // "" for the IPM subtree
    std::string entryId;
    std::string containerClass; // "": none
    PropertyList properties;
    std::vector<std::size_t> children; // places in the store's folders, in order
    std::vector<PropertyList> items;
};

struct SMapiStore {
    std::string entryId;
    std::string displayName;
    bool hasSubtree = true;
    bool hasInbox = true;
    std::vector<SMapiFolder> folders; // the IPM subtree first
    PropertyList properties;

    const SMapiFolder *FindFolder(const std::string &entryId) const;
    const SMapiFolder *FindPath(const std::string &path) const;
    const SMapiFolder *Inbox() const;
};

struct SMapiProfile {
    std::string name;
    bool isDefault = false;
    std::string library; // "": every library
    std::vector<std::string> stores;
};

class CMapiLayout {
public:
    // The contacts and layout of the files; null with "<file> line <n>: <reason>" in `error`
    // when a line cannot be read (nothing is half made).
    static std::shared_ptr<const CMapiLayout> Load(const std::string &contactsPath, const std::string &layoutPath,
                                                   std::string &error);

    // The profiles that the library of file name `library` shows, in order.
    std::vector<const SMapiProfile *> Profiles(const std::string &library) const;
    const SMapiProfile *FindProfile(const std::string &name, const std::string &library) const;
    const SMapiStore *FindStore(const std::string &entryId) const;

private:
    friend class CMapiLayoutBuilder;

    std::vector<SMapiProfile> m_profiles;
    std::vector<SMapiStore> m_stores;
};

// Entry identifiers between their text and their bytes; false for a text that is not upper-case
// hexadecimal of even length.
bool HexToBytes(const std::string &text, std::string &bytes);
std::string BytesToHex(const std::string &bytes);
// The bytes of a caller's entry identifier (none for a null one).
std::string EntryIdOf(ULONG size, const ENTRYID *entryId);

} // namespace mapi_provider
