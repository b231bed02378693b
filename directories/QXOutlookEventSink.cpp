/*
 * Collects the contacts of one load. Advise connects the sink to the loader, whose contact events
 * then enter through Invoke; OnOutlookEvent reads each contact's properties as the table directs
 * and keeps one CQXContact per entry ID. Unadvise ends the connection, and TakeContacts hands the
 * list over once the load is done.
 */
#include "directories/QXOutlookEventSink.h"

#include "directories/mapi_loader/IQXMapiContactLoader.h"

#include "core/Logger.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/win/TextConversion.h"

namespace {

constexpr const char *kClass = "CQXOutlookEventSink";
constexpr const char *kMethod = "OnOutlookEvent";

// How one property of the loader's contact is stored, in the order the properties are read.
enum class EField { None, FirstName, LastName, FullName };
struct SPropertyMapping {
    HRESULT (IQXOutlookContact::*get)(BSTR *);
    const char *attribute;
    EField field;
    bool wide; // stored as the loader's text, not passed through narrow text
};
constexpr SPropertyMapping kMappings[] = {
    {&IQXOutlookContact::get_BusinessPhone, "BusinessPhone", EField::None, false},
    {&IQXOutlookContact::get_DisplayName, "FullName", EField::FullName, false},
    {&IQXOutlookContact::get_EntryId, "EntryID", EField::None, true},
    {&IQXOutlookContact::get_Extension, "ExtensionNumber", EField::None, false},
    {&IQXOutlookContact::get_GivenName, "FirstName", EField::FirstName, false},
    {&IQXOutlookContact::get_HomePhone, "HomePhone", EField::None, false},
    {&IQXOutlookContact::get_LastName, "LastName", EField::LastName, false},
    {&IQXOutlookContact::get_MobilePhone, "MobilePhone", EField::None, false},
    {&IQXOutlookContact::get_PrimaryPhone, "DefaultPhone", EField::None, false},
    {&IQXOutlookContact::get_StoreEntryId, "StoreEntryID", EField::None, true},
};

// A getter that fails yields empty text, so one unreadable property does not cost the whole
// contact. The getter's BSTR belongs to the caller and is freed here; SysFreeString accepts null.
std::u16string Read(IQXOutlookContact *contact, HRESULT (IQXOutlookContact::*get)(BSTR *))
{
    BSTR value = nullptr;
    std::u16string text;
    if (SUCCEEDED((contact->*get)(&value)))
        text = BstrView(value);
    SysFreeString(value);
    return text;
}

// The text as it is after a pass through narrow text (UTF-8), made in place.
std::u16string ThroughNarrowText(std::u16string text)
{
    // An unpaired surrogate has no UTF-8 form, so it is the one thing a round trip through narrow
    // text would change.
    ReplaceUnpairedSurrogates(text.data(), text.size());
    return text;
}

} // namespace

void *CQXOutlookEventSink::FindInterface(REFIID riid)
{
    // The events interface is a dispinterface: its events arrive through IDispatch::Invoke, so one
    // pointer answers for all three identifiers.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID__IQXMapiContactLoaderEvents)
        return static_cast<IDispatch *>(this);
    return nullptr;
}

HRESULT CQXOutlookEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *,
                                    UINT *)
{
    if (dispid != DISPID_OnOutlookContact)
        return S_OK;
    // Stamped before the argument is checked, so even an event without a usable contact counts as
    // progress for WaitForLoad, while other event ids do not.
    m_lastEvent = std::chrono::steady_clock::now();
    IDispatch *contact = nullptr;
    if (params && params->cArgs == 1) {
        const VARIANT &argument = params->rgvarg[0];
        // The object may come by value or by reference. Either way the pointer is borrowed from
        // the event's arguments, and no reference is added here.
        if (argument.vt == VT_DISPATCH)
            contact = argument.pdispVal;
        else if (argument.vt == (VT_BYREF | VT_DISPATCH) && argument.ppdispVal)
            contact = *argument.ppdispVal;
    }
    return OnOutlookEvent(contact);
}

HRESULT CQXOutlookEventSink::OnOutlookEvent(IDispatch *event)
{
    LogEntry(LOG_DEBUG, kClass, kMethod, "begin.");
    CComPtr<IQXOutlookContact> contact;
    if (!event || FAILED(event->QueryInterface(IID_IQXOutlookContact, reinterpret_cast<void **>(&contact))) ||
        !contact) {
        LogEntry(LOG_ERROR, kClass, kMethod, "Null Conntact object");
        return S_OK;
    }
    CQXContact built;
    built.ReserveAttributes(std::size(kMappings));
    for (const SPropertyMapping &mapping : kMappings) {
        std::u16string value = Read(contact, mapping.get);
        switch (mapping.field) {
        case EField::FirstName:
            built.SetFirstName(value);
            break;
        case EField::LastName:
            built.SetLastName(value);
            break;
        case EField::FullName:
            built.SetFullName(value);
            break;
        case EField::None:
            break;
        }
        // Must follow the switch, since the value is moved from here. The name fields thus get the
        // text as read, while the attribute gets the converted one unless the mapping is wide.
        built.SetAttributeBstr(mapping.attribute,
                               mapping.wide ? std::move(value) : ThroughNarrowText(std::move(value)));
    }
    // insert reports false for an entry ID already seen, so the first contact with that ID stays
    // and a later one is dropped: two events with one ID add one contact.
    if (m_entryIds.insert(built.GetAttributeBstr("EntryID")).second)
        m_contacts.push_back(std::move(built));
    LogEntry(LOG_DEBUG, kClass, kMethod, "End");
    return S_OK;
}

HRESULT CQXOutlookEventSink::Advise(IUnknown *loader)
{
    DWORD cookie = 0;
    const HRESULT hr = AtlAdvise(loader, static_cast<IDispatch *>(this), DIID__IQXMapiContactLoaderEvents, &cookie);
    // Zero stands for "not connected", which Unadvise relies on to do nothing after a failed
    // Advise.
    m_cookie = SUCCEEDED(hr) ? cookie : 0;
    return hr;
}

HRESULT CQXOutlookEventSink::Unadvise(IUnknown *loader)
{
    if (!m_cookie)
        return S_OK;
    const HRESULT hr = AtlUnadvise(loader, DIID__IQXMapiContactLoaderEvents, m_cookie);
    // Forgotten even when the call failed, so a second Unadvise is a no-op.
    m_cookie = 0;
    return hr;
}

std::vector<CQXContact> CQXOutlookEventSink::TakeContacts()
{
    // The IDs go with the list they describe; otherwise contacts taken once would be refused as
    // duplicates later. The move leaves the sink's list empty, so a count must be read before this
    // call.
    m_entryIds.clear();
    return std::move(m_contacts);
}
