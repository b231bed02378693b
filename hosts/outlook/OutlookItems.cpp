/*
 * Makes new items for an add-in and counts those of a folder. Add accepts just the contact type,
 * and two switches change its answer; the new item is handed to the caller and not kept here, so
 * adding one leaves Count as it was.
 */
#include "hosts/outlook/OutlookItems.h"

#include "hosts/outlook/OutlookContactItem.h"
#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookMailItem.h"

#include <algorithm>

namespace outlook_host {

COutlookItems::COutlookItems(bool storeContacts, LONG heldItems)
    : m_check(Recorder()), m_storeContacts(storeContacts), m_heldItems(heldItems)
{
}

HRESULT COutlookItems::Add(VARIANT type, IDispatch **item)
{
    // A type in any variant other than VT_I4 becomes -1, so a VT_I2 holding the contact type is
    // recorded as "Add -1" and fails.
    const LONG itemType = type.vt == VT_I4 ? type.lVal : -1;
    if (const HRESULT hr = Enter(m_check, "Add", std::to_string(itemType)); hr != S_OK)
        return hr;
    if (!item)
        return E_POINTER;
    *item = nullptr;
    if (itemType != olContactItem)
        return E_FAIL;
    // Success with a null item: the caller must test the pointer as well as the result.
    if (SwitchOn("Add gives nothing"))
        return S_OK;
    if (SwitchOn("Add gives a mail item")) {
        CComPtr<COutlookMailItem> mail;
        mail.Attach(new COutlookMailItem(EMailForm::HtmlCompose));
        return Hand(mail.p(), item);
    }
    CComPtr<COutlookContactItem> contact;
    contact.Attach(new COutlookContactItem());
    return Hand(contact.p(), item);
}

HRESULT COutlookItems::get_Count(LONG *count)
{
    if (const HRESULT hr = Enter(m_check, "Count"); hr != S_OK)
        return hr;
    if (!count)
        return E_POINTER;
    // Only contacts marked defaultFolder count: five in the store with three so marked give 3.
    const auto contacts = platform::outlook::ReadContactStore();
    *count = m_storeContacts
                 ? static_cast<LONG>(std::count_if(contacts.begin(), contacts.end(),
                                                   [](const auto &each) { return each.defaultFolder; }))
                 : m_heldItems;
    return S_OK;
}

} // namespace outlook_host
