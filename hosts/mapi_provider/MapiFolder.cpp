/*
 * Answers a folder's calls from the loaded layout, which it only reads. OpenProperty,
 * GetContentsTable and OpenStoreFolder first report the call to the provider with Enter and return
 * its failure before they check other arguments. Child and item rows are gathered as property
 * lists and passed to HandOutTable, while other folders are opened through OpenStoreFolder.
 */
#include "hosts/mapi_provider/MapiFolder.h"

#include "hosts/mapi_provider/MapiTable.h"

namespace mapi_provider {

HRESULT CMapiFolder::GetProps(LPSPropTagArray tags, ULONG, ULONG *count, LPSPropValue *values)
{
    CMapiProvider::Instance().Enter("GetProps", BytesToHex(m_folder.entryId));
    return GetPropsOf(m_folder.properties, tags, CMapiProvider::Instance().Blocks(), count, values);
}

HRESULT CMapiFolder::OpenProperty(ULONG tag, LPCIID iid, ULONG, ULONG, LPUNKNOWN *object)
{
    const std::string id = BytesToHex(m_folder.entryId);
    if (const HRESULT failed = CMapiProvider::Instance().Enter("OpenProperty", id); FAILED(failed))
        return failed;
    if (!object || !iid)
        return MAPI_E_INVALID_PARAMETER;
    *object = nullptr;
    // The child table is the one property that can be opened, and IMAPITable the one interface it
    // is given as.
    if (tag != PR_CONTAINER_HIERARCHY)
        return MAPI_E_NOT_FOUND;
    if (*iid != IID_IMAPITable)
        return MAPI_E_INTERFACE_NOT_SUPPORTED;
    std::vector<PropertyList> rows;
    // The children are places in the store's folder list, so the rows keep its order; each row is
    // a copy of the child's whole property list.
    for (const std::size_t child : m_folder.children)
        rows.push_back(m_store.folders[child].properties);
    return HandOutTable("hierarchy " + id, std::move(rows), {PR_ENTRYID, PR_DISPLAY_NAME_A, PR_SUBFOLDERS},
                        reinterpret_cast<IMAPITable **>(object));
}

HRESULT CMapiFolder::GetContentsTable(ULONG, IMAPITable **table)
{
    const std::string id = BytesToHex(m_folder.entryId);
    if (const HRESULT failed = CMapiProvider::Instance().Enter("GetContentsTable", id); FAILED(failed))
        return failed;
    return HandOutTable("contents " + id, m_folder.items, {PR_ENTRYID, PR_DISPLAY_NAME_W}, table);
}

HRESULT CMapiFolder::OpenEntry(ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG, ULONG *objectType,
                               LPUNKNOWN *object)
{
    return OpenStoreFolder(m_layout, m_store, entryIdSize, entryId, iid, objectType, object);
}

HRESULT OpenStoreFolder(const std::shared_ptr<const CMapiLayout> &layout, const SMapiStore &store,
                        ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG *objectType, LPUNKNOWN *object)
{
    const std::string id = EntryIdOf(entryIdSize, entryId);
    if (const HRESULT failed = CMapiProvider::Instance().Enter("OpenEntry", BytesToHex(id)); FAILED(failed))
        return failed;
    if (!objectType || !object)
        return MAPI_E_INVALID_PARAMETER;
    *object = nullptr;
    // The search stays within this store. A null entry identifier has become an empty one, which
    // matches no folder.
    const SMapiFolder *folder = store.FindFolder(id);
    if (!folder)
        return MAPI_E_NOT_FOUND;
    // The new folder keeps references into the layout, so it also shares ownership of it. The
    // object type is written only on success.
    const HRESULT hr = HandOut<IMAPIFolder>(new CMapiFolder(layout, store, *folder), iid, reinterpret_cast<void **>(object));
    if (SUCCEEDED(hr))
        *objectType = MAPI_FOLDER;
    return hr;
}

} // namespace mapi_provider
