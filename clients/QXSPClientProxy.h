#pragma once
// TQXSPClientProxy: the methods that the toolbars' proxy (IQXTBProxy) and the Outlook add-in's
// proxy (IQXTBProxy2) share, each forwarding to the same-named IQXSP method through the client
// core (QXSPClientCore.h). `Base` is the proxy's object base (CComObjectRoot<IDispatchImpl<I>, ...>);
// `Core` the core, or a class derived from it with the proxy's hooks. A proxy class derives from
// it, adds what its interface has alone and overrides what its contract answers otherwise.
//
// The two interfaces name the same methods; where one declares a service, feature or feature
// state as a plain 32-bit number the other declares the contract's enumeration, and the value is
// passed through unchanged either way.

#include "clients/QXSPClientCore.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace clients_detail {

template <class M> struct SMethodArgs;
template <class C, class... A> struct SMethodArgs<HRESULT (C::*)(A...)> {
    using Tuple = std::tuple<A...>;
};
// The type of argument `K` of the interface method `M`.
template <auto M, std::size_t K>
using ArgOf = std::tuple_element_t<K, typename SMethodArgs<decltype(M)>::Tuple>;

// A 32-bit number or enumeration as the contract's enumeration `E` (the same bits).
template <class E, class T> E AsContract(T value) { return static_cast<E>(value); }
template <class E, class T> E *AsContract(T *value)
{
    static_assert(sizeof(T) == sizeof(E) && std::is_same_v<std::underlying_type_t<E>, LONG>);
    return reinterpret_cast<E *>(value);
}

} // namespace clients_detail

