/*
 * Answers the count and the lookup by number over the list of open explorers, which the host edits
 * through List(), so an explorer's number can change when an earlier one leaves.
 */
#include "hosts/outlook/OutlookExplorers.h"

#include "hosts/outlook/OutlookFiles.h"

namespace outlook_host {

COutlookExplorers::COutlookExplorers() : m_check(Recorder()) {}

HRESULT COutlookExplorers::get_Count(LONG *count)
{
    return Answer(m_check, "Explorers.Count", count, [&] { return static_cast<LONG>(m_list.size()); });
}

HRESULT COutlookExplorers::Item(VARIANT index, IDispatch **explorer)
{
    if (const HRESULT hr = Enter(m_check, "Explorers.Item"); hr != S_OK)
        return hr;
    // With two explorers open, 1 and 2 are found, while 0 and 3 give E_INVALIDARG.
    const auto position = PositionOf(index, m_list.size());
    return position ? Hand(static_cast<_Explorer *>(m_list[*position].p()), explorer) : E_INVALIDARG;
}

} // namespace outlook_host
