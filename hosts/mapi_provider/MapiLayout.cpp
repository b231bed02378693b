/*
 * Looks things up in a loaded layout and converts entry identifiers between text and bytes. The
 * lookups walk the lists in file order and return the first match, or null. Their pointers lead
 * into the layout's own lists, so a caller must keep the layout alive while it uses them.
 */
#include "hosts/mapi_provider/MapiLayout.h"

#include "hosts/mapi_provider/MapiLayoutBuilder.h"

namespace mapi_provider {

const SMapiFolder *SMapiStore::FindFolder(const std::string &entryId) const
{
    for (const SMapiFolder &folder : folders)
        if (folder.entryId == entryId)
            return &folder;
    return nullptr;
}

const SMapiFolder *SMapiStore::FindPath(const std::string &path) const
{
    for (const SMapiFolder &folder : folders)
        if (folder.path == path)
            return &folder;
    return nullptr;
}

// A store marked "no-inbox" has no Inbox here even if a line lists a folder of that path.
const SMapiFolder *SMapiStore::Inbox() const { return hasInbox ? FindPath("Inbox") : nullptr; }

std::shared_ptr<const CMapiLayout> CMapiLayout::Load(const std::string &contactsPath, const std::string &layoutPath,
                                                     std::string &error)
{
    // The builder fills a layout that is still writable; callers get it as const, and a failed one
    // is dropped here.
    auto layout = std::make_shared<CMapiLayout>();
    if (!CMapiLayoutBuilder(*layout).Build(contactsPath, layoutPath, error))
        return nullptr;
    return layout;
}

std::vector<const SMapiProfile *> CMapiLayout::Profiles(const std::string &library) const
{
    std::vector<const SMapiProfile *> shown;
    for (const SMapiProfile &profile : m_profiles)
        if (profile.library.empty() || profile.library == library)
            shown.push_back(&profile);
    return shown;
}

const SMapiProfile *CMapiLayout::FindProfile(const std::string &name, const std::string &library) const
{
    for (const SMapiProfile *profile : Profiles(library))
        if (profile->name == name)
            return profile;
    return nullptr;
}

const SMapiStore *CMapiLayout::FindStore(const std::string &entryId) const
{
    for (const SMapiStore &store : m_stores)
        if (store.entryId == entryId)
            return &store;
    return nullptr;
}

bool HexToBytes(const std::string &text, std::string &bytes)
{
    // Lower-case digits give -1 and are refused like any other character.
    const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1; };
    if (text.empty() || text.size() % 2)
        return false;
    bytes.clear();
    for (std::size_t at = 0; at < text.size(); at += 2) {
        const int high = digit(text[at]), low = digit(text[at + 1]);
        if (high < 0 || low < 0)
            return false;
        // For example "4F" gives 4 * 16 + 15 = 79. After a bad digit `bytes` holds the part read
        // so far, so it counts only when the result is true.
        bytes += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string BytesToHex(const std::string &bytes)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    // The byte must be unsigned: a negative char would shift to a negative place in the digits.
    // 0xA7 gives "A" and then "7".
    for (const unsigned char byte : bytes) {
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0x0F];
    }
    return text;
}

std::string EntryIdOf(ULONG size, const ENTRYID *entryId)
{
    // The size is passed on because an identifier may contain zero bytes.
    return entryId ? std::string(reinterpret_cast<const char *>(entryId), size) : std::string();
}

} // namespace mapi_provider
