/*
 * Holds a counted reference to each open item window in the order of opening and serves the list
 * to add-ins. Opened appends and then announces the window; Close removes it and then closes it,
 * so sinks of the closing window's event no longer find it in the list.
 */
#include "hosts/outlook/OutlookItemWindows.h"

#include "hosts/outlook/OutlookFiles.h"

#include <algorithm>

namespace outlook_host {

COutlookItemWindows::COutlookItemWindows()
    : m_check(Recorder()), m_events(AddConnectionPoint(InspectorsEvents::Iid))
{
}

HRESULT COutlookItemWindows::get_Count(LONG *count)
{
    return Answer(m_check, "Inspectors.Count", count, [&] { return static_cast<LONG>(m_list.size()); });
}

HRESULT COutlookItemWindows::Item(VARIANT index, IDispatch **inspector)
{
    if (const HRESULT hr = Enter(m_check, "Inspectors.Item"); hr != S_OK)
        return hr;
    // PositionOf yields a zero-based position used directly as the vector index, or nothing, which
    // becomes E_INVALIDARG.
    const auto position = PositionOf(index, m_list.size());
    return position ? Hand(static_cast<_Inspector *>(m_list[*position].p()), inspector) : E_INVALIDARG;
}

HRESULT COutlookItemWindows::FindConnectionPoint(REFIID iid, IConnectionPoint **point)
{
    return FindPoint(m_check, *this, iid, point);
}

void COutlookItemWindows::Opened(COutlookItemWindow *inspector)
{
    // Listed before the event, so that a sink reading Count inside NewInspector has the new window
    // counted.
    m_list.emplace_back(inspector);
    Record("NewInspector");
    m_events.FireDispatch(DISPID_InspectorsNewInspector,
                          {CComVariant(static_cast<IDispatch *>(static_cast<_Inspector *>(inspector)))});
}

void COutlookItemWindows::Close(COutlookItemWindow *inspector)
{
    // Keeps the window object alive once the list has let go of its reference.
    const CComPtr<COutlookItemWindow> held(inspector);
    m_list.erase(
        std::remove_if(m_list.begin(), m_list.end(), [&](const auto &each) { return each.p() == inspector; }),
        m_list.end());
    inspector->Close();
}

} // namespace outlook_host
