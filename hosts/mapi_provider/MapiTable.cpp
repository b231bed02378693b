/*
 * Serves rows that are complete in memory from the start, so reading is a matter of moving
 * m_position over them. SetColumns picks what the next QueryRows writes for each row, and a column
 * the row lacks comes out as a PT_ERROR value rather than a failure.
 */
#include "hosts/mapi_provider/MapiTable.h"

#include "platform/sync/Waitable.h"

#include <algorithm>

namespace mapi_provider {

// The switches are read once, so a later Initialize does not change this table. They are asked
// with m_name because `name` has been moved from by then.
CMapiTable::CMapiTable(std::string name, std::vector<PropertyList> rows, std::vector<ULONG> columns)
    : m_name(std::move(name)), m_rows(std::move(rows)), m_columns(std::move(columns)),
      m_busy(CMapiProvider::Instance().Switches()->BusyCount(m_name)),
      m_rowDelay(CMapiProvider::Instance().Switches()->RowDelay())
{
}

HRESULT CMapiTable::SetColumns(LPSPropTagArray columns, ULONG)
{
    if (const HRESULT failed = CMapiProvider::Instance().Enter("SetColumns", m_name); FAILED(failed))
        return failed;
    if (!columns)
        return MAPI_E_INVALID_PARAMETER;
    m_columns = TagsOf(*columns);
    return S_OK;
}

HRESULT CMapiTable::QueryRows(LONG rowCount, ULONG flags, LPSRowSet *rows)
{
    if (const HRESULT failed = CMapiProvider::Instance().Enter("QueryRows", m_name); FAILED(failed))
        return failed;
    if (!rows || rowCount < 0)
        return MAPI_E_INVALID_PARAMETER;
    *rows = nullptr;
    // A busy answer leaves the position alone. With m_busy at 2, two calls answer busy and the
    // third reads; kAlwaysBusy is not counted down.
    if (m_busy != 0) {
        if (m_busy != CMapiSwitches::kAlwaysBusy)
            --m_busy;
        return MAPI_E_BUSY;
    }
    // With 5 rows and the position at 3, a request for 10 gets 2 rows; the next gets an empty set
    // and S_OK, which marks the end.
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(rowCount), m_rows.size() - m_position);
    CMapiBlocks &blocks = CMapiProvider::Instance().Blocks();
    void *block = nullptr;
    if (FAILED(blocks.AllocateBuffer(static_cast<ULONG>(CbNewSRowSet(static_cast<ULONG>(count))), &block)))
        return MAPI_E_NOT_ENOUGH_MEMORY;
    auto *set = static_cast<LPSRowSet>(block);
    // cRows is itself the loop counter, so it tells the cleanup below how many rows are filled.
    for (; set->cRows < count; ++set->cRows) {
        if (m_rowDelay)
            Sleep(m_rowDelay);
        SRow &row = set->aRow[set->cRows];
        row.cValues = static_cast<ULONG>(m_columns.size());
        if (FAILED(WritePropValues(m_rows[m_position + set->cRows], m_columns, blocks, &row.lpProps))) {
            // Each row's properties are a block of their own, not chained to the set, so they are
            // freed one by one. WritePropValues has already freed those of the failing row.
            for (ULONG made = 0; made < set->cRows; ++made)
                blocks.Free(set->aRow[made].lpProps);
            blocks.Free(set);
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
    }
    if (!(flags & TBL_NOADVANCE))
        m_position += count;
    *rows = set;
    return S_OK;
}

HRESULT CMapiTable::WaitForCompletion(ULONG, ULONG, ULONG *tableStatus)
{
    if (const HRESULT failed = CMapiProvider::Instance().Enter("WaitForCompletion", m_name); FAILED(failed))
        return failed;
    if (tableStatus)
        *tableStatus = 0; // complete
    return S_OK;
}

HRESULT HandOutTable(std::string name, std::vector<PropertyList> rows, std::vector<ULONG> columns, IMAPITable **table)
{
    // Checked before the table is made, so that none is left without an owner.
    if (!table)
        return MAPI_E_INVALID_PARAMETER;
    return HandOut<IMAPITable>(new CMapiTable(std::move(name), std::move(rows), std::move(columns)), nullptr,
                               reinterpret_cast<void **>(table));
}

} // namespace mapi_provider
