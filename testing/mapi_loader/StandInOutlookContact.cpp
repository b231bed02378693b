/*
 * Implements a contact object that keeps its ten properties as BSTRs in one array. Each property
 * method passes a fixed index to Get or Put, which hold the copying and ownership rules in one
 * place. The object comes either from the class factory function, with empty texts, or from
 * MakeStandInOutlookContact, with given ones.
 */
#include "testing/mapi_loader/StandInOutlookContact.h"

#include "platform/com/ClassFactory.h"

#include <array>

namespace {

class CStandInOutlookContact final : public CComObjectRoot<IDispatchImpl<IQXOutlookContact>> {
public:
    CStandInOutlookContact()
    {
        // Allocates real empty strings, so a property that was never set reads as an empty text
        // and not as null.
        for (BSTR &value : m_values)
            value = SysAllocString(u"");
    }
    explicit CStandInOutlookContact(const std::array<std::string, 10> &values)
    {
        for (std::size_t at = 0; at < values.size(); ++at)
            m_values[at] = Utf8ToBstr(values[at]);
    }
    ~CStandInOutlookContact() override
    {
        // An element may be null after a put of null; SysFreeString accepts that.
        for (BSTR value : m_values)
            SysFreeString(value);
    }

    // The indexes 0 to 9 follow the order of the texts given to the constructor, so a getter and
    // its setter must use the same number.
    HRESULT get_DisplayName(BSTR *value) override { return Get(0, value); }
    HRESULT put_DisplayName(BSTR value) override { return Put(0, value); }
    HRESULT get_GivenName(BSTR *value) override { return Get(1, value); }
    HRESULT put_GivenName(BSTR value) override { return Put(1, value); }
    HRESULT get_LastName(BSTR *value) override { return Get(2, value); }
    HRESULT put_LastName(BSTR value) override { return Put(2, value); }
    HRESULT get_HomePhone(BSTR *value) override { return Get(3, value); }
    HRESULT put_HomePhone(BSTR value) override { return Put(3, value); }
    HRESULT get_BusinessPhone(BSTR *value) override { return Get(4, value); }
    HRESULT put_BusinessPhone(BSTR value) override { return Put(4, value); }
    HRESULT get_Extension(BSTR *value) override { return Get(5, value); }
    HRESULT put_Extension(BSTR value) override { return Put(5, value); }
    HRESULT get_PrimaryPhone(BSTR *value) override { return Get(6, value); }
    HRESULT put_PrimaryPhone(BSTR value) override { return Put(6, value); }
    HRESULT get_MobilePhone(BSTR *value) override { return Get(7, value); }
    HRESULT put_MobilePhone(BSTR value) override { return Put(7, value); }
    HRESULT get_EntryId(BSTR *value) override { return Get(8, value); }
    HRESULT put_EntryId(BSTR value) override { return Put(8, value); }
    HRESULT get_StoreEntryId(BSTR *value) override { return Get(9, value); }
    HRESULT put_StoreEntryId(BSTR value) override { return Put(9, value); }

private:
    // Hands out a fresh copy that the caller must free, so a later Put cannot invalidate it. A
    // null element is answered as null with S_OK.
    HRESULT Get(std::size_t at, BSTR *value)
    {
        if (!value)
            return E_POINTER;
        *value = m_values[at] ? Utf16ToBstr(BstrView(m_values[at])) : nullptr;
        return S_OK;
    }
    HRESULT Put(std::size_t at, BSTR value)
    {
        // Putting the stored pointer back must end here: the next step would free the very string
        // that is then copied. It also covers null put over null.
        if (value == m_values[at])
            return S_OK;
        SysFreeString(m_values[at]);
        // Stores a copy, as the caller keeps and frees its own string.
        m_values[at] = value ? Utf16ToBstr(BstrView(value)) : nullptr;
        return S_OK;
    }

    std::array<BSTR, 10> m_values{};
};

} // namespace

HRESULT CreateStandInOutlookContact(REFIID riid, void **object)
{
    return CreateObject<CStandInOutlookContact>(riid, object);
}

CComPtr<IQXOutlookContact> MakeStandInOutlookContact(const std::array<std::string, 10> &values)
{
    CComPtr<IQXOutlookContact> contact;
    // Attach takes over the new object's reference without adding another.
    contact.Attach(new CStandInOutlookContact(values));
    return contact;
}
