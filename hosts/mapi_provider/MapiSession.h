#pragma once
// A session of MAPILogonEx on one profile: its stores' table and the stores themselves. The
// session counts as open until Logoff.

#include "hosts/mapi_provider/MapiObject.h"

namespace mapi_provider {

class CMapiSession final : public CMapiObject<IMAPISession> {
public:
    CMapiSession(std::shared_ptr<const CMapiLayout> layout, const SMapiProfile &profile);

    HRESULT GetMsgStoresTable(ULONG flags, IMAPITable **table) override;
    HRESULT OpenMsgStore(ULONG_PTR window, ULONG entryIdSize, LPENTRYID entryId, LPCIID iid, ULONG flags,
                         IMsgStore **store) override;
    HRESULT Logoff(ULONG_PTR window, ULONG flags, ULONG reserved) override;

private:
    const std::shared_ptr<const CMapiLayout> m_layout;
    const SMapiProfile &m_profile;
    bool m_loggedOn = true;
};

} // namespace mapi_provider
