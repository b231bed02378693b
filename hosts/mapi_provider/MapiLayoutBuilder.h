#pragma once
// Makes a CMapiLayout from the contact store and the layout file, checking every line on the way
// (see MapiLayout.h for what the files say).

#include "hosts/mapi_provider/MapiLayout.h"

#include "platform/outlook/OutlookContactStore.h"

#include <iosfwd>
#include <set>

namespace mapi_provider {

class CMapiLayoutBuilder {
public:
    // The longest value of a contact the library serves, in bytes: a longer one refuses the file.
    static constexpr std::size_t kMaxValueBytes = 1 << 20;

    explicit CMapiLayoutBuilder(CMapiLayout &layout) : m_layout(layout) {}

    // False with the reason in `error` at the first line that cannot be read. A missing layout
    // file makes the default profile and stores. A file that is there but is no regular file (a
    // pipe, a device, a link to one) is refused unread: reading it could block, or never end.
    bool Build(const std::string &contactsPath, const std::string &layoutPath, std::string &error);

private:
    using Fields = std::vector<std::string>;

    bool ReadLayout(std::ifstream &file, std::string &error);
    bool ReadLine(const Fields &fields, std::string &error);
    bool AddProfile(const Fields &fields, std::string &error);
    bool AddStore(const Fields &fields, std::string &error);
    bool AddFolder(const Fields &fields, std::string &error);
    bool MakeDefaultStores(const std::vector<platform::outlook::SStoredContact> &contacts, std::string &error);
    bool AddContact(const platform::outlook::SStoredContact &contact, std::string &error);
    void Finish();

    SMapiStore &NewStore(const std::string &entryId, const std::string &displayName, bool hasSubtree, bool hasInbox);
    // A folder below its parent, which must be in the store.
    void NewFolder(SMapiStore &store, const std::string &path, const std::string &containerClass,
                          const std::string &entryId);
    SMapiStore *FindStore(const std::string &entryId);

    CMapiLayout &m_layout;
    std::set<std::string> m_implicitInboxes; // stores whose Inbox no line listed yet
};

} // namespace mapi_provider
