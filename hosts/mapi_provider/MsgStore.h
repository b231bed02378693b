#pragma once
// A message store of a session: its properties, its default receive folder (the Inbox) and its
// folders by entry identifier.

#include "hosts/mapi_provider/MapiObject.h"

namespace mapi_provider {

class CMsgStore final : public CMapiObject<IMsgStore> {
public:
    CMsgStore(std::shared_ptr<const CMapiLayout> layout, const SMapiStore &store)
        : m_layout(std::move(layout)), m_store(store)
    {
    }

    HRESULT GetProps(LPSPropTagArray tags, ULONG flags, ULONG *count, LPSPropValue *values) override;
    HRESULT OpenProperty(ULONG tag, LPCIID iid, ULONG interfaceOptions, ULONG flags, LPUNKNOWN *object) override;
    HRESULT GetReceiveFolder(LPSTR messageClass, ULONG flags, ULONG *entryIdSize, LPENTRYID *entryId,
                             LPSTR *explicitClass) override;
    HRESULT OpenEntry(ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG flags, ULONG *objectType,
                      LPUNKNOWN *object) override;

private:
    const std::shared_ptr<const CMapiLayout> m_layout;
    const SMapiStore &m_store;
};

} // namespace mapi_provider
