/*
 * Moves ten texts between a std::array and a contact object, going through the property methods of
 * the contact's interface. Two tables of member pointers turn an array position into a property,
 * and the writer and the reader walk them with the same index, so a text put from position 4 is
 * read back into position 4. The contact pointer is used unchecked, so callers pass a real object.
 */
#include "testing/mapi_loader/OutlookContactValues.h"

#include "mapi_loader/QXOutlookContact.h"

namespace {

using I = IQXOutlookContact;
// Must keep the order of kGets and one entry per array element, as the loops index it up to
// values.size().
constexpr HRESULT (I::*kPuts[])(BSTR) = {&I::put_DisplayName,  &I::put_GivenName,    &I::put_LastName,
                                         &I::put_HomePhone,    &I::put_BusinessPhone, &I::put_Extension,
                                         &I::put_PrimaryPhone, &I::put_MobilePhone,   &I::put_EntryId,
                                         &I::put_StoreEntryId};
constexpr HRESULT (I::*kGets[])(BSTR *) = {&I::get_DisplayName,  &I::get_GivenName,    &I::get_LastName,
                                           &I::get_HomePhone,    &I::get_BusinessPhone, &I::get_Extension,
                                           &I::get_PrimaryPhone, &I::get_MobilePhone,   &I::get_EntryId,
                                           &I::get_StoreEntryId};

} // namespace

HRESULT FillOutlookContact(IQXOutlookContact *contact, const std::array<std::string, 10> &values)
{
    HRESULT result = S_OK;
    for (std::size_t at = 0; at < values.size(); ++at) {
        BSTR value = Utf8ToBstr(values[at]);
        const HRESULT hr = (contact->*kPuts[at])(value);
        // The setter only borrows the BSTR, so it is freed here whether the put succeeded or not.
        SysFreeString(value);
        // A failed put does not stop the rest; with several failures the last one is returned.
        if (FAILED(hr))
            result = hr;
    }
    return result;
}

std::array<std::string, 10> ReadOutlookContact(IQXOutlookContact *contact)
{
    std::array<std::string, 10> values;
    for (std::size_t at = 0; at < values.size(); ++at) {
        BSTR value = nullptr;
        const HRESULT hr = (contact->*kGets[at])(&value);
        values[at] = FAILED(hr) ? "(failed)" : BstrToUtf8(value);
        SysFreeString(value);
    }
    return values;
}

CComPtr<IQXOutlookContact> MakeOutlookContact(const std::array<std::string, 10> &values)
{
    CComPtr<IQXOutlookContact> contact;
    contact.Attach(new CQXOutlookContact);
    FillOutlookContact(contact, values);
    return contact;
}
