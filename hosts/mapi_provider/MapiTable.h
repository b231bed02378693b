#pragma once
// A table of the library: rows of properties, read from a position that QueryRows moves on (unless
// TBL_NOADVANCE). Its name ("profiles", "stores <profile>", "hierarchy <folder id>",
// "contents <folder id>") is what the switches name it by; a busy switch makes its first QueryRows
// calls answer MAPI_E_BUSY.

#include "hosts/mapi_provider/MapiObject.h"

namespace mapi_provider {

class CMapiTable final : public CMapiObject<IMAPITable> {
public:
    CMapiTable(std::string name, std::vector<PropertyList> rows, std::vector<ULONG> columns);

    HRESULT SetColumns(LPSPropTagArray columns, ULONG flags) override;
    HRESULT QueryRows(LONG rowCount, ULONG flags, LPSRowSet *rows) override;
    HRESULT WaitForCompletion(ULONG flags, ULONG timeout, ULONG *tableStatus) override;

private:
    const std::string m_name;
    const std::vector<PropertyList> m_rows;
    std::vector<ULONG> m_columns;
    std::size_t m_position = 0;
    long m_busy; // QueryRows calls still to answer busy; CMapiSwitches::kAlwaysBusy: all
    const DWORD m_rowDelay;
};

// Makes a table and hands it out.
HRESULT HandOutTable(std::string name, std::vector<PropertyList> rows, std::vector<ULONG> columns, IMAPITable **table);

} // namespace mapi_provider
