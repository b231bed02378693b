#pragma once
// What a MAPI library hands back, held until it is freed with the library's MAPIFreeBuffer: a row
// set (each row's property array, then the set) or one block; and the values as text.

#include "platform/mapi/MapiInterfaces.h"

#include <string>
#include <utility>
#include <vector>

namespace testing_mapi {

class CMapiRows {
public:
    explicit CMapiRows(LPMAPIFREEBUFFER freeBuffer) : m_free(freeBuffer) {}
    ~CMapiRows() { Reset(); }
    CMapiRows(const CMapiRows &) = delete;
    CMapiRows &operator=(const CMapiRows &) = delete;
    CMapiRows(CMapiRows &&other) noexcept : m_free(other.m_free), m_rows(std::exchange(other.m_rows, nullptr)) {}

    LPSRowSet *operator&()
    {
        Reset();
        return &m_rows;
    }
    LPSRowSet get() const { return m_rows; }
    ULONG size() const { return m_rows ? m_rows->cRows : 0; }
    const SRow &operator[](ULONG row) const { return m_rows->aRow[row]; }
    void Reset();

private:
    LPMAPIFREEBUFFER m_free;
    LPSRowSet m_rows = nullptr;
};

template <class T> class CMapiBuffer {
public:
    explicit CMapiBuffer(LPMAPIFREEBUFFER freeBuffer) : m_free(freeBuffer) {}
    ~CMapiBuffer()
    {
        if (m_block)
            m_free(m_block);
    }
    CMapiBuffer(const CMapiBuffer &) = delete;
    CMapiBuffer &operator=(const CMapiBuffer &) = delete;

    T **operator&() { return &m_block; }
    T *get() const { return m_block; }
    T &operator[](ULONG at) const { return m_block[at]; }

private:
    LPMAPIFREEBUFFER m_free;
    T *m_block = nullptr;
};

// The table's rows of `columns`, read whole as a loader reads them: a QueryRows of 0x0FFFFFFF
// rows that stays in place, and while it answers MAPI_E_BUSY, WaitForCompletion and again (at most
// `tries` times). The first failure that ends it is the answer.
HRESULT ReadAllRows(IMAPITable &table, const std::vector<ULONG> &columns, CMapiRows &rows, int tries = 10);

// A value as text: texts as they are (UTF-8), binaries in upper-case hexadecimal, booleans as
// "true" or "false", a PT_ERROR value as "-".
std::string ValueText(const SPropValue &value);

} // namespace testing_mapi
