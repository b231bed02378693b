#include "mapi_loader/QXOutlookContact.h"

namespace {

// A copy of the same length; null for null, and when memory runs out.
BSTR Copy(BSTR text) { return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr; }

} // namespace

CQXOutlookContact::CQXOutlookContact()
{
    for (BSTR &value : m_values)
        value = SysAllocString(u"");
}

CQXOutlookContact::~CQXOutlookContact()
{
    for (BSTR value : m_values)
        SysFreeString(value);
}

HRESULT CQXOutlookContact::Get(EProperty property, BSTR *value) const
{
    if (!value)
        return E_POINTER;
    const BSTR held = m_values[property];
    *value = Copy(held);
    return held && !*value ? E_OUTOFMEMORY : S_OK;
}

HRESULT CQXOutlookContact::Put(EProperty property, BSTR value)
{
    BSTR &held = m_values[property];
    if (value == held)
        return S_OK;
    SysFreeString(held);
    held = Copy(value);
    return S_OK;
}
