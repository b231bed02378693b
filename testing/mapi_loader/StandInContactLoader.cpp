/*
 * Serves a scripted contact scan over COM: LoadContacts reads the contact store, wraps each
 * accepted record in a contact object and fires it to the advised sinks before it returns.
 * CancelScan has to come in on another thread while that call runs, and the two share only an
 * event handle. Switch files are looked up anew at each call, so a test can change the behaviour
 * between calls.
 */
#include "testing/mapi_loader/StandInContactLoader.h"

#include "testing/mapi_loader/OutlookContactValues.h"

#include "directories/mapi_loader/IQXMapiContactLoader.h"
#include "hosts/standin/StandInFiles.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/CoApi.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/outlook/OutlookContactStore.h"
#include "platform/sync/Waitable.h"

namespace {

using platform::outlook::SStoredContact;

class CStandInContactLoader final
    : public CComObjectRoot<IDispatchImpl<IQXMapiContactLoader>, CConnectionPointContainerImpl> {
public:
    CStandInContactLoader()
        : m_events(AddConnectionPoint(DIID__IQXMapiContactLoaderEvents)),
          m_cancel(CreateEvent(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~CStandInContactLoader() override { CloseHandle(m_cancel); }

    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override
    {
        // Refuses whatever interface id is asked for, before the lookup.
        if (m_files.Has("refuse-advise"))
            return CONNECT_E_NOCONNECTION;
        return CConnectionPointContainerImpl::FindConnectionPoint(iid, point);
    }

    HRESULT LoadContacts(VARIANT_BOOL defaultFolder) override
    {
        // VARIANT_TRUE is -1, so the record reads "LoadContacts -1" for default folders and
        // "LoadContacts 0" for all of them.
        m_files.Record("LoadContacts " + std::to_string(defaultFolder));
        if (m_files.Has("fail-load"))
            return E_FAIL;
        // The event stays signalled once set, so without this a cancel of an earlier scan would
        // end this one at its first contact.
        ResetEvent(m_cancel);
        const DWORD delay = static_cast<DWORD>(std::stoul(m_files.Value("delay", "0")));
        // The loader itself serves as the object: it has IDispatch but is no contact. This event
        // is not counted in the fired total.
        if (m_files.Has("non-contact"))
            m_events.FireDispatch(DISPID_OnOutlookContact, {CComVariant(static_cast<IDispatch *>(this))});
        int fired = 0;
        bool cancelled = false;
        for (const SStoredContact &stored : platform::outlook::ReadContactStore()) {
            if (defaultFolder && !stored.defaultFolder)
                continue;
            // One wait is both the pause and the cancel test: a delay of 0 only polls the event,
            // while 50 pauses up to 50 ms and ends early on a cancel. Records skipped by the
            // folder filter cost no delay.
            if (WaitForSingleObject(m_cancel, delay) == WAIT_OBJECT_0) {
                cancelled = true;
                break;
            }
            if (CComPtr<IQXOutlookContact> contact = MakeOutlookContact(stored.values)) {
                m_events.FireDispatch(DISPID_OnOutlookContact, {CComVariant(static_cast<IDispatch *>(contact.p()))});
                ++fired;
            }
        }
        m_files.Record("LoadContacts fired " + std::to_string(fired) + (cancelled ? " cancelled" : ""));
        return m_files.Has("answer-timeout") ? RPC_E_TIMEOUT : S_OK;
    }
    HRESULT CancelScan() override
    {
        m_files.Record("CancelScan");
        SetEvent(m_cancel);
        return S_OK;
    }

private:
    const standin::CStandInFiles m_files{"mapi_loader"};
    CConnectionPoint &m_events;
    HANDLE m_cancel; // manual reset: the running scan stops at its next contact
};

} // namespace

HRESULT CreateStandInContactLoader(REFIID riid, void **object)
{
    return CreateObject<CStandInContactLoader>(riid, object);
}
