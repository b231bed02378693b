#include "mapi_loader/QXOutlookContact.h"

namespace {

// A copy of the same length; null for null, and when memory runs out.
BSTR Copy(BSTR text) { return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr; }

// What an unset property holds: one empty text that every contact shares and none frees, so that
// making a contact allocates no text (a get still hands out a copy of its own).
BSTR UnsetText()
{
    static const BSTR empty = SysAllocString(u"");
    return empty;
}

void FreeHeld(BSTR held)
{
    if (held != UnsetText())
        SysFreeString(held);
}

} // namespace

CQXOutlookContact::CQXOutlookContact() { m_values.fill(UnsetText()); }

CQXOutlookContact::~CQXOutlookContact()
{
    for (BSTR value : m_values)
        FreeHeld(value);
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
    FreeHeld(held);
    held = Copy(value);
    return S_OK;
}

bool CQXOutlookContact::LendCarriedValues(std::vector<std::pair<DISPID, CComVariant>> &values) const
{
    values.reserve(values.size() + kePropertyCount);
    for (std::size_t property = 0; property < kePropertyCount; ++property) {
        CComVariant lent;
        lent.vt = VT_BSTR;
        lent.bstrVal = m_values[property];
        values.emplace_back(static_cast<DISPID>(property + 1), std::move(lent));
    }
    return true;
}
