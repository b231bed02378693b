#pragma once
// CQXTBProxy: a toolbar's in-process proxy to the server process (both toolbar libraries carry it
// unchanged). It forwards every toolbar request to the same-named IQXSP method through the shared
// client core (clients/QXSPClientCore.h), which holds the lock, the connection, the display cookie
// and the event receiver; the directory requests carry the cookie, the conference queries are
// derived from the conference list, and five methods are stubs that answer S_FALSE.
//
// A toolbar makes the proxy with its own instance creator (nothing creates it through COM), keeps
// the interface, calls Connect, reads GetDisplayCookie, sets its IQX_SP_Events part with
// SetCallback, pings with KeepSPAlive every 5 s and, before releasing the proxy, sets the callback
// to null. The destruction disconnects. Late-bound callers reach the same methods through
// IDispatch: the type information comes from the compiled-in table (IQXTBProxy.h), names are
// matched without regard to case, a single DISPID_PROPERTYPUT named argument is accepted.

#include "ie_toolbars/common/IQXTBProxy.h"

#include "clients/QXSPClientCore.h"

#include "platform/com/ClassFactory.h"

class CQXTBProxy final : public CComObjectRoot<IDispatchImpl<IQXTBProxy>> {
public:
    // The class's own instance creator: a new proxy, with one reference for the caller.
    static HRESULT CreateInstance(CQXTBProxy **proxy);

    // Not in the interface: the event target (not owned; null stops the events) and the cookie
    // the last Connect took (0 before).
    void SetCallback(IQX_SP_Events *target) { m_core.SetCallback(target); }
    LONG GetDisplayCookie() const { return m_core.GetDisplayCookie(); }

    HRESULT Invoke(DISPID dispid, REFIID riid, LCID locale, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *exception, UINT *argError) override;

    HRESULT Login() override { return m_core.Forward(&IQXSP::Login); }
    HRESULT Logout() override { return m_core.Forward(&IQXSP::Logout); }
    HRESULT GetUserName(BSTR *name) override { return m_core.ForwardString(&IQXSP::GetUserName, name); }
    HRESULT RequestOptionDialog() override { return m_core.Forward(&IQXSP::RequestOptionDialog); }
    HRESULT RequestServicesDialog() override { return m_core.Forward(&IQXSP::RequestServicesDialog); }
    HRESULT RequestFullUpdate() override { return m_core.Forward(&IQXSP::RequestFullUpdate); }
    HRESULT RequestCallHistory() override { return m_core.ForwardWithCookie(&IQXSP::RequestCallHistory); }
    HRESULT RequestGroupDirectory() override { return m_core.ForwardWithCookie(&IQXSP::RequestGroupDirectory); }
    HRESULT RequestPersonalDirectory() override
    {
        return m_core.ForwardWithCookie(&IQXSP::RequestPersonalDirectory);
    }
    HRESULT RequestSpeedDials() override { return m_core.ForwardWithCookie(&IQXSP::RequestSpeedDials); }
    HRESULT RequestSearch(BSTR text) override { return m_core.ForwardWithCookie(&IQXSP::RequestSearch, text); }
    HRESULT ToggleService(ESPModifyServices service) override
    {
        return m_core.Forward(&IQXSP::ToggleService, service);
    }
    HRESULT ChangeTarvexProfile(LONG profile) override { return m_core.Forward(&IQXSP::ChangeTarvexProfile, profile); }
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
    HRESULT TransferToVoiceMail(BSTR callId) override { return m_core.Forward(&IQXSP::TransferToVoiceMail, callId); }
    HRESULT SmartTransfer(BSTR) override { return S_FALSE; }
    // The server takes the argument as a call id; it is passed through as it is.
    HRESULT StartConference(BSTR number) override { return m_core.Forward(&IQXSP::StartConference, number); }
    HRESULT EndConference() override { return m_core.Forward(&IQXSP::EndConference); }
    HRESULT GetFeatureAvailability(ESPFeatureAvailability feature, ESPFeatureState *state) override
    {
        return m_core.Forward(&IQXSP::GetFeatureAvailability, feature, state);
    }
    HRESULT GetSearchMRUList(SAFEARRAY **list) override { return m_core.Forward(&IQXSP::GetSearchMRUList, list); }
    HRESULT GetDialMRUList(SAFEARRAY **list) override { return m_core.Forward(&IQXSP::GetDialMRUList, list); }
    HRESULT SpeedDial8(BSTR key) override { return m_core.Forward(&IQXSP::SpeedDial8, key); }
    HRESULT SpeedDial100(BSTR key) override { return m_core.Forward(&IQXSP::SpeedDial100, key); }
    HRESULT OLAllContacts(VARIANT_BOOL *) override { return S_FALSE; }
    HRESULT KeepSPAlive() override { return m_core.KeepSPAlive(); }
    HRESULT CustomTransfer(BSTR) override { return S_FALSE; }
    HRESULT StartCustomTransferOperation() override { return S_FALSE; }
    HRESULT StopCustomTransferOperation() override { return S_FALSE; }
    HRESULT Connect() override { return m_core.Connect(); }
    HRESULT Disconnect() override { return m_core.Disconnect(); }
    HRESULT GetCurrentCalls(SAFEARRAY **calls) override { return m_core.Forward(&IQXSP::GetCurrentCalls, calls); }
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
    HRESULT LinesBoxSetSel(BSTR callId) override { return m_core.ForwardWhileHeld(&IQXSP::LinesBoxSetSel, callId); }
    HRESULT LinesBoxGetSel(BSTR *callId) override { return m_core.ForwardString(&IQXSP::LinesBoxGetSel, callId); }
    HRESULT GetAnywhereLocations(SAFEARRAY **locations) override
    {
        return m_core.Forward(&IQXSP::GetAnywhereLocations, locations);
    }
    HRESULT ToggleAnywhereLocation(BSTR phoneNumber) override
    {
        return m_core.Forward(&IQXSP::ToggleAnywhereLocation, phoneNumber);
    }

private:
    CQXTBProxy() = default;

    CQXSPClientCore m_core;
};

// The proxy's class for a toolbar library's object table: its instance creator and registrar
// script (ProgIDs "CalVora.QXTBProxy.1" and "CalVora.QXTBProxy", InprocServer32 with the
// ThreadingModel "Apartment", TypeLib "%LIBID%": the library passes its type library's LIBID).
SClassEntry QXTBProxyClass();
