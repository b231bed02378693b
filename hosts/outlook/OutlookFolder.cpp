/*
 * Keeps a tree of folders in which a parent's child list holds counted references and a child
 * knows its parent. AddUserFolder extends the tree, Find walks down it by path, and Delete takes a
 * folder out of its parent's list. Reading Items or Folders makes a new collection object each
 * time, while the name and web view settings are answered from the folder itself.
 */
#include "hosts/outlook/OutlookFolder.h"

#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookFolders.h"
#include "hosts/outlook/OutlookItems.h"

#include "platform/win/TextConversion.h"

#include <algorithm>

namespace outlook_host {

COutlookFolder::COutlookFolder(std::string name, LONG defaultItemType, bool storeContacts, COutlookFolder *parent)
    : m_check(Recorder()), m_name(std::move(name)), m_defaultItemType(defaultItemType),
      m_storeContacts(storeContacts), m_parent(parent)
{
}

COutlookFolder *COutlookFolder::AddUserFolder(const std::string &name, LONG items)
{
    // Names are unique among the children, compared with regard to case. Null tells the caller
    // that nothing was added.
    if (name.empty() || Find(name))
        return nullptr;
    CComPtr<COutlookFolder> made;
    made.Attach(new COutlookFolder(name, olContactItem, false, this));
    // The count is only stored here; get_Items passes it to the collection it makes.
    made->m_heldItems = items;
    m_children.push_back(made);
    // The child list keeps its own reference, so the returned pointer stays valid after made goes,
    // until the folder is deleted.
    return made;
}

COutlookFolder *COutlookFolder::Find(const std::string &path)
{
    if (path.empty())
        return this;
    const std::size_t slash = path.find('/');
    // For "Friends/Work" the slash is at 7: first is "Friends", and that child is asked for
    // "Work". Without a slash substr takes the whole path. "Friends/" leaves an empty rest, which
    // gives Friends itself.
    const std::string first = path.substr(0, slash);
    for (const auto &child : m_children)
        if (child->Name() == first)
            return slash == std::string::npos ? child.p() : child->Find(path.substr(slash + 1));
    return nullptr;
}

HRESULT COutlookFolder::get_Items(IDispatch **items)
{
    if (const HRESULT hr = Enter(m_check, "Items"); hr != S_OK)
        return hr;
    return HandNew(new COutlookItems(m_storeContacts, m_heldItems), items);
}

HRESULT COutlookFolder::get_Name(BSTR *name)
{
    return Answer(m_check, "Name", name, [&] { return Utf8ToBstr(m_name); });
}

HRESULT COutlookFolder::get_DefaultItemType(LONG *type)
{
    return Answer(m_check, "DefaultItemType", type, [&] { return m_defaultItemType; });
}

HRESULT COutlookFolder::get_WebViewURL(BSTR *url)
{
    // Reading is not recorded, while a put is recorded with the folder's name before the address.
    if (m_check.WrongThread("WebViewURL"))
        return RPC_E_WRONG_THREAD;
    if (!url)
        return E_POINTER;
    *url = Utf8ToBstr(m_webViewUrl);
    return S_OK;
}

HRESULT COutlookFolder::put_WebViewURL(BSTR url)
{
    const std::string text = BstrToUtf8(url);
    // A refused put leaves the address as it was.
    if (const HRESULT hr = Enter(m_check, "WebViewURL", m_name + " " + text); hr != S_OK)
        return hr;
    m_webViewUrl = text;
    return S_OK;
}

HRESULT COutlookFolder::get_WebViewOn(VARIANT_BOOL *on)
{
    if (m_check.WrongThread("WebViewOn"))
        return RPC_E_WRONG_THREAD;
    if (!on)
        return E_POINTER;
    *on = m_webViewOn ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT COutlookFolder::put_WebViewOn(VARIANT_BOOL on)
{
    if (const HRESULT hr = Enter(m_check, "WebViewOn", m_name + (on ? " true" : " false")); hr != S_OK)
        return hr;
    // Any value but zero counts as on. Kept as a bool, it is read back as exactly VARIANT_TRUE.
    m_webViewOn = on != VARIANT_FALSE;
    return S_OK;
}

HRESULT COutlookFolder::get_Folders(IDispatch **folders)
{
    if (const HRESULT hr = Enter(m_check, "Folders"); hr != S_OK)
        return hr;
    return HandNew(new COutlookFolders(this), folders);
}

HRESULT COutlookFolder::Delete()
{
    if (const HRESULT hr = Enter(m_check, "Delete", m_name); hr != S_OK)
        return hr;
    if (!m_parent)
        return E_FAIL; // a default folder stays
    auto &siblings = m_parent->Children();
    // Looked up by identity, not by name, so only this very folder can be removed.
    const auto self = std::find_if(siblings.begin(), siblings.end(), [&](const auto &each) { return each.p() == this; });
    if (self == siblings.end())
        return E_FAIL; // deleted before
    // Cleared before the erase, while the folder is sure to exist. A second Delete through a
    // reference still held then stops at the parent test above.
    m_parent = nullptr;
    siblings.erase(self); // may release the last reference but the caller's
    return S_OK;
}


} // namespace outlook_host
