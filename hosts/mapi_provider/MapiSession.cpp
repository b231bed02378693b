/*
 * Serves one profile from the layout it was given: it lists the profile's stores as a table and
 * opens those stores alone. The entry ids in the table's rows are what OpenMsgStore looks up, and
 * the first Logoff undoes the session count made by the constructor.
 */
#include "hosts/mapi_provider/MapiSession.h"

#include "hosts/mapi_provider/MapiTable.h"
#include "hosts/mapi_provider/MsgStore.h"

#include <algorithm>

namespace mapi_provider {

// `profile` is kept by reference and must belong to `layout`; holding the layout keeps it alive
// when a later Initialize replaces the provider's.
CMapiSession::CMapiSession(std::shared_ptr<const CMapiLayout> layout, const SMapiProfile &profile)
    : m_layout(std::move(layout)), m_profile(profile)
{
    CMapiProvider::Instance().LoggedOn();
}

HRESULT CMapiSession::GetMsgStoresTable(ULONG, IMAPITable **table)
{
    if (const HRESULT failed = CMapiProvider::Instance().Enter("GetMsgStoresTable", m_profile.name); FAILED(failed))
        return failed;
    std::vector<PropertyList> rows;
    for (const std::string &entryId : m_profile.stores) {
        // Relies on the layout having a store for each id its profile lists.
        const SMapiStore &store = *m_layout->FindStore(entryId);
        PropertyList &row = rows.emplace_back();
        AddBinary(row, PR_ENTRYID, store.entryId);
        AddText(row, PR_DISPLAY_NAME_W, store.displayName);
        AddBoolean(row, PR_DEFAULT_STORE, rows.size() == 1); // the profile's first store
    }
    return HandOutTable("stores " + m_profile.name, std::move(rows), {PR_ENTRYID, PR_DISPLAY_NAME_A, PR_DEFAULT_STORE},
                        table);
}

HRESULT CMapiSession::OpenMsgStore(ULONG_PTR, ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG,
                                   IMsgStore **store)
{
    const std::string id = EntryIdOf(entryIdSize, entryId);
    if (const HRESULT failed = CMapiProvider::Instance().Enter("OpenMsgStore", BytesToHex(id)); FAILED(failed))
        return failed;
    if (!store)
        return MAPI_E_INVALID_PARAMETER;
    *store = nullptr;
    // A store that is in the layout but not in this profile counts as not found.
    if (std::find(m_profile.stores.begin(), m_profile.stores.end(), id) == m_profile.stores.end())
        return MAPI_E_NOT_FOUND;
    return HandOut<IMsgStore>(new CMsgStore(m_layout, *m_layout->FindStore(id)), iid, reinterpret_cast<void **>(store));
}

HRESULT CMapiSession::Logoff(ULONG_PTR, ULONG, ULONG)
{
    CMapiProvider::Instance().Enter("Logoff", m_profile.name);
    // A second Logoff finds false here, so the session leaves the count only once.
    if (std::exchange(m_loggedOn, false))
        CMapiProvider::Instance().LoggedOff();
    return S_OK;
}

} // namespace mapi_provider
