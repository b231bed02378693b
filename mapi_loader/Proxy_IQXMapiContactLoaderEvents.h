#pragma once
// The connection point of _IQXMapiContactLoaderEvents inside the loader, with its one event.

#include "directories/mapi_loader/IQXMapiContactLoader.h"

#include "platform/com/ConnectionPoint.h"

class CProxy_IQXMapiContactLoaderEvents {
public:
    explicit CProxy_IQXMapiContactLoaderEvents(CConnectionPoint &point) : m_point(point) {}

    // Invokes OnOutlookContact (dispid 1, a method) on the sinks advised when it starts, in slot
    // order, each with a reference taken under the point's lock and the contact as one VT_DISPATCH
    // argument with a reference of its own. Returns the HRESULT of the last Invoke, S_OK when no
    // sink is advised.
    HRESULT Fire_OnOutlookContact(IDispatch *contact);

private:
    CConnectionPoint &m_point;
};
