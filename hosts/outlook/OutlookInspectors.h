#pragma once
// The list of item windows currently open in the Outlook host; closing one removes it. Opening
// one fires NewInspector to the sinks.

#include "hosts/browser/ThreadCheck.h"
#include "hosts/outlook/OutlookInspector.h"

#include "platform/com/ConnectionPoint.h"

#include <vector>

namespace outlook_host {

class COutlookInspectors final
    : public CComObjectRoot<IDispatchImpl<_Inspectors>, CConnectionPointContainerImpl> {
public:
    COutlookInspectors();

    HRESULT get_Count(LONG *count) override;
    HRESULT Item(VARIANT index, IDispatch **inspector) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override;

    // Lists the inspector and fires NewInspector with it.
    void Opened(COutlookInspector *inspector);
    // Closes it and takes it off the list.
    void Close(COutlookInspector *inspector);
    std::vector<CComPtr<COutlookInspector>> &List() { return m_list; }

private:
    browser_host::CThreadCheck m_check;
    CConnectionPoint &m_events;
    std::vector<CComPtr<COutlookInspector>> m_list;
};

} // namespace outlook_host
