/*
 * Serves a fixed list of items taken over at construction, so later changes to the selection do
 * not alter Count or Item here.
 */
#include "hosts/outlook/OutlookSelection.h"

#include "hosts/outlook/OutlookFiles.h"

namespace outlook_host {

COutlookSelection::COutlookSelection(std::vector<CComPtr<IDispatch>> items)
    : m_check(Recorder()), m_items(std::move(items))
{
}

HRESULT COutlookSelection::get_Count(LONG *count)
{
    return Answer(m_check, "Selection.Count", count, [&] { return static_cast<LONG>(m_items.size()); });
}

HRESULT COutlookSelection::Item(LONG index, IDispatch **item)
{
    if (const HRESULT hr = Enter(m_check, "Selection.Item", std::to_string(index)); hr != S_OK)
        return hr;
    if (item)
        *item = nullptr;
    // One-based: with three items, 1 to 3 are valid and 3 reads element 2; 0 and 4 fail with the
    // output already null.
    if (index < 1 || static_cast<std::size_t>(index) > m_items.size())
        return E_INVALIDARG;
    return Hand(m_items[static_cast<std::size_t>(index - 1)].p(), item);
}

} // namespace outlook_host
