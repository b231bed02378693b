#pragma once
// A contact item: one of the user's contact store, or a new one that Items.Add made, unsaved,
// whose setters are recorded ("FullName <text>", ...); "fail <member>" fails the setter and the
// getter (which is not recorded) of the member. Nothing is ever saved: Saved answers
// VARIANT_TRUE for a stored contact and VARIANT_FALSE for a new one. GetInspector gives a new
// inspector on the item.

#include "hosts/browser/ThreadCheck.h"

#include "platform/outlook/OutlookContactStore.h"
#include "platform/outlook/OutlookObjectModel.h"

#include <string>

namespace outlook_host {

class COutlookContactItem final : public CComObjectRoot<IDispatchImpl<_ContactItem>> {
public:
    // A stored contact.
    explicit COutlookContactItem(const platform::outlook::SStoredContact &contact);
    // A new, unsaved contact.
    COutlookContactItem();

    HRESULT put_BusinessTelephoneNumber(BSTR number) override
    {
        return Set("BusinessTelephoneNumber", m_business, number);
    }
    HRESULT put_FullName(BSTR name) override { return Set("FullName", m_fullName, name); }
    HRESULT get_GetInspector(IDispatch **inspector) override;
    HRESULT get_BusinessTelephoneNumber(BSTR *number) override
    {
        return Get("BusinessTelephoneNumber", m_business, number);
    }
    HRESULT get_FullName(BSTR *name) override { return Get("FullName", m_fullName, name); }
    HRESULT get_HomeTelephoneNumber(BSTR *number) override
    {
        return Get("HomeTelephoneNumber", m_home, number);
    }
    HRESULT put_HomeTelephoneNumber(BSTR number) override
    {
        return Set("HomeTelephoneNumber", m_home, number);
    }
    HRESULT get_MobileTelephoneNumber(BSTR *number) override
    {
        return Get("MobileTelephoneNumber", m_mobile, number);
    }
    HRESULT put_MobileTelephoneNumber(BSTR number) override
    {
        return Set("MobileTelephoneNumber", m_mobile, number);
    }
    HRESULT get_EntryID(BSTR *entryId) override { return Get("EntryID", m_entryId, entryId); }
    HRESULT get_Saved(VARIANT_BOOL *saved) override;

    // What the record says of the item: its entry id, or the new item with its name and number.
    std::string Describe() const;

private:
    HRESULT Set(const char *member, std::string &field, BSTR value);
    HRESULT Get(const char *member, const std::string &field, BSTR *value) const;

    browser_host::CThreadCheck m_check;
    std::string m_entryId;
    std::string m_fullName;
    std::string m_business;
    std::string m_home;
    std::string m_mobile;
};

} // namespace outlook_host

namespace outlook_host {

// The contact of the store with the entry id, in the store of `storeId` (empty: any store); both
// compared without regard to case, as the loader writes them in upper case. Null when none.
CComPtr<COutlookContactItem> FindStoredContact(const std::string &entryId, const std::string &storeId = "");

} // namespace outlook_host
