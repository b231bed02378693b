/*
 * Wraps a contact as the event's one argument and fires it.
 */
#include "mapi_loader/Proxy_IQXMapiContactLoaderEvents.h"

HRESULT CProxy_IQXMapiContactLoaderEvents::Fire_OnOutlookContact(IDispatch *contact)
{
    return m_point.FireDispatchAhead(DISPID_OnOutlookContact, {CComVariant(contact)}, kEventsUnderWay);
}
