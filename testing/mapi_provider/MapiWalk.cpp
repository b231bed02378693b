/*
 * Walks a MAPI library from its profiles down to single items and collects one text line per
 * finding. Run lists the profiles and then logs on to each; below that, Profile, Store, Tree and
 * Contents each open their object, write its lines and hand on to the next level. All of them
 * append to the same m_lines, so the order of the calls is the order of the output. Succeeded is
 * the common gate: it turns a failed call into a line, and the caller then skips what depended on
 * it.
 */
#include "testing/mapi_provider/MapiWalk.h"

#include "mapi_loader/MapiContactScan.h"

#include <cstdio>

namespace testing_mapi {
namespace {

// A new session for each logon keeps a profile's walk from joining a session that already exists.
constexpr ULONG kLogonFlags = MAPI_NO_MAIL | MAPI_EXTENDED | MAPI_NEW_SESSION;
constexpr ULONG kStoreFlags = MDB_NO_MAIL | MDB_NO_DIALOG;
constexpr int kBusyTries = 10;

bool IsBinary(const SPropValue &value) { return PROP_TYPE(value.ulPropTag) == PT_BINARY; }

// The type is tested before the flag is read, because a column the row lacks comes back with type
// PT_ERROR and no boolean in its union.
std::string Marked(const SPropValue &flag, const char *mark)
{
    return PROP_TYPE(flag.ulPropTag) == PT_BOOLEAN && flag.Value.b ? std::string(" ") + mark : std::string();
}

} // namespace

std::vector<std::string> CMapiWalk::Run()
{
    // Starts afresh, so a second Run does not repeat the lines of the first.
    m_lines.clear();
    if (!Succeeded(m_library.Initialize(nullptr), "MAPIInitialize"))
        return m_lines;
    std::vector<std::string> profiles;
    {
        // This scope releases the admin object, the table and the rows before the logons and
        // before Uninitialize. The names are copied out as strings because the rows do not outlive
        // it.
        CComPtr<IProfAdmin> admin;
        CComPtr<IMAPITable> table;
        CMapiRowSet rows(m_library.FreeBuffer);
        if (Succeeded(m_library.AdminProfiles(0, &admin), "MAPIAdminProfiles") &&
            Succeeded(admin->GetProfileTable(0, &table), "GetProfileTable") &&
            Rows(*table, {PR_DISPLAY_NAME_A, PR_DEFAULT_PROFILE}, rows))
            for (ULONG row = 0; row < rows.size(); ++row) {
                profiles.push_back(ValueText(rows[row].lpProps[0]));
                m_lines.push_back("profile " + profiles.back() + Marked(rows[row].lpProps[1], "default"));
            }
    }
    for (const std::string &profile : profiles)
        Profile(profile);
    m_library.Uninitialize();
    return m_lines;
}

void CMapiWalk::Profile(const std::string &name)
{
    CComPtr<IMAPISession> session;
    // LogonEx takes a writable char pointer, hence the copy of the const name.
    std::string profile = name;
    if (!Succeeded(m_library.LogonEx(0, profile.data(), nullptr, kLogonFlags, &session), "MAPILogonEx"))
        return;
    CComPtr<IMAPITable> table;
    CMapiRowSet rows(m_library.FreeBuffer);
    // The && chain stops at the first failure, so an unopened table is never dereferenced.
    if (Succeeded(session->GetMsgStoresTable(0, &table), "GetMsgStoresTable") &&
        Rows(*table, {PR_ENTRYID, PR_DISPLAY_NAME_A, PR_DEFAULT_STORE}, rows))
        for (ULONG row = 0; row < rows.size(); ++row)
            Store(*session, rows[row].lpProps[0],
                  ValueText(rows[row].lpProps[1]) + Marked(rows[row].lpProps[2], "default"));
    // Reached even when the stores could not be listed. Store holds each message store in a local,
    // so those are released before the session logs off.
    session->Logoff(0, 0, 0);
}

void CMapiWalk::Store(IMAPISession &session, const SPropValue &entryId, const std::string &line)
{
    CComPtr<IMsgStore> store;
    // An entry id of another type, such as PT_ERROR, skips the store without a "failed" line.
    if (!IsBinary(entryId) ||
        !Succeeded(session.OpenMsgStore(0, entryId.Value.bin.cb, entryId.Value.bin.lpb, nullptr, kStoreFlags, &store),
                   "OpenMsgStore"))
        return;
    // The id is read back from the opened store, while the name and the default mark come from the
    // table row.
    m_lines.push_back("store " + Property(*store, PR_ENTRYID) + " " + line);
    Inbox(*store);
    CMapiBlock<SPropValue> subtree(m_library.FreeBuffer);
    ULONG count = 0;
    SSizedPropTagArray<1> tags{1, {PR_IPM_SUBTREE_ENTRYID}};
    if (!Succeeded(store->GetProps(tags.Tags(), 0, &count, &subtree), "GetProps"))
        return;
    // GetProps can succeed with a PT_ERROR value for a missing property. The line then reads
    // "subtree -", and Open returns null for it, so no tree is walked.
    m_lines.push_back("subtree " + ValueText(subtree[0]));
    ULONG type = 0;
    if (CComPtr<IMAPIFolder> root = Open(*store, subtree[0], &type))
        Tree(*root, "");
}

void CMapiWalk::Inbox(IMsgStore &store)
{
    ULONG size = 0;
    CMapiBlock<ENTRYID> entryId(m_library.FreeBuffer);
    const HRESULT hr = store.GetReceiveFolder(nullptr, 0, &size, &entryId, nullptr);
    // Tested before Succeeded, so a store without a receive folder gives "inbox -" and not a
    // "failed" line.
    if (hr == MAPI_E_NOT_FOUND) {
        m_lines.push_back("inbox -");
        return;
    }
    CComPtr<IMAPIFolder> inbox;
    ULONG type = 0;
    if (!Succeeded(hr, "GetReceiveFolder") ||
        !Succeeded(store.OpenEntry(size, entryId.get(), &IID_IMAPIFolder, 0, &type, reinterpret_cast<LPUNKNOWN *>(&inbox)),
                   "OpenEntry"))
        return;
    m_lines.push_back("inbox " + Property(*inbox, PR_ENTRYID) + " contacts=" + Property(*inbox, PR_IPM_CONTACT_ENTRYID));
}

// Writes the folder's own items first, then each child's line followed at once by the child's
// whole subtree. The root passes an empty path, so a child "Contacts" gets that path and its child
// "Friends" gets "Contacts/Friends".
void CMapiWalk::Tree(IMAPIFolder &folder, const std::string &path)
{
    Contents(folder);
    CComPtr<IMAPITable> hierarchy;
    CMapiRowSet rows(m_library.FreeBuffer);
    if (!Succeeded(folder.OpenProperty(PR_CONTAINER_HIERARCHY, &IID_IMAPITable, 0, 0,
                                       reinterpret_cast<LPUNKNOWN *>(&hierarchy)),
                   "OpenProperty") ||
        !Rows(*hierarchy, {PR_ENTRYID, PR_DISPLAY_NAME_A, PR_SUBFOLDERS}, rows))
        return;
    for (ULONG row = 0; row < rows.size(); ++row) {
        ULONG type = 0;
        CComPtr<IMAPIFolder> child = Open(folder, rows[row].lpProps[0], &type);
        // A child that cannot be opened as a folder is left out with everything below it; its
        // siblings are still visited.
        if (!child)
            continue;
        const std::string childPath = (path.empty() ? "" : path + "/") + ValueText(rows[row].lpProps[1]);
        m_lines.push_back("folder " + ValueText(rows[row].lpProps[0]) + " " + childPath + " " +
                          Property(*child, PR_CONTAINER_CLASS_W) + " type=" + std::to_string(type));
        Tree(*child, childPath);
    }
}

// Relies on the column order of CMapiContactScan::kContactColumns: places 0 to 7 are the texts
// joined by semicolons, 8 and 9 the two ids that start the line. A change of that order changes
// these lines.
void CMapiWalk::Contents(IMAPIFolder &folder)
{
    CComPtr<IMAPITable> table;
    CMapiRowSet rows(m_library.FreeBuffer);
    if (!Succeeded(folder.GetContentsTable(0, &table), "GetContentsTable") ||
        !Rows(*table, CMapiContactScan::kContactColumns, rows))
        return;
    for (ULONG row = 0; row < rows.size(); ++row) {
        const SPropValue *values = rows[row].lpProps;
        std::string line = "item " + ValueText(values[8]) + " " + ValueText(values[9]) + " ";
        for (int at = 0; at < 8; ++at)
            line += (at ? ";" : "") + ValueText(values[at]);
        m_lines.push_back(line);
    }
}

// Returns null unless the id is binary, the entry opens and its type is MAPI_FOLDER. An entry of
// another type leaves no line of its own. The type is written through the pointer, so it must not
// be null.
template <class Container>
CComPtr<IMAPIFolder> CMapiWalk::Open(Container &container, const SPropValue &entryId, ULONG *type)
{
    CComPtr<IUnknown> object;
    CComPtr<IMAPIFolder> folder;
    if (IsBinary(entryId) &&
        Succeeded(container.OpenEntry(entryId.Value.bin.cb, entryId.Value.bin.lpb, nullptr, 0, type, &object),
                  "OpenEntry") &&
        *type == MAPI_FOLDER)
        Succeeded(object.QueryInterface(&folder), "QueryInterface");
    return folder;
}

bool CMapiWalk::Rows(IMAPITable &table, const std::vector<ULONG> &columns, CMapiRowSet &rows)
{
    // The columns must be set before the query, as callers read lpProps by the place of the column
    // in their list.
    return Succeeded(SetTableColumns(table, columns), "SetColumns") &&
           Succeeded(QueryAllRows(table, rows, kBusyTries), "QueryRows");
}

std::string CMapiWalk::Property(IMAPIProp &object, ULONG tag)
{
    CMapiBlock<SPropValue> values(m_library.FreeBuffer);
    ULONG count = 0;
    SSizedPropTagArray<1> tags{1, {tag}};
    if (!Succeeded(object.GetProps(tags.Tags(), 0, &count, &values), "GetProps"))
        return "-";
    // A property the object lacks arrives as a PT_ERROR value, which ValueText also turns into
    // "-".
    return ValueText(values[0]);
}

// Warnings count as success, since SUCCEEDED tests only the sign. A GetProps failing with E_FAIL
// gives "failed GetProps 0x80004005".
bool CMapiWalk::Succeeded(HRESULT hr, const char *call)
{
    if (SUCCEEDED(hr))
        return true;
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
    m_lines.push_back(std::string("failed ") + call + " " + code);
    return false;
}

} // namespace testing_mapi
