#include "testing/mapi_loader/OutlookContactValues.h"

#include "mapi_loader/QXOutlookContact.h"

HRESULT FillOutlookContact(IQXOutlookContact *contact, const std::array<std::string, 10> &values)
{
    using I = IQXOutlookContact;
    constexpr HRESULT (I::*kPuts[])(BSTR) = {&I::put_DisplayName,  &I::put_GivenName,    &I::put_LastName,
                                             &I::put_HomePhone,    &I::put_BusinessPhone, &I::put_Extension,
                                             &I::put_PrimaryPhone, &I::put_MobilePhone,   &I::put_EntryId,
                                             &I::put_StoreEntryId};
    HRESULT result = S_OK;
    for (std::size_t at = 0; at < values.size(); ++at) {
        BSTR value = Utf8ToBstr(values[at]);
        const HRESULT hr = (contact->*kPuts[at])(value);
        SysFreeString(value);
        if (FAILED(hr))
            result = hr;
    }
    return result;
}

CComPtr<IQXOutlookContact> MakeOutlookContact(const std::array<std::string, 10> &values)
{
    CComPtr<IQXOutlookContact> contact;
    contact.Attach(new CQXOutlookContact);
    FillOutlookContact(contact, values);
    return contact;
}
