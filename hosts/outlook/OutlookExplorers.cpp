#include "hosts/outlook/OutlookExplorers.h"

#include "hosts/outlook/OutlookFiles.h"

namespace outlook_host {

COutlookExplorers::COutlookExplorers() : m_check(Recorder()) {}

HRESULT COutlookExplorers::get_Count(LONG *count)
{
    if (const HRESULT hr = Enter(m_check, "Explorers.Count"); hr != S_OK)
        return hr;
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(m_list.size());
    return S_OK;
}

HRESULT COutlookExplorers::Item(VARIANT index, IDispatch **explorer)
{
    if (const HRESULT hr = Enter(m_check, "Explorers.Item"); hr != S_OK)
        return hr;
    CComVariant position;
    if (VariantChangeType(&position, &index, 0, VT_I4) != S_OK || position.lVal < 1 ||
        static_cast<std::size_t>(position.lVal) > m_list.size())
        return E_INVALIDARG;
    return Hand(static_cast<_Explorer *>(m_list[static_cast<std::size_t>(position.lVal - 1)].p()), explorer);
}

} // namespace outlook_host
