#pragma once
// What a MAPI library hands the scan as its own memory, owned until it goes back through the
// library's MAPIFreeBuffer: a row set, or one block (a property array, an entry id). Every path
// out of a scan step, a cancellation included, frees them.

#include "platform/mapi/MapiInterfaces.h"

#include <functional>
#include <utility>
#include <vector>

// Frees each row's property array, then the set; nothing for a null set.
void FreeRowSet(LPMAPIFREEBUFFER freeBuffer, LPSRowSet rows);

class CMapiRowSet {
public:
    explicit CMapiRowSet(LPMAPIFREEBUFFER freeBuffer) : m_free(freeBuffer) {}
    ~CMapiRowSet() { Reset(); }
    CMapiRowSet(const CMapiRowSet &) = delete;
    CMapiRowSet &operator=(const CMapiRowSet &) = delete;

    void Reset(LPSRowSet rows = nullptr) { FreeRowSet(m_free, std::exchange(m_rows, rows)); }
    // For the call that hands out a set; whatever was held is freed first.
    LPSRowSet *operator&()
    {
        Reset();
        return &m_rows;
    }
    LPSRowSet get() const { return m_rows; }
    ULONG size() const { return m_rows ? m_rows->cRows : 0; }
    const SRow &operator[](ULONG row) const { return m_rows->aRow[row]; }
    LPMAPIFREEBUFFER FreeBuffer() const { return m_free; }

private:
    const LPMAPIFREEBUFFER m_free;
    LPSRowSet m_rows = nullptr;
};

template <class T> class CMapiBlock {
public:
    explicit CMapiBlock(LPMAPIFREEBUFFER freeBuffer) : m_free(freeBuffer) {}
    ~CMapiBlock() { Reset(); }
    CMapiBlock(const CMapiBlock &) = delete;
    CMapiBlock &operator=(const CMapiBlock &) = delete;

    // For the call that hands out the block; whatever was held is freed first.
    T **operator&()
    {
        Reset();
        return &m_block;
    }
    T *get() const { return m_block; }
    T &operator[](ULONG at) const { return m_block[at]; }
    void Reset()
    {
        if (m_block)
            m_free(std::exchange(m_block, nullptr));
    }

private:
    const LPMAPIFREEBUFFER m_free;
    T *m_block = nullptr;
};

// Asks the table for those columns, in that order (SetColumns).
HRESULT SetTableColumns(IMAPITable &table, const std::vector<ULONG> &columns);

// Every row of the table with the columns it has, in one QueryRows of all rows that stays in place.
// While the table answers MAPI_E_BUSY it is waited for (WaitForCompletion, 100 ms) and asked again,
// `tries` QueryRows at the most; `beforeWait` runs before each wait and may throw to end the read. A
// wait that answers MAPI_E_NO_SUPPORT gives up. The answer is the last QueryRows' (MAPI_E_BUSY when
// the table stayed busy) or that wait's; `rows` holds the rows on success and none otherwise.
HRESULT QueryAllRows(IMAPITable &table, CMapiRowSet &rows, int tries, const std::function<void()> &beforeWait = {});
// The same after asking for those columns. The columns' own answer is not looked at: a reader
// matches every value by its tag.
HRESULT QueryAllRows(IMAPITable &table, const std::vector<ULONG> &columns, CMapiRowSet &rows, int tries,
                     const std::function<void()> &beforeWait = {});
