#pragma once
// A raw sink of the server process's events for the benchmarks: it counts the calls of each event
// (by its DISPID) and does nothing else, the least a client can do with an event.

#include "server_process/contract/IQXSP.h"

#include "platform/com/Unknown.h"

#include <array>

class CCountingEventSink final : public CComObjectRoot<IDispatch> {
public:
    // `counted`: the event whose calls `count` holds (none by default); CountOf gives any event's.
    explicit CCountingEventSink(DISPID counted = DISPID_UNKNOWN) : m_counted(counted) {}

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
        if (!params)
            return S_OK;
        if (dispid == m_counted)
            ++count;
        if (dispid >= 0 && static_cast<std::size_t>(dispid) < m_counts.size())
            ++m_counts[static_cast<std::size_t>(dispid)];
        return S_OK;
    }

    int CountOf(DISPID dispid) const
    {
        return dispid >= 0 && static_cast<std::size_t>(dispid) < m_counts.size()
                   ? m_counts[static_cast<std::size_t>(dispid)]
                   : 0;
    }

    int count = 0;

private:
    const DISPID m_counted;
    std::array<int, 32> m_counts{};
};
