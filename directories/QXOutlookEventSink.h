#pragma once
// The sink of the MAPI contact loader's events during one load: each OnOutlookContact becomes a
// CQXContact, and a contact whose EntryID was already collected in this load (the same item seen
// through two stores or profiles) is dropped. Events arrive on the thread that runs the load, the
// only one that touches the collected list.
//
// It is dispatch-only and does not count references: the load that owns it advises it, unadvises
// it and deletes it only once no other process can reach it any more.

#include "core/QXContact.h"
#include "platform/com/Dispatch.h"

#include <string>
#include <unordered_set>
#include <vector>

class CQXOutlookEventSink final : public IDispatchWithoutTypeInfo<IDispatch> {
public:
    CQXOutlookEventSink() = default;
    virtual ~CQXOutlookEventSink() = default;
    CQXOutlookEventSink(const CQXOutlookEventSink &) = delete;
    CQXOutlookEventSink &operator=(const CQXOutlookEventSink &) = delete;

    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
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
    std::vector<CQXContact> TakeContacts();

private:
    DWORD m_cookie = 0;
    std::vector<CQXContact> m_contacts;
    std::unordered_set<std::u16string> m_entryIds; // of the collected contacts
};
