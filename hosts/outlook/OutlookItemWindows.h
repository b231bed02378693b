#pragma once
// The item windows open in the host, in the order they opened. An add-in learns of each new one
// through NewInspector; a closed one leaves the list.

#include "hosts/browser/ThreadCheck.h"
#include "hosts/outlook/OutlookItemWindow.h"

#include "platform/com/ConnectionPoint.h"

#include <vector>

namespace outlook_host {

class COutlookItemWindows final
    : public CComObjectRoot<IDispatchImpl<_Inspectors>, CConnectionPointContainerImpl> {
public:
    COutlookItemWindows();

    HRESULT get_Count(LONG *count) override;
    HRESULT Item(VARIANT index, IDispatch **inspector) override;
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override;

    // Adds a window that has just opened and tells the sinks about it.
    void Opened(COutlookItemWindow *inspector);
    // Closes the window and takes it off the list.
    void Close(COutlookItemWindow *inspector);
    std::vector<CComPtr<COutlookItemWindow>> &List() { return m_list; }

private:
    browser_host::CThreadCheck m_check;
    CConnectionPoint &m_events;
    std::vector<CComPtr<COutlookItemWindow>> m_list;
};

} // namespace outlook_host
