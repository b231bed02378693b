#pragma once
// A folder: the default Contacts folder, whose items are the contacts of the user's contact
// store, or a subfolder added in memory (no items, unless the host's user filled it). Its
// subfolders are held here; its web view (WebViewURL, WebViewOn) decides whether an explorer
// showing it has an HTML document. Delete (recorded "Delete <name>") takes a subfolder off its
// parent, items and all.

#include "hosts/browser/ThreadCheck.h"

#include "platform/outlook/OutlookObjectModel.h"

#include <string>
#include <vector>

namespace outlook_host {

class COutlookFolder final : public CComObjectRoot<IDispatchImpl<MAPIFolder>> {
public:
    // `storeContacts`: the folder's items are the default-folder contacts of the store.
    // `parent`: the folder that holds it (null for the default Contacts folder, which cannot be
    // deleted); it outlives its subfolders.
    COutlookFolder(std::string name, LONG defaultItemType, bool storeContacts, COutlookFolder *parent = nullptr);

    HRESULT get_Items(IDispatch **items) override;
    HRESULT get_Name(BSTR *name) override;
    HRESULT get_DefaultItemType(LONG *type) override;
    HRESULT get_WebViewURL(BSTR *url) override;
    HRESULT put_WebViewURL(BSTR url) override;
    HRESULT get_WebViewOn(VARIANT_BOOL *on) override;
    HRESULT put_WebViewOn(VARIANT_BOOL on) override;
    HRESULT get_Folders(IDispatch **folders) override;
    HRESULT Delete() override;

    const std::string &Name() const { return m_name; }
    // The page shown in place of the items, or empty for an ordinary view.
    std::string WebViewPage() const { return m_webViewOn ? m_webViewUrl : std::string(); }
    std::vector<CComPtr<COutlookFolder>> &Children() { return m_children; }
    // The subfolder at the path below this folder ("Telephony Toolbar"; empty: this one), or null.
    COutlookFolder *Find(const std::string &path);
    // A subfolder the user made, holding `items` contacts of its own; null when the name is taken.
    COutlookFolder *AddUserFolder(const std::string &name, LONG items);

private:
    browser_host::CThreadCheck m_check;
    std::string m_name;
    LONG m_defaultItemType;
    bool m_storeContacts;
    COutlookFolder *m_parent;
    LONG m_heldItems = 0;
    std::string m_webViewUrl;
    bool m_webViewOn = false;
    std::vector<CComPtr<COutlookFolder>> m_children;
};

} // namespace outlook_host
