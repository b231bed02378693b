/*
 * Frees and fills MAPI row sets. A read can select columns first, then queries the table until it
 * answers something other than busy or the tries run out. A successful set passes to the caller's
 * CMapiRowSet, which frees it through FreeRowSet.
 */
#include "mapi_loader/MapiRowSet.h"

#include <algorithm>

namespace {

constexpr LONG kAllRows = 0x0FFFFFFF;
constexpr ULONG kBusyWaitMs = 100;

} // namespace

void FreeRowSet(LPMAPIFREEBUFFER freeBuffer, LPSRowSet rows)
{
    if (!rows)
        return;
    // The property arrays are reached through the set, so the set itself goes last.
    for (ULONG row = 0; row < rows->cRows; ++row)
        freeBuffer(rows->aRow[row].lpProps);
    freeBuffer(rows);
}

HRESULT SetTableColumns(IMAPITable &table, const std::vector<ULONG> &columns)
{
    // Laid out as an SPropTagArray, the count and then the tags: columns {A, B} become 2, A, B.
    std::vector<ULONG> tags(columns.size() + 1);
    tags[0] = static_cast<ULONG>(columns.size());
    std::copy(columns.begin(), columns.end(), tags.begin() + 1);
    return table.SetColumns(reinterpret_cast<LPSPropTagArray>(tags.data()), 0);
}

HRESULT QueryAllRows(IMAPITable &table, const std::vector<ULONG> &columns, CMapiRowSet &rows, int tries,
                     const std::function<void()> &beforeWait)
{
    SetTableColumns(table, columns);
    return QueryAllRows(table, rows, tries, beforeWait);
}

HRESULT QueryAllRows(IMAPITable &table, CMapiRowSet &rows, int tries, const std::function<void()> &beforeWait)
{
    rows.Reset();
    for (int tried = 1;; ++tried) {
        LPSRowSet set = nullptr;
        const HRESULT hr = table.QueryRows(kAllRows, TBL_NOADVANCE, &set);
        if (hr != MAPI_E_BUSY) {
            rows.Reset(SUCCEEDED(hr) ? set : nullptr);
            return hr;
        }
        // With tries at 3 there are three queries and two waits; zero still queries once.
        if (tried >= tries)
            return hr;
        if (beforeWait)
            beforeWait();
        if (const HRESULT waited = table.WaitForCompletion(0, kBusyWaitMs, nullptr); waited == MAPI_E_NO_SUPPORT)
            return waited;
    }
}
