/*
 * Keeps the open item windows as counted references in m_list, which Count and Item read. Opened
 * lists a window before it fires NewInspector, so a sink that asks for Count or Item during the
 * event already finds it. Close goes the other way round: the window leaves the list before its
 * own Close runs.
 */
#include "hosts/outlook/OutlookInspectors.h"

#include "hosts/outlook/OutlookFiles.h"

#include <algorithm>

namespace outlook_host {

COutlookInspectors::COutlookInspectors() : m_check(Recorder()), m_events(AddConnectionPoint(InspectorsEvents::Iid)) {}

HRESULT COutlookInspectors::get_Count(LONG *count)
{
    if (const HRESULT hr = Enter(m_check, "Inspectors.Count"); hr != S_OK)
        return hr;
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(m_list.size());
    return S_OK;
}

HRESULT COutlookInspectors::Item(VARIANT index, IDispatch **inspector)
{
    if (const HRESULT hr = Enter(m_check, "Inspectors.Item"); hr != S_OK)
        return hr;
    // The index is one-based and may have whatever type VariantChangeType can turn into a VT_I4.
    // With two windows listed, 1 and 2 reach elements 0 and 1, while 0 and 3 return E_INVALIDARG.
    CComVariant position;
    if (VariantChangeType(&position, &index, 0, VT_I4) != S_OK || position.lVal < 1 ||
        static_cast<std::size_t>(position.lVal) > m_list.size())
        return E_INVALIDARG;
    return Hand(static_cast<_Inspector *>(m_list[static_cast<std::size_t>(position.lVal - 1)].p()), inspector);
}

HRESULT COutlookInspectors::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    if (const HRESULT hr = Enter(m_check, "Advise", GuidToString(iid)); hr != S_OK)
        return hr;
    return CConnectionPointContainerImpl::FindConnectionPoint(iid, point);
}

void COutlookInspectors::Opened(COutlookInspector *inspector)
{
    m_list.emplace_back(inspector);
    Record("NewInspector");
    m_events.FireDispatch(DISPID_InspectorsNewInspector, {CComVariant(static_cast<IDispatch *>(static_cast<_Inspector *>(inspector)))});
}

void COutlookInspectors::Close(COutlookInspector *inspector)
{
    // The erase may drop the last other reference, so this one keeps the inspector alive for the
    // Close call below.
    const CComPtr<COutlookInspector> held(inspector);
    m_list.erase(std::remove_if(m_list.begin(), m_list.end(), [&](const auto &each) { return each.p() == inspector; }),
                 m_list.end());
    inspector->Close();
}

} // namespace outlook_host
