#pragma once
// CQXSPClientCore: what the three client proxies (the toolbars', the Outlook add-in's, the Firefox
// library's) share in their connection to the server process's automation object: the lock
// around every server call, the connected flag, the display cookie, the owning IQXSP, the event
// receiver, Connect, Disconnect, the keep-alive ping with its reconnection, the two conference
// queries derived from the conference list, and the forwarders, each one line in a proxy:
//
//   HRESULT DialNumber(BSTR number) override { return m_core.Forward(&IQXSP::DialNumber, number); }
//
// While not connected a forwarder answers S_FALSE without calling the server and leaves the
// outputs as the caller passed them; ForwardString gives the caller a new empty string instead.
// A server call holds a reference of its own on the server object: an event served while the
// call waits may reconnect.
//
// Connecting: a Connect over a live connection first runs Disconnect's steps (their result
// ignored), so no event arrives twice; an advise whose server has gone is forgotten without
// calling it; the flag is cleared before the first outgoing call, so a forwarder that an event
// handler calls meanwhile answers S_FALSE; a failed Connect leaves the proxy not connected and
// holding no server object. The keep-alive ping reconnects only when the server process has gone
// (RPC_S_SERVER_UNAVAILABLE_HR), never calls the gone server again, and asks the new one for a
// full update.
//
// Catching up: the server stops a client's events when the client does not take one within its
// bound (its process stopped, or its thread held by a dialog), and tells the receiver so once the
// client runs again. The proxy's next server call (the keep-alive ping, a forwarder) first catches
// up: it unadvises the dropped receiver (the server keeps its slot until then), advises it again,
// asks for a full update, and routes to the event target what the server holds now of what the
// missed events told: the switchboard cleared, each current call added with its controls, the
// lines-box selection, the recent searches and dialled numbers. The display cookie stays. When the
// advise fails the next call tries again.
//
// What one client's contract makes different is a rule (SRules) or a hook (the virtual members);
// the defaults are the toolbars' contract. All calls are made on the proxy's apartment thread.

#include "clients/QXSPEventReceiver.h"

#include "platform/com/ComSafeArray.h"
#include "platform/sync/CriticalSection.h"

#include <tuple>
#include <type_traits>

class CQXSPClientCore {
public:
    struct SRules {
        // Connect: true, the cookie call and the advise must succeed as well, and the result is
        // the first failing step's; false (the Outlook add-in), the proxy is connected once the
        // object is created, whatever the cookie call and the advise answer, and Connect gives S_OK.
        bool connectNeedsEveryStep = true;
        // Disconnect: true, a failed unadvise keeps the connection (the next keep-alive ping finds
        // out whether the server has gone) and is returned; false (the Outlook add-in), the
        // connection is dropped whatever the unadvise answers, S_OK, also when not connected.
        bool failedUnadviseKeepsConnection = true;
        // The conference queries: true, they return the server call's HRESULT; false (the Outlook
        // add-in), S_OK once the list was read, the failure of the server call, or E_INVALIDARG for
        // a list that is no array of texts.
        bool conferenceQueriesGiveServerResult = true;
        // The receiver's type information and names (the Outlook add-in's sink has none).
        CQXSPEventReceiver::ENames receiverNames = CQXSPEventReceiver::ENames::Answered;
    };

    CQXSPClientCore(); // the toolbars' rules
    explicit CQXSPClientCore(SRules rules);
    // Detaches the receiver first (an event from now on calls nothing), then disconnects.
    virtual ~CQXSPClientCore();
    CQXSPClientCore(const CQXSPClientCore &) = delete;
    CQXSPClientCore &operator=(const CQXSPClientCore &) = delete;

    // Creates the server object (COM starts the server process when none runs), takes its display
    // cookie and advises the receiver. The result of the last step made.
    HRESULT Connect();
    // Unadvises and releases the server object; S_OK when not connected.
    HRESULT Disconnect();
    // The liveness ping (GetUserName): S_FALSE when not connected; the ping's result, or, when the
    // server process has gone, the reconnection's.
    HRESULT KeepSPAlive();
    // The number of calls in the current conference (0 when not connected or the list is no array
    // of texts).
    HRESULT GetConferenceCalls(LONG *count);
    // VARIANT_TRUE when an identifier of the conference list equals `callId` exactly, case included.
    HRESULT IsCallInConference(BSTR callId, VARIANT_BOOL *inConference);

