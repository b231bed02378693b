#pragma once
// Walks everything a MAPI library serves, through its five functions, as a loader does (every
// profile, each profile's stores, each store's Inbox and its default contact folder, then every
// folder below the IPM subtree depth-first with its items), frees and releases all it was given,
// and tells what it found as lines:
//
//   profile <name>[ default]
//   store <entry id> <display name>[ default]
//   inbox <entry id> contacts=<entry id of PR_IPM_CONTACT_ENTRYID, or ->      or: inbox -
//   subtree <entry id>                                                     or: subtree -
//   folder <entry id> <path> <container class, or -> type=<object type>
//   item <entry id> <store id> <display>;<given>;<surname>;<home>;<business>;<primary>;<mobile>;<other>
//   failed <call> <HRESULT in hexadecimal>
//
// A missing value is "-". A failing call is a "failed" line, and the walk goes on without what
// depended on it.

#include "mapi_loader/MapiRowSet.h"
#include "testing/mapi_provider/MapiValueText.h"
#include "testing/mapi_provider/ProviderLibrary.h"

#include <vector>

namespace testing_mapi {

class CMapiWalk {
public:
    explicit CMapiWalk(CProviderLibrary &library) : m_library(library) {}

    std::vector<std::string> Run();

private:
    void Profile(const std::string &name);
    void Store(IMAPISession &session, const SPropValue &entryId, const std::string &line);
    void Inbox(IMsgStore &store);
    void Tree(IMAPIFolder &folder, const std::string &path);
    void Contents(IMAPIFolder &folder);
    // The folder of an entry id, opened through `container` (IMsgStore or IMAPIContainer).
    template <class Container> CComPtr<IMAPIFolder> Open(Container &container, const SPropValue &entryId, ULONG *type);
    // The table's rows with those columns, each value read by its column's place; false (and a
    // "failed" line) when the table refuses the columns or its rows.
    bool Rows(IMAPITable &table, const std::vector<ULONG> &columns, CMapiRowSet &rows);
    // One property of an object as text; "-" when it has none.
    std::string Property(IMAPIProp &object, ULONG tag);
    // False (and a "failed" line) when `hr` failed.
    bool Succeeded(HRESULT hr, const char *call);

    CProviderLibrary &m_library;
    std::vector<std::string> m_lines;
};

} // namespace testing_mapi
