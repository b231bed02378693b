#pragma once
// CQXTBProxy: a toolbar's in-process proxy to the server process (both toolbar libraries carry it
// unchanged). It forwards every toolbar request to the same-named IQXSP method through the
// client proxy methods it shares with the Outlook add-in (clients/QXSPClientProxy.h) and their
// core, which holds the lock, the connection, the display cookie and the event receiver; the directory
// requests carry the cookie, the conference queries are derived from the conference list, and five methods
// are stubs that answer S_FALSE.
//
// A toolbar makes the proxy with its own instance creator (nothing creates it through COM), keeps
// the interface, calls Connect, reads GetDisplayCookie, sets its IQX_SP_Events part with
// SetCallback, pings with KeepSPAlive every 5 s and, before releasing the proxy, sets the callback
// to null. The destruction disconnects. Late-bound callers reach the same methods through
// IDispatch: the type information comes from the compiled-in table (IQXTBProxy.h), names are
// matched without regard to case, a single DISPID_PROPERTYPUT named argument is accepted.

#include "ie_toolbars/common/IQXTBProxy.h"

#include "clients/QXSPClientProxy.h"

#include "platform/com/ClassFactory.h"

class CQXTBProxy final : public TQXSPClientProxy<CComObjectRoot<IDispatchImpl<IQXTBProxy>>> {
public:
    // The class's own instance creator: a new proxy, with one reference for the caller.
    static HRESULT CreateInstance(CQXTBProxy **proxy);

    HRESULT Invoke(DISPID dispid, REFIID riid, LCID locale, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *exception, UINT *argError) override;

    HRESULT OLAllContacts(VARIANT_BOOL *) override { return S_FALSE; }

private:
    CQXTBProxy() = default;
};

// The proxy's class for a toolbar library's object table: its instance creator and registrar
// script (ProgIDs "CalVora.QXTBProxy.1" and "CalVora.QXTBProxy", InprocServer32 with the
// ThreadingModel "Apartment", TypeLib "%LIBID%": the library passes its type library's LIBID).
SClassEntry QXTBProxyClass();
