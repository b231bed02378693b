#pragma once
// A folder of a store: its properties, its child folders' table (PR_CONTAINER_HIERARCHY), its
// items' table and the other folders of its store by entry identifier.

#include "hosts/mapi_provider/MapiObject.h"

namespace mapi_provider {

class CMapiFolder final : public CMapiObject<IMAPIFolder> {
public:
    CMapiFolder(std::shared_ptr<const CMapiLayout> layout, const SMapiStore &store, const SMapiFolder &folder)
        : m_layout(std::move(layout)), m_store(store), m_folder(folder)
    {
    }

    HRESULT GetProps(LPSPropTagArray tags, ULONG flags, ULONG *count, LPSPropValue *values) override;
    HRESULT OpenProperty(ULONG tag, LPCIID iid, ULONG interfaceOptions, ULONG flags, LPUNKNOWN *object) override;
    HRESULT GetContentsTable(ULONG flags, IMAPITable **table) override;
    HRESULT OpenEntry(ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG flags, ULONG *objectType,
                      LPUNKNOWN *object) override;

private:
    const std::shared_ptr<const CMapiLayout> m_layout;
    const SMapiStore &m_store;
    const SMapiFolder &m_folder;
};

// OpenEntry of a store or one of its folders: the folder of that entry identifier in `store`.
HRESULT OpenStoreFolder(const std::shared_ptr<const CMapiLayout> &layout, const SMapiStore &store,
                        ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG *objectType, LPUNKNOWN *object);

} // namespace mapi_provider
