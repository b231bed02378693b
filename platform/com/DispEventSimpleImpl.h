#pragma once
// IDispEventSimpleImpl<nID, T, piid>: the base of an event sink that an object advises on another
// object's source dispinterface `*piid`, driven by DISPID alone (the class library's sink with
// function information). T lists its handlers in a sink map, `static const std::vector<SSinkEntry>
// &SinkMap()`: each entry binds a DISPID of the dispinterface, for the sink id `nID`, to a member
// function of T with the event's parameters as typed values:
//
//   HRESULT OnShowHTML(BSTR address, LONG cookie);
//   SinkMapOf(QXSPEventsTable(), {SinkEntry<&CMySink::OnShowHTML>(1, DISPID_OnShowHTML), ...})
//
// The declared types of the parameters come from the dispinterface's own table, never declared
// again; a handler whose C++ parameters do not fit them is refused when the map is built
// (std::logic_error). Invoke answers DISP_E_MEMBERNOTFOUND for a DISPID without a handler,
// DISP_E_NONAMEDARGS for named arguments other than a single DISPID_PROPERTYPUT,
// DISP_E_BADPARAMCOUNT when the count differs from the declaration, and DISP_E_TYPEMISMATCH with
// the failing argument's position in *argError when an argument cannot become its declared type
// (BSTR, 32-bit integer, VARIANT_BOOL, array); otherwise it returns what the handler returns.
//
// DispEventAdvise keeps the advised source and the cookie (0xFEFEFEFE while not advised);
// DispEventUnadvise calls the kept source and forgets it only when that succeeds, so a failed
// unadvise can be tried again; DispEventAbandon forgets an advise without calling the source
// (whose process has gone). T completes IUnknown: the sink is a counted object of its own
// (CComObjectRoot<T's base>), so a call or release still on its way from the source after its
// owner went reaches a living object.

#include "platform/com/ConnectionPoint.h"

#include <vector>

// One handler of a sink map: the sink it belongs to, and its dispatch entry (the event's name,
// DISPID and declared parameter types, with the thunk that calls the handler).
struct SSinkEntry {
    UINT sinkId;
    SMethodEntry handler;
};

// A handler entry for `Handler` (a member function of the sink class) and the event `dispid`;
// name and declared types are filled in by SinkMapOf.
template <auto Handler> SSinkEntry SinkEntry(UINT sinkId, DISPID dispid)
{
    return SSinkEntry{sinkId, DispMember<Handler>("", dispid)};
}
// The sink map of `entries` against the dispinterface that declares the events: each entry takes
// its event's name and declared parameter types. std::logic_error for a DISPID the dispinterface
// lacks or a handler whose parameters do not fit the declaration.
std::vector<SSinkEntry> SinkMapOf(const SInterfaceTable &declarations, std::vector<SSinkEntry> entries);
// The dispatch table of the handlers of sink `sinkId` in `map`, for the source interface `iid`.
SInterfaceTable SinkTableOf(const std::vector<SSinkEntry> &map, UINT sinkId, REFIID iid);

// The advise cookie while a sink is not advised.
inline constexpr DWORD kSinkNotAdvised = 0xFEFEFEFE;

template <UINT nID, class T, const IID *piid> class IDispEventSimpleImpl : public IDispatch {
public:
    // What CComObjectRoot answers QueryInterface for: the source interface, and IDispatch.
    static constexpr IID Iid = *piid;
    using Bases = std::tuple<IDispatch>;

    HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                   UINT *argError) override
    {
        // Events are methods, whatever flags the source passes.
        return InvokeFromTable(SinkTable(), static_cast<T *>(this), dispid, DISPATCH_METHOD, params, result,
                               argError, ENamedPut::AnyMember);
    }

    // Advises this sink on `source`'s connection point of `*iid`. CONNECT_E_ADVISELIMIT while it is
    // advised already (unadvise or abandon first).
    HRESULT DispEventAdvise(IUnknown *source, const IID *iid = piid)
    {
        if (!source)
            return E_INVALIDARG;
        if (m_dwEventCookie != kSinkNotAdvised)
            return CONNECT_E_ADVISELIMIT;
        DWORD cookie = 0;
        const HRESULT hr = AtlAdvise(source, static_cast<IDispatch *>(this), *iid, &cookie);
        if (SUCCEEDED(hr)) {
            m_source = source;
            m_sourceIid = *iid;
            m_dwEventCookie = cookie;
        }
        return hr;
    }
    // Unadvises from the kept source; CONNECT_E_NOCONNECTION when not advised. A failure leaves the
    // advise as it was.
    HRESULT DispEventUnadvise()
    {
        if (m_dwEventCookie == kSinkNotAdvised)
            return CONNECT_E_NOCONNECTION;
        const HRESULT hr = AtlUnadvise(m_source, m_sourceIid, m_dwEventCookie);
        if (SUCCEEDED(hr))
            DispEventAbandon();
        return hr;
    }
    // Forgets the advise without calling the source.
    void DispEventAbandon()
    {
        m_source.Release();
        m_dwEventCookie = kSinkNotAdvised;
    }
    bool IsAdvised() const { return m_dwEventCookie != kSinkNotAdvised; }
    DWORD AdviseCookie() const { return m_dwEventCookie; }

protected:
    static const SInterfaceTable &SinkTable()
    {
        static const SInterfaceTable table = SinkTableOf(T::SinkMap(), nID, *piid);
        return table;
    }

private:
    CComPtr<IUnknown> m_source;
    IID m_sourceIid = *piid;
    DWORD m_dwEventCookie = kSinkNotAdvised;
};
