#pragma once
// A raw sink of the server process's events for the benchmarks: it counts the calls of one event
// (by its DISPID) and does nothing else, the least a client can do with an event.

#include "server_process/contract/IQXSP.h"

#include "platform/com/Unknown.h"

class CCountingEventSink final : public CComObjectRoot<IDispatch> {
public:
    explicit CCountingEventSink(DISPID counted) : m_counted(counted) {}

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
        if (dispid == m_counted && params)
            ++count;
        return S_OK;
    }

    int count = 0;

private:
    const DISPID m_counted;
};