    // The event target (not owned); null stops the events. `keeper`: the counted object the
    // target belongs to, held by each event while it is handled (see QXSPEventReceiver.h).
    void SetCallback(IQX_SP_Events *target, IUnknown *keeper = nullptr)
    {
        m_receiver->SetTarget(target, keeper);
    }
    // The display cookie the last Connect took (0 before).
    LONG GetDisplayCookie() const { return m_cookie; }
    bool IsConnected() const { return m_connected; }
    // The receiver advised on the server (for the Firefox proxy, which routes the events itself,
    // and for tests).
    CQXSPEventReceiver &Receiver() { return *m_receiver; }

    // `method` of the server object with `args`, under the lock, while connected.
    template <class... P> HRESULT Forward(HRESULT (IQXSP::*method)(P...), std::type_identity_t<P>... args)
    {
        return CallServer([&](IQXSP *server) { return (server->*method)(args...); }, [] {});
    }
    // The same for a method whose last argument is a string output: not connected, the output is
    // a new empty string of the caller's.
    template <class... P> HRESULT ForwardString(HRESULT (IQXSP::*method)(P...), std::type_identity_t<P>... args)
    {
        static_assert(std::is_same_v<std::tuple_element_t<sizeof...(P) - 1, std::tuple<P...>>, BSTR *>);
        return CallServer([&](IQXSP *server) { return (server->*method)(args...); },
                          [&] { *std::get<sizeof...(P) - 1>(std::tie(args...)) = SysAllocString(u""); });
    }
    // A page request: the display cookie is the last argument.
    HRESULT ForwardWithCookie(HRESULT (IQXSP::*method)(LONG));
    HRESULT ForwardWithCookie(HRESULT (IQXSP::*method)(BSTR, LONG), BSTR text);
    // A page request of one of the proxy's own requesters (a window of the Firefox library, which
    // serves all its windows through one proxy): the last argument is that requester's own cookie,
    // which the server gives it at its first request on each connection, so the page the request
    // produces comes back to that requester alone (IQX_SP_Events::OnShowHTMLOfRequester) whatever
    // the others ask meanwhile. A requester of 0 or less is the proxy itself: the display cookie.
    HRESULT ForwardForRequester(LONG requester, HRESULT (IQXSP::*method)(LONG));
    HRESULT ForwardForRequester(LONG requester, HRESULT (IQXSP::*method)(BSTR, LONG), BSTR text);
    // `method` whenever a server object is held, connected or not; S_OK without one.
    template <class... P> HRESULT ForwardWhileHeld(HRESULT (IQXSP::*method)(P...), std::type_identity_t<P>... args)
    {
        CSingleLock lock(&m_lock);
        if (!m_server)
            return S_OK;
        const CComPtr<IQXSP> server = m_server;
        return (server->*method)(args...);
    }

    // `method` on the server object held, without taking the lock (the Outlook add-in's
    // ToggleAnywhereLocation); S_FALSE without one.
    template <class... P> HRESULT ForwardWithoutLock(HRESULT (IQXSP::*method)(P...), std::type_identity_t<P>... args)
    {
        const CComPtr<IQXSP> server = m_server;
        if (!server)
            return S_FALSE;
        return (server->*method)(args...);
    }

protected:
    // Hook: told the result of each unadvise that Disconnect makes (the Outlook add-in logs a
    // failure).
    virtual void OnUnadvised(HRESULT) {}

private:
    template <class Call, class Refused> HRESULT CallServer(Call call, Refused refused)
    {
        CSingleLock lock(&m_lock);
        if (!m_connected || !m_server) {
            refused();
            return S_FALSE;
        }
        CatchUpIfDropped();
        // An event served while the call waits may reconnect and release m_server.
        const CComPtr<IQXSP> server = m_server;
        return call(server.p());
    }
    // Forgets the connection without calling the server.
    void Drop();
    // `call(server, cookie)` with the cookie of `requester` (ForwardForRequester).
    template <class Call> HRESULT CallForRequester(LONG requester, Call call);
    // Catches up (see above) when the server dropped the receiver, under the lock.
    void CatchUpIfDropped();
    // Routes to the event target what the server holds now of what events tell.
    void ShowServerState(IQXSP *server);
    struct SConferenceList {
        bool asked = false;         // the server was called
        HRESULT read = E_INVALIDARG; // S_OK when `ids` holds the answer, an array of texts
        CComSafeArray<BSTR> ids;
    };
    // Asks the server for the conference list: the call's HRESULT (S_FALSE when not connected).
    HRESULT AskConferenceList(SConferenceList &list);
    // What a conference query answers.
    HRESULT ConferenceResult(HRESULT serverResult, const SConferenceList &list) const;

    const SRules m_rules;
    CCriticalSection m_lock;
    bool m_connected = false;
    bool m_behind = false; // dropped by the server, not yet caught up
    LONG m_cookie = 0;
    CComPtr<IQXSP> m_server;
    CComPtr<CQXSPEventReceiver> m_receiver;
};
