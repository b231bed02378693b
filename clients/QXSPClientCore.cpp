#include "clients/QXSPClientCore.h"

#include "clients/ServerArrays.h"

#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/LocalServer.h"

#include <utility>
#include <vector>

CQXSPClientCore::CQXSPClientCore() : CQXSPClientCore(SRules{}) {}

CQXSPClientCore::CQXSPClientCore(SRules rules)
    : m_rules(rules), m_receiver(new CQXSPEventReceiver(rules.receiverNames))
{
    m_receiver->Release(); // the CComPtr holds the one reference
    // The server process is a local server on the session bus; its contract is known to the
    // process once. Both calls are idempotent.
    EnableLocalServers();
    RegisterQXSPTypes();
}

CQXSPClientCore::~CQXSPClientCore()
{
    m_receiver->SetTarget(nullptr);
    Disconnect();
    // A server that refused the unadvise may still call the receiver: it lives on as its own
    // object and routes nothing.
    m_receiver->DispEventAbandon();
}

HRESULT CQXSPClientCore::Connect()
{
    CSingleLock lock(&m_lock);
    if (m_connected)
        Disconnect(); // its result does not matter: the old connection goes either way
    Drop();

    CComPtr<IQXSP> server;
    HRESULT hr = CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_ALL, IID_IQXSP, reinterpret_cast<void **>(&server));
    if (FAILED(hr))
        return hr;
    // The first cookie of any client is also what lets the server start firing events.
    LONG cookie = m_cookie;
    hr = server->GetHTMLDisplayCookie(&cookie);
    if (m_rules.connectNeedsEveryStep && FAILED(hr))
        return hr;
    m_cookie = cookie;
    m_receiver->SetDisplayCookie(cookie);
    hr = m_receiver->DispEventAdvise(server);
    if (!m_rules.connectNeedsEveryStep)
        hr = S_OK;
    if (hr != S_OK)
        return hr;
    m_server = server;
    m_connected = true;
    return S_OK;
}

HRESULT CQXSPClientCore::Disconnect()
{
    CSingleLock lock(&m_lock);
    if (!m_connected && m_rules.failedUnadviseKeepsConnection)
        return S_OK;
    HRESULT hr = S_OK;
    if (m_receiver->IsAdvised()) {
        hr = m_receiver->DispEventUnadvise();
        OnUnadvised(hr);
    }
    if (FAILED(hr) && m_rules.failedUnadviseKeepsConnection)
        return hr;
    Drop();
    return m_rules.failedUnadviseKeepsConnection ? hr : S_OK;
}

HRESULT CQXSPClientCore::KeepSPAlive()
{
    CSingleLock lock(&m_lock);
    if (!m_connected || !m_server)
        return S_FALSE;
    CatchUpIfDropped();
    BSTR name = nullptr;
    HRESULT hr = CComPtr<IQXSP>(m_server)->GetUserName(&name);
    SysFreeString(name);
    if (hr != RPC_S_SERVER_UNAVAILABLE_HR)
        return hr;
    // The server process has gone: nothing of the old connection is called again.
    Drop();
    hr = Connect();
    if (SUCCEEDED(hr) && m_server)
        CComPtr<IQXSP>(m_server)->RequestFullUpdate(); // the new process sends its whole state
    return hr;
}

void CQXSPClientCore::Drop()
{
    m_connected = false;
    m_behind = false;
    m_receiver->TakeDropped(); // a drop told of the old connection
    m_receiver->DispEventAbandon();
    // The requesters' cookies were the old server's: another client may get the same numbers.
    m_receiver->ForgetRequesterCookies();
    m_server.Release();
}

void CQXSPClientCore::CatchUpIfDropped()
{
    if (m_receiver->TakeDropped())
        m_behind = true;
    if (!m_behind || !m_server)
        return;
    // Cleared first: a forwarder that a handler calls meanwhile does not catch up again.
    m_behind = false;
    const CComPtr<IQXSP> server = m_server;
    if (FAILED(m_receiver->DispEventUnadvise()))
        m_receiver->DispEventAbandon();
    if (FAILED(m_receiver->DispEventAdvise(server))) {
        m_behind = true;
        return;
    }
    server->RequestFullUpdate();
    ShowServerState(server);
}

