#pragma once
// CQXTBProxy2: the Outlook add-in's in-process proxy to the server process. It forwards the
// add-in's requests to the same-named IQXSP methods through the client proxy methods it shares
// with the toolbars (clients/QXSPClientProxy.h), under the Outlook contract of its core
// (OutlookProxyCore.h), and hands the server's events to the add-in's IQX_SP_Events target through
// its sink (QXSPEventSink.h). Where the Outlook proxy answers otherwise than the toolbars':
//  - OLAllContacts answers E_NOTIMPL;
//  - ToggleAnywhereLocation calls the server object without taking the lock (S_FALSE without one);
//  - GetLocalizedString answers S_OK when the server call throws (a failing answer passes as it is);
//  - Disconnect logs its steps, always drops the connection and answers S_OK; from its start no
//    event reaches the target until the next Connect.
//
// The add-in makes the proxy with the class's own instance creator, puts its IQXTBProxy2 into the
// global interface table for the keep-alive thread (whose calls COM brings to the proxy's
// apartment), calls Connect and later sets the target. It offers the connection point of
// _IQXTBProxy2Events, through which nothing is ever fired. The destruction disconnects.

#include "outlook_addin/IQXTBProxy2.h"
#include "outlook_addin/OutlookProxyCore.h"

#include "clients/QXSPClientProxy.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/ConnectionPoint.h"

class CQXTBProxy2 final
    : public TQXSPClientProxy<CComObjectRoot<IDispatchImpl<IQXTBProxy2>, CConnectionPointContainerImpl>,
                              COutlookProxyCore> {
public:
    // The class's own instance creator: a new proxy, with one reference for the caller.
    static HRESULT CreateInstance(CQXTBProxy2 **proxy);
    ~CQXTBProxy2() override;

    void SetCallback(IQX_SP_Events *target, IUnknown *keeper = nullptr) override;

    HRESULT Invoke(DISPID dispid, REFIID riid, LCID locale, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *exception, UINT *argError) override;

    HRESULT OLAllContacts(VARIANT_BOOL *) override { return E_NOTIMPL; }
    HRESULT Connect() override;
    HRESULT Disconnect() override;
    HRESULT ToggleAnywhereLocation(BSTR phoneNumber) override
    {
        return m_core.ForwardWithoutLock(&IQXSP::ToggleAnywhereLocation, phoneNumber);
    }
    HRESULT GetLocalizedString(UINT resourceId, BSTR *text) override;
    // Marked as a ping being served here while it runs (see SPKeepAlive.h).
    HRESULT KeepSPAlive() override;

private:
    CQXTBProxy2();

    IQX_SP_Events *m_target = nullptr; // not owned
    IUnknown *m_keeper = nullptr;      // the target's object, held by each event it handles
    bool m_routing = true;             // false from a Disconnect to the next Connect
};

// The proxy's class for the add-in library's object table: its instance creator and registrar
// script (ProgIDs "CalVora.QXTBProxy2.1" and "CalVora.QXTBProxy2", InprocServer32 with the
// ThreadingModel "Apartment", the library's application id and type library).
SClassEntry QXTBProxy2Class();
