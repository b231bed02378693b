#pragma once
// The profile administration object of MAPIAdminProfiles: the table of the profiles this copy of
// the library shows.

#include "hosts/mapi_provider/MapiObject.h"

namespace mapi_provider {

class CProfAdmin final : public CMapiObject<IProfAdmin> {
public:
    explicit CProfAdmin(std::shared_ptr<const CMapiLayout> layout) : m_layout(std::move(layout)) {}

    HRESULT GetProfileTable(ULONG flags, IMAPITable **table) override;

private:
    const std::shared_ptr<const CMapiLayout> m_layout;
};

} // namespace mapi_provider