template <class Base, class Core = CQXSPClientCore> class TQXSPClientProxy : public Base {
protected:
    template <class... A> explicit TQXSPClientProxy(A &&...coreArgs) : m_core(std::forward<A>(coreArgs)...) {}

    template <auto M, std::size_t K> using Arg = clients_detail::ArgOf<M, K>;

public:
    // Not in the interfaces: the event target (not owned; null stops the events; `keeper`, the
    // counted object it belongs to, is held by each event while it is handled) and the cookie the
    // last Connect took (0 before).
    virtual void SetCallback(IQX_SP_Events *target, IUnknown *keeper = nullptr)
    {
        m_core.SetCallback(target, keeper);
    }
    LONG GetDisplayCookie() const { return m_core.GetDisplayCookie(); }

    HRESULT Login() override { return m_core.Forward(&IQXSP::Login); }
    HRESULT Logout() override { return m_core.Forward(&IQXSP::Logout); }
    HRESULT GetUserName(BSTR *name) override { return m_core.ForwardString(&IQXSP::GetUserName, name); }
    HRESULT RequestOptionDialog() override { return m_core.Forward(&IQXSP::RequestOptionDialog); }
    HRESULT RequestServicesDialog() override { return m_core.Forward(&IQXSP::RequestServicesDialog); }
    HRESULT RequestFullUpdate() override { return m_core.Forward(&IQXSP::RequestFullUpdate); }
    HRESULT RequestCallHistory() override { return m_core.ForwardWithCookie(&IQXSP::RequestCallHistory); }
    HRESULT RequestGroupDirectory() override
    {
        return m_core.ForwardWithCookie(&IQXSP::RequestGroupDirectory);
    }
    HRESULT RequestPersonalDirectory() override
    {
        return m_core.ForwardWithCookie(&IQXSP::RequestPersonalDirectory);
    }
    HRESULT RequestSpeedDials() override { return m_core.ForwardWithCookie(&IQXSP::RequestSpeedDials); }
    HRESULT RequestSearch(BSTR text) override
    {
        return m_core.ForwardWithCookie(&IQXSP::RequestSearch, text);
    }
    HRESULT ToggleService(Arg<&Base::ToggleService, 0> service) override
    {
        return m_core.Forward(&IQXSP::ToggleService, clients_detail::AsContract<ESPModifyServices>(service));
    }
    HRESULT ChangeTarvexProfile(LONG profile) override
    {
        return m_core.Forward(&IQXSP::ChangeTarvexProfile, profile);
    }
    HRESULT DialNumber(BSTR number) override { return m_core.Forward(&IQXSP::DialNumber, number); }
    HRESULT AnswerCall(BSTR callId) override { return m_core.Forward(&IQXSP::AnswerCall, callId); }
    HRESULT EndCall(BSTR callId) override { return m_core.Forward(&IQXSP::EndCall, callId); }
    HRESULT HoldCall(BSTR callId) override { return m_core.Forward(&IQXSP::HoldCall, callId); }
    HRESULT UnholdCall(BSTR callId) override { return m_core.Forward(&IQXSP::UnholdCall, callId); }
    HRESULT XRefConsulted(BSTR first, BSTR second) override
    {
        return m_core.Forward(&IQXSP::XRefConsulted, first, second);
    }
    HRESULT TransferBlind(BSTR callId, BSTR number) override
    {
        return m_core.Forward(&IQXSP::TransferBlind, callId, number);
    }
    HRESULT TransferToVoiceMail(BSTR callId) override
    {
        return m_core.Forward(&IQXSP::TransferToVoiceMail, callId);
    }
    HRESULT SmartTransfer(BSTR) override { return S_FALSE; }
    // The server takes the argument as a call id; it is passed through as it is.
    HRESULT StartConference(BSTR number) override { return m_core.Forward(&IQXSP::StartConference, number); }
    HRESULT EndConference() override { return m_core.Forward(&IQXSP::EndConference); }
    HRESULT GetFeatureAvailability(Arg<&Base::GetFeatureAvailability, 0> feature,
                                   Arg<&Base::GetFeatureAvailability, 1> state) override
    {
        return m_core.Forward(&IQXSP::GetFeatureAvailability,
                              clients_detail::AsContract<ESPFeatureAvailability>(feature),
                              clients_detail::AsContract<ESPFeatureState>(state));
    }
    HRESULT GetSearchMRUList(SAFEARRAY **list) override
    {
        return m_core.Forward(&IQXSP::GetSearchMRUList, list);
    }
    HRESULT GetDialMRUList(SAFEARRAY **list) override { return m_core.Forward(&IQXSP::GetDialMRUList, list); }
    HRESULT SpeedDial8(BSTR key) override { return m_core.Forward(&IQXSP::SpeedDial8, key); }
    HRESULT SpeedDial100(BSTR key) override { return m_core.Forward(&IQXSP::SpeedDial100, key); }
    HRESULT KeepSPAlive() override { return m_core.KeepSPAlive(); }
    HRESULT CustomTransfer(BSTR) override { return S_FALSE; }
    HRESULT StartCustomTransferOperation() override { return S_FALSE; }
    HRESULT StopCustomTransferOperation() override { return S_FALSE; }
    HRESULT Connect() override { return m_core.Connect(); }
    HRESULT Disconnect() override { return m_core.Disconnect(); }
    HRESULT GetCurrentCalls(SAFEARRAY **calls) override
    {
        return m_core.Forward(&IQXSP::GetCurrentCalls, calls);
    }
    HRESULT GetConferenceCallsIDs(SAFEARRAY **ids) override
    {
        return m_core.Forward(&IQXSP::GetConferenceCallsIDs, ids);
    }
    HRESULT GetConferenceCalls(LONG *count) override { return m_core.GetConferenceCalls(count); }
    HRESULT IsCallInConference(BSTR callId, VARIANT_BOOL *inConference) override
    {
        return m_core.IsCallInConference(callId, inConference);
    }
    HRESULT GetActiveCallHistory(LONG position, BSTR *callId) override
    {
        return m_core.ForwardString(&IQXSP::GetActiveCallHistory, position, callId);
    }
    // Tests the server object, not the connected flag: S_OK without one.
    HRESULT LinesBoxSetSel(BSTR callId) override
    {
        return m_core.ForwardWhileHeld(&IQXSP::LinesBoxSetSel, callId);
    }
    HRESULT LinesBoxGetSel(BSTR *callId) override
    {
        return m_core.ForwardString(&IQXSP::LinesBoxGetSel, callId);
    }
    HRESULT GetAnywhereLocations(SAFEARRAY **locations) override
    {
        return m_core.Forward(&IQXSP::GetAnywhereLocations, locations);
    }
    HRESULT ToggleAnywhereLocation(BSTR phoneNumber) override
    {
        return m_core.Forward(&IQXSP::ToggleAnywhereLocation, phoneNumber);
    }

protected:
    Core m_core;
};

// A class object's creator for a proxy class `P` that has its own instance creator
// (`static HRESULT CreateInstance(P **)`): a new proxy asked for `riid`.
template <class P> HRESULT CreateClientProxyObject(REFIID riid, void **object)
{
    if (!object)
        return E_POINTER;
    P *proxy = nullptr;
    const HRESULT made = P::CreateInstance(&proxy);
    if (FAILED(made))
        return made;
    const HRESULT hr = proxy->QueryInterface(riid, object);
    proxy->Release();
    return hr;
}
