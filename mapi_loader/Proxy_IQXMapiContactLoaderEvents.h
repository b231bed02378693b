#pragma once
// The connection point of _IQXMapiContactLoaderEvents inside the loader, with its one event.

#include "directories/mapi_loader/IQXMapiContactLoader.h"

#include "platform/com/ConnectionPoint.h"

class CProxy_IQXMapiContactLoaderEvents {
public:
    explicit CProxy_IQXMapiContactLoaderEvents(CConnectionPoint &point) : m_point(point) {}

    // The events left under way to sinks of other processes at most: a scan sends its contacts
    // without a round trip each, and holds no more of them than this.
    static constexpr std::size_t kEventsUnderWay = 64;

    // Invokes OnOutlookContact (dispid 1, a method) on the sinks advised when it starts, in slot
    // order, each with a reference taken under the point's lock and the contact as one VT_DISPATCH
    // argument with a reference of its own. A sink of another process is not waited for: its
    // events stay in order, at most kEventsUnderWay under way, and calls to the loader are served
    // at each event as while a call waits. Returns the HRESULT of the last Invoke that has ended,
    // S_OK when none has.
    HRESULT Fire_OnOutlookContact(IDispatch *contact);
    // Waits until every event fired has been handled (or its sink dropped); the scan's end.
    HRESULT WaitForFired() { return m_point.WaitForFiredAhead(); }

private:
    CConnectionPoint &m_point;
};
