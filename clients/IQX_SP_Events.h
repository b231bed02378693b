#pragma once
// The callback interface through which a client's proxy hands the server process's events to its
// host window (the toolbars and the Outlook add-in implement it; the Firefox proxy object handles
// them in methods of the same names). A plain abstract class: no IUnknown, no reference counting;
// the proxy calls the object it was given and ignores the results. The order of the operations is
// the slot order the clients are built against and may not change.
//
// Strings and arrays belong to the incoming event: an implementation copies what it keeps and
// frees nothing. The flags of the dialogs and of the call controls are true for any non-zero
// VARIANT_BOOL; the voice-mail flags arrive unchanged (-1 or 0).

#include "server_process/contract/QXSPTypes.h"

class IQX_SP_Events {
public:
    virtual HRESULT OnAddVCard(BSTR countryCode, BSTR number, BSTR name) = 0;
    virtual HRESULT OnOptionsDialogVisible(bool visible) = 0;
    virtual HRESULT OnServicesDialogVisible(bool visible) = 0;
    virtual HRESULT OnSessionStateChanged(ESPSessionState state) = 0;
    // The state of the services part of the session.
    virtual HRESULT OnServiceStateChanged(ESPSessionState state) = 0;
    virtual HRESULT OnTelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR phoneNumber,
                                       LONG personality) = 0;
    virtual HRESULT OnTelephonyUpdateCall(BSTR callId, ESPCallState newState, BSTR newName,
                                          BSTR newPhoneNumber) = 0;
    virtual HRESULT OnTelephonyRemoveCall(BSTR callId) = 0;
    virtual HRESULT OnTelephonyCallControlInfo(BSTR callId, bool canAnswer, bool canHold, bool canUnhold) = 0;
    virtual HRESULT OnTelephonyClearSwitchboard() = 0;
    // No server event: a client calls it on itself.
    virtual HRESULT OnTelephonyUpdateTransferTarget(BSTR transferTarget) = 0;
    // Only the pages announced with this client's display cookie arrive; the cookie is not passed on.
    virtual HRESULT OnShowHTML(BSTR address) = 0;
    virtual HRESULT OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state) = 0;
    virtual HRESULT OnTarvexConfigChanged(ESPServiceState state, LONG profile) = 0;
    // No proxy calls it.
    virtual HRESULT OnUpdateProfileDetails(LONG first, LONG second) = 0;
    virtual HRESULT OnRefreshSearchMRU(SAFEARRAY *searchHistory) = 0;
    virtual HRESULT OnRefreshDialMRU(SAFEARRAY *dialHistory) = 0;
    virtual HRESULT OnLinesBoxSelectionChange(BSTR callId) = 0;
    virtual HRESULT OnTelephonyUpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL voiceMailActive) = 0;
    // A page announced with the cookie of one of the proxy's own requesters (a window of the
    // Firefox library, CQXSPClientCore::ForwardForRequester); a client that has none gets none.
    virtual HRESULT OnShowHTMLOfRequester(LONG /*requester*/, BSTR /*address*/) { return S_OK; }

protected:
    ~IQX_SP_Events() = default;
};
