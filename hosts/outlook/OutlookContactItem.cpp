/*
 * Serves a contact's fields to COM callers from strings held in the object. The property methods
 * go through Set, which records the call and can be made to fail, or Get, which leaves no record
 * of a plain read. FindStoredContact goes through the contact store on each call and makes a fresh
 * item, so two lookups of one contact give separate objects, and a value set on one does not show
 * in the other.
 */
#include "hosts/outlook/OutlookContactItem.h"

#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookItemWindow.h"

#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cctype>

namespace outlook_host {

using namespace platform::outlook;

COutlookContactItem::COutlookContactItem(const SStoredContact &contact)
    : m_check(Recorder()), m_entryId(contact.values[keEntryId]), m_fullName(contact.values[keDisplayName]),
      m_business(contact.values[keBusinessPhone]), m_home(contact.values[keHomePhone]),
      m_mobile(contact.values[keMobilePhone])
{
}

COutlookContactItem::COutlookContactItem() : m_check(Recorder()) {}

// An empty entry id is the mark of a new item here, as it is in get_Saved.
std::string COutlookContactItem::Describe() const
{
    return m_entryId.empty() ? "new unsaved FullName=" + m_fullName + " BusinessTelephoneNumber=" + m_business
                             : m_entryId;
}

HRESULT COutlookContactItem::Set(const char *member, std::string &field, BSTR value)
{
    if (m_check.WrongThread(member))
        return RPC_E_WRONG_THREAD;
    // A failing setter leaves the field as it was.
    const std::string text = BstrToUtf8(value);
    // Setting FullName to "Bob" is recorded as "FullName Bob", and either "fail FullName" or "fail
    // FullName Bob" makes it fail.
    if (const HRESULT hr = Enter(m_check, member, text); hr != S_OK)
        return hr;
    field = text;
    return S_OK;
}

HRESULT COutlookContactItem::Get(const char *member, const std::string &field, BSTR *value) const
{
    if (m_check.WrongThread(member))
        return RPC_E_WRONG_THREAD;
    if (!value)
        return E_POINTER;
    *value = nullptr;
    // Asks the switch directly instead of calling Enter, which would record the read. The caller's
    // pointer is already null when this fails.
    if (SwitchOn(std::string("fail ") + member))
        return E_FAIL;
    *value = Utf8ToBstr(field);
    return S_OK;
}

HRESULT COutlookContactItem::get_GetInspector(IDispatch **inspector)
{
    if (const HRESULT hr = Enter(m_check, "GetInspector"); hr != S_OK)
        return hr;
    // The callback holds a counted reference, so the item outlives its caller's reference for as
    // long as the callback is kept. Describe runs when the callback is called and so gives the
    // name of that moment.
    CComPtr<COutlookContactItem> self(this);
    return HandNew(new COutlookItemWindow(static_cast<_ContactItem *>(this), olEditorText,
                                         [self] { return self->Describe(); }),
                   inspector);
}

HRESULT COutlookContactItem::get_Saved(VARIANT_BOOL *saved)
{
    if (m_check.WrongThread("Saved"))
        return RPC_E_WRONG_THREAD;
    if (!saved)
        return E_POINTER;
    *saved = m_entryId.empty() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

} // namespace outlook_host

namespace outlook_host {

namespace {

bool SameId(const std::string &a, const std::string &b)
{
    // The sizes are compared first because std::equal takes only the start of b and would read
    // past the end of a shorter one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

} // namespace

CComPtr<COutlookContactItem> FindStoredContact(const std::string &entryId, const std::string &storeId)
{
    CComPtr<COutlookContactItem> found;
    for (const SStoredContact &contact : ReadContactStore())
        if (SameId(contact.values[keEntryId], entryId) &&
            (storeId.empty() || SameId(contact.values[keStoreEntryId], storeId))) {
            // Attach takes over the reference that new gave, without adding one. The first match
            // ends the search.
            found.Attach(new COutlookContactItem(contact));
            break;
        }
    return found;
}

} // namespace outlook_host
