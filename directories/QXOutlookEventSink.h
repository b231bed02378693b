#pragma once
// The sink of the MAPI contact loader's events during one load: each OnOutlookContact becomes a
// CQXContact, and a contact whose EntryID was already collected in this load (the same item seen
// through two stores or profiles) is dropped. Events arrive on the thread that runs the load, the
// only one that touches the collected list.
//
// It is dispatch-only and counts its references: the load that makes it advises it, unadvises it
// and lets its own reference go, and the loader's process may still hold one for a moment after
// that (its release comes in on a bus thread, even while the load's apartment ends).

#include "core/QXContact.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Unknown.h"

#include <chrono>
#include <string>
#include <unordered_set>
#include <vector>

class CQXOutlookEventSink final : public CComObjectRoot<IDispatchWithoutTypeInfo<IDispatch>> {
public:
    // Made with new, holding one reference; it keeps no module alive.
    CQXOutlookEventSink() : CComObjectRoot(SNoModuleLock{}) {}

    HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    // Dispatch id 1 (OnOutlookContact) with its one argument; other ids are ignored.
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID locale, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *exception, UINT *argError) override;

    // Adds the contact the argument describes, unless it is no contact or a duplicate.
    HRESULT OnOutlookEvent(IDispatch *contact);

    // Connects to, and disconnects from, the loader's events.
    HRESULT Advise(IUnknown *loader);
    HRESULT Unadvise(IUnknown *loader);
    bool IsAdvised() const { return m_cookie != 0; }

    std::size_t Count() const { return m_contacts.size(); }
    // When the last event of any kind came (the load's progress); the epoch before the first.
    std::chrono::steady_clock::time_point LastEvent() const { return m_lastEvent; }
    std::vector<CQXContact> TakeContacts();

protected:
    void *FindInterface(REFIID riid) override;

private:
    DWORD m_cookie = 0;
    std::chrono::steady_clock::time_point m_lastEvent;
    std::vector<CQXContact> m_contacts;
    std::unordered_set<std::u16string> m_entryIds; // of the collected contacts
};
