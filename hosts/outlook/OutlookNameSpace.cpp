/*
 * Looks up stored contacts by entry and store id and hands out the default Contacts folder. Each
 * GetDefaultFolder call gives the same folder object, held in m_contacts.
 */
#include "hosts/outlook/OutlookNameSpace.h"

#include "hosts/outlook/OutlookContactItem.h"

#include "platform/win/TextConversion.h"

namespace outlook_host {

HRESULT COutlookNameSpace::GetItemFromID(BSTR entryId, VARIANT storeId, IDispatch **item)
{
    const std::string entry = BstrToUtf8(entryId);
    // A store id that is not a string, such as an omitted argument, is looked up as an empty
    // string.
    const std::string store = storeId.vt == VT_BSTR ? BstrToUtf8(storeId.bstrVal) : std::string();
    if (const HRESULT hr = Enter(m_check, "GetItemFromID", entry + " " + store); hr != S_OK)
        return hr;
    const CComPtr<COutlookContactItem> contact = FindStoredContact(entry, store);
    // The lookup's result is held in a counted pointer while Hand passes it on.
    return contact ? Hand(contact.p(), item) : E_FAIL; // no such item
}

HRESULT COutlookNameSpace::GetDefaultFolder(LONG folderType, IDispatch **folder)
{
    if (const HRESULT hr = Enter(m_check, "GetDefaultFolder", std::to_string(folderType)); hr != S_OK)
        return hr;
    if (folderType != olFolderContacts)
        return E_FAIL;
    return Hand(static_cast<MAPIFolder *>(m_contacts.p()), folder);
}

} // namespace outlook_host
