#include "testing/qxsp_events/EventSink.h"

namespace qxsp_test {

std::string VariantText(const VARIANT &value)
{
    switch (value.vt) {
    case VT_BSTR:
        return BstrToUtf8(value.bstrVal);
    case VT_I4:
        return std::to_string(value.lVal);
    case VT_BOOL:
        return value.boolVal == VARIANT_TRUE    ? "true"
               : value.boolVal == VARIANT_FALSE ? "false"
                                                : std::to_string(value.boolVal);
    case VT_ARRAY | VT_BSTR: {
        std::string text = "[";
        const ULONG count = value.parray ? value.parray->rgsabound[0].cElements : 0;
        for (LONG i = 0; i < static_cast<LONG>(count); ++i) {
            BSTR element = nullptr;
            SafeArrayGetElement(value.parray, &i, &element);
            text += (i ? "," : "") + BstrToUtf8(element);
            SysFreeString(element);
        }
        return text + "]";
    }
    case VT_ARRAY | VT_RECORD:
        return "records " + std::to_string(value.parray ? value.parray->rgsabound[0].cElements : 0);
    case VT_EMPTY:
        return "-";
    default:
        return "vt" + std::to_string(value.vt);
    }
}

std::string EventLine(DISPID dispid, const DISPPARAMS *params)
{
    const SMethodEntry *event = QXSPEventsTable().Find(dispid, DISPATCH_METHOD);
    std::string line = event ? event->name : "dispid" + std::to_string(dispid);
    const UINT count = params ? params->cArgs : 0;
    for (UINT i = count; i-- > 0;)
        line += (i == count - 1 ? " " : "|") + VariantText(params->rgvarg[i]);
    return line;
}

HRESULT CEventSink::QueryInterface(REFIID riid, void **object)
{
    if (object && riid == DIID__IQXSPEvents) {
        *object = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    return CComObjectRoot<IDispatch>::QueryInterface(riid, object);
}

HRESULT CEventSink::GetTypeInfoCount(UINT *count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                           UINT *)
{
    const std::string line = EventLine(dispid, params);
    {
        std::lock_guard lock(m_lock);
        m_events.push_back(line);
    }
    if (m_handler)
        m_handler(dispid, line);
    return S_OK;
}

std::vector<std::string> CEventSink::Events()
{
    std::lock_guard lock(m_lock);
    return m_events;
}

} // namespace qxsp_test