void CQXSPClientCore::ShowServerState(IQXSP *server)
{
    // Copied out first: a handler may call the server before the next call is routed.
    struct SCall {
        CComBSTR id, name, number;
        ESPCallState state;
        LONG personality;
        VARIANT_BOOL canAnswer, canHold, canUnhold;
    };
    std::vector<SCall> current;
    SAFEARRAY *calls = nullptr;
    const bool read = server->GetCurrentCalls(&calls) == S_OK &&
                      ReadServerRecords<SCallInfo>(calls, GUID_SCallInfo, [&](const SCallInfo &call) {
                          current.push_back({call.bstrCallID, call.bstrName, call.bstrPhoneNumber, call.eCallState,
                                             call.lPersonality, call.vbCanAnswer, call.vbCanHold, call.vbCanUnhold});
                      });
    SafeArrayDestroy(calls);
    // Without the server's calls the client keeps what it shows.
    if (read) {
        m_receiver->TelephonyClearSwitchboard();
        for (const SCall &call : current) {
            m_receiver->TelephonyAddCall(call.id, call.state, call.name, call.number, call.personality);
            m_receiver->TelephonyCallControlInfo(call.id, call.canAnswer, call.canHold, call.canUnhold);
        }
        CComBSTR selected;
        if (server->LinesBoxGetSel(&selected) == S_OK)
            m_receiver->OnLinesBoxSelectionChange(selected);
    }
    using AskList = HRESULT (IQXSP::*)(SAFEARRAY **);
    using ShowList = HRESULT (CQXSPEventReceiver::*)(SAFEARRAY *);
    constexpr std::pair<AskList, ShowList> kLists[] = {
        {&IQXSP::GetSearchMRUList, &CQXSPEventReceiver::OnRefreshSearchMRU},
        {&IQXSP::GetDialMRUList, &CQXSPEventReceiver::OnRefreshDialMRU},
    };
    for (const auto &[ask, show] : kLists) {
        SAFEARRAY *list = nullptr;
        if ((server->*ask)(&list) == S_OK)
            ((*m_receiver).*show)(list);
        SafeArrayDestroy(list);
    }
}

template <class Call> HRESULT CQXSPClientCore::CallForRequester(LONG requester, Call call)
{
    return CallServer(
        [&](IQXSP *server) {
            if (requester <= 0)
                return call(server, m_cookie);
            LONG cookie = m_receiver->RequesterCookie(requester);
            if (cookie == 0) {
                const HRESULT hr = server->GetHTMLDisplayCookie(&cookie);
                if (FAILED(hr))
                    return hr;
                // Known before the request goes: its page may come while the request waits.
                m_receiver->SetRequesterCookie(requester, cookie);
            }
            return call(server, cookie);
        },
        [] {});
}

HRESULT CQXSPClientCore::ForwardWithCookie(HRESULT (IQXSP::*method)(LONG)) { return ForwardForRequester(0, method); }

HRESULT CQXSPClientCore::ForwardWithCookie(HRESULT (IQXSP::*method)(BSTR, LONG), BSTR text)
{
    return ForwardForRequester(0, method, text);
}

HRESULT CQXSPClientCore::ForwardForRequester(LONG requester, HRESULT (IQXSP::*method)(LONG))
{
    return CallForRequester(requester, [&](IQXSP *server, LONG cookie) { return (server->*method)(cookie); });
}

HRESULT CQXSPClientCore::ForwardForRequester(LONG requester, HRESULT (IQXSP::*method)(BSTR, LONG), BSTR text)
{
    return CallForRequester(requester,
                            [&](IQXSP *server, LONG cookie) { return (server->*method)(text, cookie); });
}

HRESULT CQXSPClientCore::AskConferenceList(SConferenceList &list)
{
    return CallServer(
        [&](IQXSP *server) {
            SAFEARRAY *ids = nullptr;
            const HRESULT hr = server->GetConferenceCallsIDs(&ids);
            list.asked = true;
            // Only a whole answer is read; an array of anything but texts, or none, lists no call.
            if (hr == S_OK || (SUCCEEDED(hr) && !m_rules.conferenceQueriesGiveServerResult))
                list.read = list.ids.Attach(ids);
            if (FAILED(list.read))
                SafeArrayDestroy(ids);
            return hr;
        },
        [] {});
}

HRESULT CQXSPClientCore::ConferenceResult(HRESULT serverResult, const SConferenceList &list) const
{
    if (!list.asked || m_rules.conferenceQueriesGiveServerResult || FAILED(serverResult))
        return serverResult;
    return list.read;
}

HRESULT CQXSPClientCore::GetConferenceCalls(LONG *count)
{
    *count = 0;
    SConferenceList list;
    const HRESULT hr = AskConferenceList(list);
    if (SUCCEEDED(list.read))
        *count = static_cast<LONG>(list.ids.GetCount());
    return ConferenceResult(hr, list);
}

HRESULT CQXSPClientCore::IsCallInConference(BSTR callId, VARIANT_BOOL *inConference)
{
    *inConference = VARIANT_FALSE;
    SConferenceList list;
    const HRESULT hr = AskConferenceList(list);
    if (SUCCEEDED(list.read))
        for (LONG i = list.ids.GetLowerBound(); i <= list.ids.GetUpperBound(); ++i)
            if (VarBstrCmp(list.ids.GetAt(i), callId, LOCALE_USER_DEFAULT, 0) == VARCMP_EQ) {
                *inConference = VARIANT_TRUE;
                break;
            }
    return ConferenceResult(hr, list);
}
