/*
 * Lists the profiles that the layout gives for this library's file name, so copies loaded under
 * different names can show different ones. Names are kept as Unicode, but the default columns ask
 * for them as 8-bit text.
 */
#include "hosts/mapi_provider/ProfAdmin.h"

#include "hosts/mapi_provider/MapiTable.h"

namespace mapi_provider {

HRESULT CProfAdmin::GetProfileTable(ULONG, IMAPITable **table)
{
    if (const HRESULT failed = CMapiProvider::Instance().Enter("GetProfileTable"); FAILED(failed))
        return failed;
    std::vector<PropertyList> rows;
    for (const SMapiProfile *profile : m_layout->Profiles(CMapiProvider::Instance().LibraryName())) {
        PropertyList &row = rows.emplace_back();
        AddText(row, PR_DISPLAY_NAME_W, profile->name);
        AddBoolean(row, PR_DEFAULT_PROFILE, profile->isDefault);
    }
    return HandOutTable("profiles", std::move(rows), {PR_DISPLAY_NAME_A, PR_DEFAULT_PROFILE}, table);
}

} // namespace mapi_provider
