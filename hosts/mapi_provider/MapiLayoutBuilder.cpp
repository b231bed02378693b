/*
 * Turns the contact store and the layout file into the profiles, stores, folders and items of a
 * CMapiLayout. Build reads the contacts, makes the stores from the layout's lines or, if that file
 * does not open, from the contacts' store ids, then puts each contact into its folder. Finish
 * writes the store and folder properties last, because a later line can still change an Inbox's
 * identifier or add child folders. A step that fails returns false with a reason, and its callers
 * put the line number and file name in front.
 */
#include "hosts/mapi_provider/MapiLayoutBuilder.h"

#include "platform/mapi/MapiDefs.h"

#include <fstream>

#include <sys/stat.h>

namespace mapi_provider {
namespace {

using platform::outlook::EContactKind;
using platform::outlook::SplitTabs;
using platform::outlook::SStoredContact;

constexpr const char *kDefaultProfile = "Outlook";
constexpr const char *kSubtreeName = "Top of Information Store";
constexpr const char *kInbox = "Inbox";
constexpr const char *kContacts = "Contacts";
constexpr const char *kSuggestedContacts = "Suggested Contacts";
constexpr const char *kMailClass = "IPF.Note";
constexpr const char *kContactClass = "IPF.Contact";

// The folders that no line lists, by the byte that follows the store id in their entry id.
constexpr char kSubtreeId = 0x01;
constexpr char kInboxId = 0x02;
constexpr char kContactsId = 0x03;
constexpr char kSuggestedContactsId = 0x04;

std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// True means bad, the reverse of HexToBytes, so that checks can be joined with || and stop at the
// first error. On false, `bytes` holds the identifier.
bool BadId(const std::string &what, const std::string &text, std::string &bytes, std::string &error)
{
    if (HexToBytes(text, bytes))
        return false;
    error = "bad " + what + " " + Quoted(text) + " (upper-case hexadecimal of even length)";
    return true;
}

// "Mail/Clients" gives "Mail", and "Mail" gives "", which is the path of the IPM subtree, so
// top-level folders hang below it.
std::string ParentPath(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The empty path belongs to the IPM subtree. A slash at either end or a double slash would make a
// folder without a name.
bool IsWellFormedPath(const std::string &path)
{
    return !path.empty() && path.front() != '/' && path.back() != '/' && path.find("//") == std::string::npos;
}

void AddContactProperties(PropertyList &item, const SStoredContact &contact, const std::string &entryId,
                          const std::string &storeId)
{
    using namespace platform::outlook;
    const auto &values = contact.values;
    AddText(item, PR_DISPLAY_NAME_W, values[keDisplayName]);
    if (contact.kind == EContactKind::Contact) {
        AddText(item, PR_GIVEN_NAME_W, values[keGivenName]);
        AddText(item, PR_SURNAME_W, values[keLastName]);
        AddText(item, PR_HOME_TELEPHONE_NUMBER_W, values[keHomePhone]);
        // Outlook keeps an extension in the business number itself.
        const std::string &business = values[keBusinessPhone];
        const std::string &extension = values[keExtension];
        // Number "555" with extension "12" gives "555 x12"; the extension alone gives "x12".
        AddText(item, PR_BUSINESS_TELEPHONE_NUMBER_W,
                extension.empty() ? business : business + (business.empty() ? "x" : " x") + extension);
        AddText(item, PR_PRIMARY_TELEPHONE_NUMBER_W, values[kePrimaryPhone]);
        AddText(item, PR_MOBILE_TELEPHONE_NUMBER_W, values[keMobilePhone]);
    }
    // An item without an entry identifier is still listed, only without PR_ENTRYID; the store's
    // identifier is added in either case.
    if (!entryId.empty())
        AddBinary(item, PR_ENTRYID, entryId);
    AddBinary(item, PR_STORE_ENTRYID, storeId);
}

} // namespace

bool CMapiLayoutBuilder::Build(const std::string &contactsPath, const std::string &layoutPath, std::string &error)
{
    // Refuses a directory or a pipe before it is opened. A path that stat cannot find passes,
    // since the layout file may be absent.
    for (const std::string &path : {contactsPath, layoutPath})
        if (struct stat file{}; ::stat(path.c_str(), &file) == 0 && !S_ISREG(file.st_mode)) {
            error = path + " is not a regular file";
            return false;
        }
    std::string reason;
    const std::vector<SStoredContact> contacts = platform::outlook::ReadContactStore(contactsPath, &reason);
    if (!reason.empty()) {
        error = contactsPath + " " + reason;
        return false;
    }
    // Checked for all contacts before any store is made, so an overlong value is reported ahead of
    // errors in the layout.
    for (const SStoredContact &contact : contacts)
        for (const std::string &value : contact.values)
            if (value.size() > kMaxValueBytes) {
                error = contactsPath + " line " + std::to_string(contact.line) + ": a value longer than " +
                        std::to_string(kMaxValueBytes) + " bytes";
                return false;
            }
    std::ifstream layout(layoutPath);
    // Whether the file opened decides which way the stores are made. An empty layout file does
    // open, so it gives no profile at all and the first contact then fails for want of its store.
    if (layout ? !ReadLayout(layout, reason) : !MakeDefaultStores(contacts, reason)) {
        // The stream can be tested again here: ReadLayout fails only right after a line was read
        // successfully, so the stream is still good and the message names the layout file.
        error = (layout ? layoutPath : contactsPath) + " " + reason;
        return false;
    }
    for (const SStoredContact &contact : contacts)
        if (!AddContact(contact, reason)) {
            error = contactsPath + " line " + std::to_string(contact.line) + ": " + reason;
            return false;
        }
    Finish();
    return true;
}

bool CMapiLayoutBuilder::ReadLayout(std::ifstream &file, std::string &error)
{
    std::string line;
    // The number starts at 1 and also counts blank and comment lines, so it matches the line in
    // the file.
    for (std::size_t number = 1; std::getline(file, line); ++number) {
        if (line.empty() || line.front() == '#')
            continue;
        if (!ReadLine(SplitTabs(line), error)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    return true;
}

bool CMapiLayoutBuilder::ReadLine(const Fields &fields, std::string &error)
{
    if (fields[0] == "profile")
        return AddProfile(fields, error);
    if (fields[0] == "store")
        return AddStore(fields, error);
    if (fields[0] == "folder")
        return AddFolder(fields, error);
    error = "unknown line " + Quoted(fields[0]);
    return false;
}

bool CMapiLayoutBuilder::AddProfile(const Fields &fields, std::string &error)
{
    if (fields.size() < 2 || fields[1].empty()) {
        error = "a profile without a name";
        return false;
    }
    // Names must be unique even between profiles meant for different libraries.
    for (const SMapiProfile &profile : m_layout.m_profiles)
        if (profile.name == fields[1]) {
            error = "profile " + Quoted(fields[1]) + " listed twice";
            return false;
        }
    SMapiProfile profile;
    profile.name = fields[1];
    const std::string library = "library=";
    // Options may come in any order. A bare "library=" is refused as unknown, because an empty
    // library name would mean every library.
    for (std::size_t at = 2; at < fields.size(); ++at) {
        if (fields[at] == "default")
            profile.isDefault = true;
        else if (fields[at].compare(0, library.size(), library) == 0 && fields[at].size() > library.size())
            profile.library = fields[at].substr(library.size());
        else {
            error = "unknown option " + Quoted(fields[at]);
            return false;
        }
    }
    m_layout.m_profiles.push_back(std::move(profile));
    return true;
}

bool CMapiLayoutBuilder::AddStore(const Fields &fields, std::string &error)
{
    // A store line belongs to the nearest profile line above it, which is the last profile in the
    // list.
    if (m_layout.m_profiles.empty()) {
        error = "a store before any profile";
        return false;
    }
    std::string entryId;
    if (fields.size() < 3 || fields[1].empty()) {
        error = "a store needs a display name and a store id";
        return false;
    }
    if (BadId("store id", fields[2], entryId, error))
        return false;
    bool hasSubtree = true, hasInbox = true;
    for (std::size_t at = 3; at < fields.size(); ++at) {
        if (fields[at] == "no-subtree")
            hasSubtree = false;
        else if (fields[at] == "no-inbox")
            hasInbox = false;
        else {
            error = "unknown option " + Quoted(fields[at]);
            return false;
        }
    }
    SMapiProfile &profile = m_layout.m_profiles.back();
    for (const std::string &each : profile.stores)
        if (each == entryId) {
            error = "store " + fields[2] + " listed twice in profile " + Quoted(profile.name);
            return false;
        }
    // A store listed under a second profile is not made again; both profiles hold the same
    // identifier. The name and options must agree, since there is one SMapiStore to keep them. A
    // store "Mail" listed later as "Mail" with "no-inbox" is therefore an error.
    if (const SMapiStore *known = FindStore(entryId)) {
        if (known->displayName != fields[1] || known->hasSubtree != hasSubtree || known->hasInbox != hasInbox) {
            error = "store " + fields[2] + " differs from where it was first listed";
            return false;
        }
    } else {
        NewStore(entryId, fields[1], hasSubtree, hasInbox);
    }
    // Reached only when the whole line is valid. The reference to the profile still holds, because
    // NewStore adds to the stores and not to the profiles.
    profile.stores.push_back(entryId);
    return true;
}

bool CMapiLayoutBuilder::AddFolder(const Fields &fields, std::string &error)
{
    if (fields.size() != 5) {
        error = "a folder needs its store id, path, class and entry id";
        return false;
    }
    std::string storeId, entryId;
    if (BadId("store id", fields[1], storeId, error) || BadId("entry id", fields[4], entryId, error))
        return false;
    SMapiStore *store = FindStore(storeId);
    if (!store) {
        error = "store " + fields[1] + " is listed in no profile above";
        return false;
    }
    const std::string &path = fields[2];
    if (!IsWellFormedPath(path)) {
        error = "bad folder path " + Quoted(path);
        return false;
    }
    // The Inbox that the store was given is the one this line lists.
    SMapiFolder *inbox = path == kInbox && m_implicitInboxes.count(storeId)
                             ? &store->folders[store->folders.front().children.front()]
                             : nullptr;
    // An identifier may be used once in a store, but the Inbox may keep its own: with store AB,
    // whose given Inbox is AB02, a line listing "Inbox" as AB02 is accepted, while another folder
    // with AB02 is refused.
    const SMapiFolder *user = store->FindFolder(entryId);
    if (user && user != inbox) {
        error = "entry id " + fields[4] + " already used in store " + fields[1];
        return false;
    }
    const std::string containerClass = fields[3] == "-" ? std::string() : fields[3];
    if (inbox) {
        // From here on the Inbox counts as listed, so a second line for it runs into the "listed
        // twice" check below. The folder is changed in place and so keeps its position and any
        // children already added to it.
        m_implicitInboxes.erase(storeId);
        inbox->containerClass = containerClass;
        inbox->entryId = entryId;
        return true;
    }
    if (store->FindPath(path)) {
        error = "folder " + Quoted(path) + " listed twice in store " + fields[1];
        return false;
    }
    // NewFolder uses the parent without checking it, so a missing one must be caught here. For a
    // top-level folder the parent is the IPM subtree, which is there even in a "no-subtree" store.
    if (!store->FindPath(ParentPath(path))) {
        error = "folder " + Quoted(path) + " without its parent " + Quoted(ParentPath(path));
        return false;
    }
    NewFolder(*store, path, containerClass, entryId);
    return true;
}

// Without contacts this still succeeds and leaves one default profile with no stores.
bool CMapiLayoutBuilder::MakeDefaultStores(const std::vector<SStoredContact> &contacts, std::string &error)
{
    SMapiProfile &profile = m_layout.m_profiles.emplace_back();
    profile.name = kDefaultProfile;
    profile.isDefault = true;
    for (const SStoredContact &contact : contacts) {
        const std::string &storeText = contact.values[platform::outlook::keStoreEntryId];
        std::string storeId;
        if (BadId("store id", storeText, storeId, error)) {
            error = "line " + std::to_string(contact.line) + ": " + error;
            return false;
        }
        // Only the first contact of a store makes it, so the stores come in the order in which the
        // contacts first name them.
        if (FindStore(storeId))
            continue;
        SMapiStore &store = NewStore(storeId, "Store " + storeText, true, true);
        // Store id AB thus gets the folders AB01 (subtree), AB02 (Inbox), AB03 (Contacts) and AB04
        // (Suggested Contacts), the first two made by NewStore.
        NewFolder(store, kContacts, kContactClass, storeId + kContactsId);
        NewFolder(store, kSuggestedContacts, kContactClass, storeId + kSuggestedContactsId);
        profile.stores.push_back(storeId);
    }
    return true;
}

bool CMapiLayoutBuilder::AddContact(const SStoredContact &contact, std::string &error)
{
    using namespace platform::outlook;
    const std::string &storeText = contact.values[keStoreEntryId];
    const std::string &entryText = contact.values[keEntryId];
    std::string storeId, entryId;
    // A contact must have a valid store id, but its entry id may be empty; it is checked only when
    // there is one.
    if (BadId("store id", storeText, storeId, error) ||
        (!entryText.empty() && BadId("entry id", entryText, entryId, error)))
        return false;
    SMapiStore *store = FindStore(storeId);
    if (!store) {
        error = "store " + storeText + " is in no profile";
        return false;
    }
    const std::string path = !contact.folder.empty() ? contact.folder
                             : contact.defaultFolder ? kContacts
                                                     : kSuggestedContacts;
    // The folder must exist already; a contact never creates one. With a layout file, even
    // "Contacts" and "Suggested Contacts" have to be listed if contacts fall to them.
    const SMapiFolder *found = store->FindPath(path);
    if (!found) {
        error = "no folder " + Quoted(path) + " in store " + storeText;
        return false;
    }
    // FindPath gives a const folder, so its place in the list is worked out from the pointer and
    // used to reach the writable one.
    SMapiFolder &folder = store->folders[static_cast<std::size_t>(found - store->folders.data())];
    AddContactProperties(folder.items.emplace_back(), contact, entryId, storeId);
    return true;
}

// Runs once, after all folders are known: PR_SUBFOLDERS depends on the final lists of children,
// and the pointers to the Inbox and Contacts taken below stay valid because no folder is added any
// more.
void CMapiLayoutBuilder::Finish()
{
    for (SMapiStore &store : m_layout.m_stores) {
        AddBinary(store.properties, PR_ENTRYID, store.entryId);
        AddText(store.properties, PR_DISPLAY_NAME_W, store.displayName);
        // A "no-subtree" store still has the subtree folder as the root of its paths; it merely
        // does not name it in its properties.
        if (store.hasSubtree)
            AddBinary(store.properties, PR_IPM_SUBTREE_ENTRYID, store.folders.front().entryId);
        const SMapiFolder *inbox = store.Inbox();
        const SMapiFolder *contacts = store.FindPath(kContacts);
        for (SMapiFolder &folder : store.folders) {
            const std::size_t slash = folder.path.rfind('/');
            AddBinary(folder.properties, PR_ENTRYID, folder.entryId);
            // The display name is the last part of the path: "Mail/Clients" shows as "Clients",
            // and a path without a slash is used whole.
            AddText(folder.properties, PR_DISPLAY_NAME_W,
                    folder.path.empty() ? kSubtreeName : folder.path.substr(slash == std::string::npos ? 0 : slash + 1));
            AddText(folder.properties, PR_CONTAINER_CLASS_W, folder.containerClass);
            AddBoolean(folder.properties, PR_SUBFOLDERS, !folder.children.empty());
            // Only the store's Inbox points to the contacts folder, and only when a folder has
            // exactly the path "Contacts"; one at "Mail/Contacts" does not count.
            if (&folder == inbox && contacts)
                AddBinary(folder.properties, PR_IPM_CONTACT_ENTRYID, contacts->entryId);
        }
    }
}

// The returned reference holds until the next store is added, which may move the list.
SMapiStore &CMapiLayoutBuilder::NewStore(const std::string &entryId, const std::string &displayName, bool hasSubtree,
                                         bool hasInbox)
{
    SMapiStore &store = m_layout.m_stores.emplace_back();
    store.entryId = entryId;
    store.displayName = displayName;
    store.hasSubtree = hasSubtree;
    store.hasInbox = hasInbox;
    // The subtree comes first and keeps its empty path, by which NewFolder finds it as a parent.
    store.folders.emplace_back().entryId = entryId + kSubtreeId;
    if (hasInbox) {
        // The Inbox is made before any other folder and so is the subtree's first child. AddFolder
        // relies on this when a line lists the Inbox of a store that is still in
        // m_implicitInboxes.
        NewFolder(store, kInbox, kMailClass, entryId + kInboxId);
        m_implicitInboxes.insert(entryId);
    }
    return store;
}

void CMapiLayoutBuilder::NewFolder(SMapiStore &store, const std::string &path, const std::string &containerClass,
                                   const std::string &entryId)
{
    // The parent is kept as a place and not as a pointer, because adding the folder may move the
    // whole list. With the subtree at 0 and the Inbox at 1, adding "Contacts" finds parent 0, puts
    // the folder at 2 and makes the subtree's children 1 and 2.
    const std::size_t parent = static_cast<std::size_t>(store.FindPath(ParentPath(path)) - store.folders.data());
    SMapiFolder &folder = store.folders.emplace_back();
    folder.path = path;
    folder.entryId = entryId;
    folder.containerClass = containerClass;
    store.folders[parent].children.push_back(store.folders.size() - 1);
}

// Searches the stores made so far, which is why a folder line must come after its store. The
// pointer holds only until NewStore adds another.
SMapiStore *CMapiLayoutBuilder::FindStore(const std::string &entryId)
{
    for (SMapiStore &store : m_layout.m_stores)
        if (store.entryId == entryId)
            return &store;
    return nullptr;
}

} // namespace mapi_provider
