/*
 * Answers for one store of the layout: its properties, the id of its Inbox and its folders. The id
 * that GetReceiveFolder returns is a copy for the caller to free, and OpenEntry passes the ids it
 * is given on to OpenStoreFolder.
 */
#include "hosts/mapi_provider/MsgStore.h"

#include "hosts/mapi_provider/MapiFolder.h"

#include <algorithm>

namespace mapi_provider {

HRESULT CMsgStore::GetProps(LPSPropTagArray tags, ULONG, ULONG *count, LPSPropValue *values)
{
    // The answer is dropped because Enter has no failure for GetProps; the call is made for the
    // list alone.
    CMapiProvider::Instance().Enter("GetProps", BytesToHex(m_store.entryId));
    return GetPropsOf(m_store.properties, tags, CMapiProvider::Instance().Blocks(), count, values);
}

HRESULT CMsgStore::OpenProperty(ULONG, LPCIID, ULONG, ULONG, LPUNKNOWN *object)
{
    if (const HRESULT failed = CMapiProvider::Instance().Enter("OpenProperty", BytesToHex(m_store.entryId));
        FAILED(failed))
        return failed;
    if (object)
        *object = nullptr;
    return MAPI_E_NOT_FOUND; // a store has no property that is an object
}

HRESULT CMsgStore::GetReceiveFolder(LPSTR, ULONG, ULONG *entryIdSize, LPENTRYID *entryId, LPSTR *explicitClass)
{
    if (const HRESULT failed = CMapiProvider::Instance().Enter("GetReceiveFolder", BytesToHex(m_store.entryId));
        FAILED(failed))
        return failed;
    if (!entryIdSize || !entryId)
        return MAPI_E_INVALID_PARAMETER;
    *entryIdSize = 0;
    *entryId = nullptr;
    // The class is optional, and a caller that passes null gets no second block. The outputs are
    // cleared first, so the failures below leave them empty.
    if (explicitClass)
        *explicitClass = nullptr;
    const SMapiFolder *inbox = m_store.Inbox();
    if (!inbox)
        return MAPI_E_NOT_FOUND;
    void *id = nullptr;
    if (FAILED(MAPIAllocateBuffer(static_cast<ULONG>(inbox->entryId.size()), &id)))
        return MAPI_E_NOT_ENOUGH_MEMORY;
    std::copy(inbox->entryId.begin(), inbox->entryId.end(), static_cast<char *>(id));
    // Every class is received in the Inbox: the class that matched is the empty one.
    void *matched = nullptr;
    // The id and the class are separate blocks, so the id must be freed by hand here. The outputs
    // are set only once both exist, so the caller gets both or neither.
    if (explicitClass && FAILED(MAPIAllocateBuffer(1, &matched))) {
        CMapiProvider::Instance().Blocks().Free(id);
        return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    *entryIdSize = static_cast<ULONG>(inbox->entryId.size());
    *entryId = static_cast<LPENTRYID>(id);
    if (explicitClass)
        *explicitClass = static_cast<LPSTR>(matched);
    return S_OK;
}

HRESULT CMsgStore::OpenEntry(ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG, ULONG *objectType,
                             LPUNKNOWN *object)
{
    // The layout goes along with the store, which is only a reference into it, so that whatever is
    // opened can keep it alive.
    return OpenStoreFolder(m_layout, m_store, entryIdSize, entryId, iid, objectType, object);
}

} // namespace mapi_provider
