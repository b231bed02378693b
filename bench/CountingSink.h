#pragma once
// A raw sink of the server's events for the benchmarks: a plain dispatch object advised on the
// server's _IQXSPEvents that counts the calls removed and does nothing else, the floor of event
// delivery.

#include "server_process/contract/IQXSP.h"

#include "platform/com/Unknown.h"

class CCountingSink final : public CComObjectRoot<IDispatch> {
public:
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (object && riid == DIID__IQXSPEvents) {
            *object = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        return CComObjectRoot<IDispatch>::QueryInterface(riid, object);
    }
    HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override
    {
        if (dispid == DISPID_TelephonyRemoveCall && params && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR)
            ++removed;
        return S_OK;
    }
    int removed = 0;
};
