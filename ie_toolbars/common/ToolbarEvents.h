/*
 * Forwards each event unchanged to the member of the same name on a second IQX_SP_Events object.
 * The overrides hold no logic: each names its member and lets Pass make the call inside the
 * toolbar's Handle. An event added to the interface needs its own override here, or it won't go
 * through Handle.
 */
#pragma once
// CToolbarEvents: the event target a toolbar hands its proxy. Each server event goes on to the
// toolbar's own handler (its IQX_SP_Events part) as an entry into the toolbar's code
// (CK31Toolbar::Handle): the handler keeps the toolbar while it waits for the server, and ends
// quietly when the window went meanwhile. Owned by the toolbar.

#include "ie_toolbars/common/K31Toolbar.h"

#include "clients/IQX_SP_Events.h"

class CToolbarEvents final : public IQX_SP_Events {
public:
    // Both arguments are kept as references, so the toolbar and the handlers must outlive this
    // object.
    CToolbarEvents(CK31Toolbar &toolbar, IQX_SP_Events &handlers) : m_toolbar(toolbar), m_handlers(handlers)
    {
    }

    HRESULT OnAddVCard(BSTR countryCode, BSTR number, BSTR name) override
    {
        // All three arguments are BSTRs, so the compiler wouldn't notice a changed order.
        return Pass(&IQX_SP_Events::OnAddVCard, countryCode, number, name);
    }
    HRESULT OnOptionsDialogVisible(bool visible) override
    {
        return Pass(&IQX_SP_Events::OnOptionsDialogVisible, visible);
    }
    HRESULT OnServicesDialogVisible(bool visible) override
    {
        return Pass(&IQX_SP_Events::OnServicesDialogVisible, visible);
    }
    HRESULT OnSessionStateChanged(ESPSessionState state) override
    {
        return Pass(&IQX_SP_Events::OnSessionStateChanged, state);
    }
    HRESULT OnServiceStateChanged(ESPSessionState state) override
    {
        // Takes the same parameter type as OnSessionStateChanged, so naming the wrong member would
        // still compile and send the event to the wrong handler.
        return Pass(&IQX_SP_Events::OnServiceStateChanged, state);
    }
    HRESULT OnTelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR phoneNumber,
                               LONG personality) override
    {
        return Pass(&IQX_SP_Events::OnTelephonyAddCall, callId, state, name, phoneNumber, personality);
    }
    HRESULT OnTelephonyUpdateCall(BSTR callId, ESPCallState newState, BSTR newName,
                                  BSTR newPhoneNumber) override
    {
        return Pass(&IQX_SP_Events::OnTelephonyUpdateCall, callId, newState, newName, newPhoneNumber);
    }
    HRESULT OnTelephonyRemoveCall(BSTR callId) override
    {
        return Pass(&IQX_SP_Events::OnTelephonyRemoveCall, callId);
    }
    HRESULT OnTelephonyCallControlInfo(BSTR callId, bool canAnswer, bool canHold, bool canUnhold) override
    {
        return Pass(&IQX_SP_Events::OnTelephonyCallControlInfo, callId, canAnswer, canHold, canUnhold);
    }
    HRESULT OnTelephonyClearSwitchboard() override
    {
        return Pass(&IQX_SP_Events::OnTelephonyClearSwitchboard);
    }
    HRESULT OnTelephonyUpdateTransferTarget(BSTR transferTarget) override
    {
        return Pass(&IQX_SP_Events::OnTelephonyUpdateTransferTarget, transferTarget);
    }
    HRESULT OnShowHTML(BSTR address) override { return Pass(&IQX_SP_Events::OnShowHTML, address); }
    HRESULT OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state) override
    {
        return Pass(&IQX_SP_Events::OnServiceConfigChanged, service, state);
    }
    HRESULT OnTarvexConfigChanged(ESPServiceState state, LONG profile) override
    {
        return Pass(&IQX_SP_Events::OnTarvexConfigChanged, state, profile);
    }
    HRESULT OnUpdateProfileDetails(LONG first, LONG second) override
    {
        return Pass(&IQX_SP_Events::OnUpdateProfileDetails, first, second);
    }
    HRESULT OnRefreshSearchMRU(SAFEARRAY *searchHistory) override
    {
        // Only the array's pointer is passed on; nothing is copied or freed here.
        return Pass(&IQX_SP_Events::OnRefreshSearchMRU, searchHistory);
    }
    HRESULT OnRefreshDialMRU(SAFEARRAY *dialHistory) override
    {
        return Pass(&IQX_SP_Events::OnRefreshDialMRU, dialHistory);
    }
    HRESULT OnLinesBoxSelectionChange(BSTR callId) override
    {
        return Pass(&IQX_SP_Events::OnLinesBoxSelectionChange, callId);
    }
    HRESULT OnTelephonyUpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL voiceMailActive) override
    {
        // These flags are VARIANT_BOOL, where true is -1, unlike the plain bool of
        // OnTelephonyCallControlInfo; they go on unconverted.
        return Pass(&IQX_SP_Events::OnTelephonyUpdateVoiceMail, hasVoiceMail, voiceMailActive);
    }

private:
    // P comes from the handler's signature and A from the values passed, two packs deduced
    // separately. The call through the member pointer is still virtual, so it reaches the override
    // in m_handlers.
    template <class... P, class... A> HRESULT Pass(HRESULT (IQX_SP_Events::*handler)(P...), A... args)
    {
        // The lambda refers to Pass's own parameters, so it must run before Pass returns. S_OK is
        // the fallback result given to Handle, so an event that could not be handled is not
        // reported to the sender as a failure.
        return m_toolbar.Handle([&] { return (m_handlers.*handler)(args...); }, S_OK);
    }

    CK31Toolbar &m_toolbar;
    IQX_SP_Events &m_handlers;
};
