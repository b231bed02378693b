#pragma once
// CQXSPEventReceiver: the sink that a client proxy advises on the server's _IQXSPEvents. It turns
// each event into the call of its IQX_SP_Events operation on the proxy's event target, as one
// routing table (QXSPEventReceiver.cpp): the dialog and call-control flags become bool, the
// voice-mail flags pass unchanged, a page announcement (OnShowHTML) reaches the target only with
// the proxy's current display cookie and without it, or with the cookie of one of the proxy's own
// requesters as that requester's page. DISPID 11 and every DISPID outside 1-18 are
// DISP_E_MEMBERNOTFOUND. With no target the event is dropped. Every handler answers S_OK. A target
// that is part of a counted object is kept alive by each event while it handles it.
//
// The receiver is a counted object of its own: the source holds it while advised, and the proxy
// detaches it (no target, nothing routed) before it goes, so an event or release still on its way
// reaches a living object that calls nothing. It also hears when the server dropped it from its
// events for not taking one in time (ISinkDropped), and keeps that for the proxy to take.

#include "clients/IQX_SP_Events.h"

#include "server_process/contract/IQXSP.h"

#include "platform/com/DispEventSimpleImpl.h"

#include <atomic>
#include <map>

class CQXSPEventReceiver final
    : public CComObjectRoot<IDispEventSimpleImpl<1, CQXSPEventReceiver, &DIID__IQXSPEvents>, ISinkDropped> {
public:
    // What GetTypeInfoCount, GetTypeInfo and GetIDsOfNames answer: the event interface's type
    // information and its 17 event names (any case), or E_NOTIMPL for all three.
    enum class ENames { Answered, NotImplemented };
    explicit CQXSPEventReceiver(ENames names = ENames::Answered) : m_names(names) {}

    static const std::vector<SSinkEntry> &SinkMap();

    HRESULT GetTypeInfoCount(UINT *count) override;
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo **typeInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID locale, DISPID *dispids) override;

    // The event target (not owned); null drops every event. `keeper`, when given, is the counted
    // object the target belongs to: each event holds it while the target handles the event, so a
    // handler that waits for the server keeps its object through a last release served meanwhile.
    void SetTarget(IQX_SP_Events *target, IUnknown *keeper = nullptr)
    {
        m_target = target;
        m_keeper = keeper;
    }
    // The cookie that a page announcement must carry to reach the target.
    void SetDisplayCookie(LONG cookie) { m_cookie = cookie; }
    // The cookies the server gave the proxy's own requesters (CQXSPClientCore::ForwardForRequester):
    // a page announced with one reaches the target as that requester's. 0: none given yet. They
    // hold for one connection and are forgotten with it.
    LONG RequesterCookie(LONG requester) const;
    void SetRequesterCookie(LONG requester, LONG cookie) { m_requesterCookies[requester] = cookie; }
    void ForgetRequesterCookies() { m_requesterCookies.clear(); }

    // ISinkDropped: the server sends this sink no more events (on the thread of the apartment that
    // advised it).
    void OnSinkDropped() override { m_dropped = true; }
    // Whether the server dropped this sink since the last time this was asked.
    bool TakeDropped() { return m_dropped.exchange(false); }

    // The routing table's handlers.
    HRESULT OnOptionsDialogVisible(VARIANT_BOOL visible);
    HRESULT OnServicesDialogVisible(VARIANT_BOOL visible);
    HRESULT OnSessionStateChanged(ESPSessionState state);
    HRESULT OnServiceStateChanged(ESPSessionState state);
    HRESULT AddVCard(BSTR countryCode, BSTR number, BSTR name);
    HRESULT TelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR phoneNumber, LONG personality);
    HRESULT TelephonyUpdateCall(BSTR callId, ESPCallState state, BSTR name, BSTR phoneNumber);
    HRESULT TelephonyRemoveCall(BSTR callId);
    HRESULT TelephonyCallControlInfo(BSTR callId, VARIANT_BOOL canAnswer, VARIANT_BOOL canHold,
                                     VARIANT_BOOL canUnhold);
    HRESULT TelephonyClearSwitchboard();
    HRESULT OnShowHTML(BSTR address, LONG cookie);
    HRESULT OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state);
    HRESULT OnTarvexConfigChanged(ESPServiceState state, LONG profile);
    HRESULT OnRefreshSearchMRU(SAFEARRAY *history);
    HRESULT OnRefreshDialMRU(SAFEARRAY *history);
    HRESULT OnLinesBoxSelectionChange(BSTR callId);
    HRESULT UpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL active);

private:
    // Calls `operation` on the target when there is one; S_OK whatever it answers.
    template <class... P, class... A> HRESULT Route(HRESULT (IQX_SP_Events::*operation)(P...), A... args)
    {
        if (!m_target)
            return S_OK;
        const CComPtr<IUnknown> keeper = m_keeper;
        (m_target->*operation)(args...);
        return S_OK;
    }

    const ENames m_names;
    IQX_SP_Events *m_target = nullptr;
    IUnknown *m_keeper = nullptr; // not owned between events
    LONG m_cookie = 0;
    std::map<LONG, LONG> m_requesterCookies; // requester to cookie
    std::atomic<bool> m_dropped{false};
};
