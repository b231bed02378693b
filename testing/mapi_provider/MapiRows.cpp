/*
 * Reads a MAPI table into a row set, frees that set again and turns single property values into
 * text. ReadAllRows fills a CMapiRows through its operator&, which first drops what it held, so
 * retries do not leak rows.
 */
#include "testing/mapi_provider/MapiRows.h"

#include "platform/win/TextConversion.h"

namespace testing_mapi {

void CMapiRows::Reset()
{
    if (!m_rows)
        return;
    // The property arrays go first, since their addresses are stored in the set itself.
    for (ULONG row = 0; row < m_rows->cRows; ++row)
        m_free(m_rows->aRow[row].lpProps);
    m_free(std::exchange(m_rows, nullptr));
}

HRESULT ReadAllRows(IMAPITable &table, const std::vector<ULONG> &columns, CMapiRows &rows, int tries)
{
    // Builds the layout of an SPropTagArray, a count followed by the tags: two columns A and B
    // become {2, A, B}.
    std::vector<ULONG> tags(columns.size() + 1);
    tags[0] = static_cast<ULONG>(columns.size());
    std::copy(columns.begin(), columns.end(), tags.begin() + 1);
    if (const HRESULT hr = table.SetColumns(reinterpret_cast<LPSPropTagArray>(tags.data()), 0); FAILED(hr))
        return hr;
    for (int tried = 1;; ++tried) {
        const HRESULT hr = table.QueryRows(0x0FFFFFFF, TBL_NOADVANCE, &rows);
        // With 3 tries, the third busy answer is returned after two waits. A value below 1 never
        // matches, so tries must be at least 1.
        if (hr != MAPI_E_BUSY || tried == tries)
            return hr;
        if (const HRESULT waited = table.WaitForCompletion(0, 100, nullptr); FAILED(waited))
            return waited;
    }
}

std::string ValueText(const SPropValue &value)
{
    switch (PROP_TYPE(value.ulPropTag)) {
    case PT_UNICODE:
        return Utf16ToUtf8(value.Value.lpszW);
    case PT_STRING8:
        return value.Value.lpszA;
    case PT_BOOLEAN:
        return value.Value.b ? "true" : "false";
    case PT_BINARY: {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        std::string text;
        for (ULONG at = 0; at < value.Value.bin.cb; ++at) {
            // High half first: the byte 0x3F becomes "3F".
            text += kDigits[value.Value.bin.lpb[at] >> 4];
            text += kDigits[value.Value.bin.lpb[at] & 0x0F];
        }
        return text;
    }
    default:
        return "-";
    }
}

} // namespace testing_mapi
