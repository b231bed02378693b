#pragma once
// IQXSP, the dual interface every client calls on the server process, and _IQXSPEvents, the
// dispinterface the server fires at the clients' sinks. The order of declaration is the vtable
// order that early-bound clients are built against; the dispatch ids are those of late-bound
// callers. Neither may change.

#include "server_process/contract/QXSPTypes.h"

#include "platform/com/Dispatch.h"

struct IQXSP : IDispatch {
    static constexpr IID Iid = IID_IQXSP;
    using Bases = std::tuple<IDispatch>;
    static const SInterfaceTable &Table();

    virtual HRESULT Login() = 0;
    virtual HRESULT Logout() = 0;
    virtual HRESULT GetUserName(BSTR *pbstrUserName) = 0;
    virtual HRESULT RequestOptionDialog() = 0;
    virtual HRESULT RequestServicesDialog() = 0;
    virtual HRESULT RequestFullUpdate() = 0;
    virtual HRESULT RequestCallHistory(LONG lCookie) = 0;
    virtual HRESULT RequestGroupDirectory(LONG lCookie) = 0;
    virtual HRESULT RequestPersonalDirectory(LONG lCookie) = 0;
    virtual HRESULT RequestSpeedDials(LONG lCookie) = 0;
    virtual HRESULT RequestSearch(BSTR bstrSearchText, LONG lCookie) = 0;
    virtual HRESULT ToggleService(ESPModifyServices eService) = 0;
    virtual HRESULT ChangeTarvexProfile(LONG iProfile) = 0;
    virtual HRESULT DialNumber(BSTR bstrNumber) = 0;
    virtual HRESULT AnswerCall(BSTR bstrCallID) = 0;
    virtual HRESULT EndCall(BSTR bstrCallID) = 0;
    virtual HRESULT HoldCall(BSTR bstrCallID) = 0;
    virtual HRESULT UnholdCall(BSTR bstrCallID) = 0;
    virtual HRESULT XRefConsulted(BSTR bstrCallID1, BSTR bstrCallID2) = 0;
    virtual HRESULT TransferBlind(BSTR bstrCallID, BSTR bstrNumber) = 0;
    virtual HRESULT TransferToVoiceMail(BSTR bstrCallID) = 0;
    virtual HRESULT StartConference(BSTR bstrCallID) = 0;
    virtual HRESULT EndConference() = 0;
    virtual HRESULT GetFeatureAvailability(ESPFeatureAvailability eFeature,
                                           ESPFeatureState *eFeatureState) = 0;
    virtual HRESULT GetSearchMRUList(SAFEARRAY **psaSearchMRU) = 0;
    virtual HRESULT GetDialMRUList(SAFEARRAY **psaDialMRUList) = 0;
    virtual HRESULT SpeedDial8(BSTR bstrSP8Key) = 0;
    virtual HRESULT SpeedDial100(BSTR bstrSP100Key) = 0;
    virtual HRESULT GetHTMLDisplayCookie(LONG *lCookie) = 0;
    // On entry *ppsaCalls may hold an array of SCallInfo, which is resized and filled.
    virtual HRESULT GetCurrentCalls(SAFEARRAY **ppsaCalls) = 0;
    virtual HRESULT GetConferenceCallsIDs(SAFEARRAY **psaConferenceCallIDs) = 0;
    virtual HRESULT GetActiveCallHistory(LONG iPosition, BSTR *bstrCallID) = 0;
    virtual HRESULT LinesBoxSetSel(BSTR bstrCallID) = 0;
    virtual HRESULT LinesBoxGetSel(BSTR *bstrCallID) = 0;
    virtual HRESULT RemovesCallLog(LONG deleteAllLogs, BSTR missedCallIds, BSTR receivedCallId,
                                   BSTR placedCallId) = 0;
    virtual HRESULT GetCallLogsLocalized(BSTR *bstrCallLocalized) = 0;
    // On entry *ppsaLocations may hold an array of AnywhereLocationItem, which is resized and filled.
    virtual HRESULT GetAnywhereLocations(SAFEARRAY **ppsaLocations) = 0;
    virtual HRESULT ToggleAnywhereLocation(BSTR bstrPhoneNo) = 0;
    virtual HRESULT GetLocalizedString(LONG resourceId, BSTR *retVal) = 0;
};

// Dispatch ids of the events.
enum EQXSPEventDispid : DISPID {
    DISPID_OnOptionsDialogVisible = 1,
    DISPID_OnServicesDialogVisible = 2,
    DISPID_OnSessionStateChanged = 3,
    DISPID_OnServiceStateChanged = 4,
    DISPID_AddVCard = 5,
    DISPID_TelephonyAddCall = 6,
    DISPID_TelephonyUpdateCall = 7,
    DISPID_TelephonyRemoveCall = 8,
    DISPID_TelephonyCallControlInfo = 9,
    DISPID_TelephonyClearSwitchboard = 10,
    DISPID_OnShowHTML = 12,
    DISPID_OnServiceConfigChanged = 13,
    DISPID_OnTarvexConfigChanged = 14,
    DISPID_OnRefreshSearchMRU = 15,
    DISPID_OnRefreshDialMRU = 16,
    DISPID_OnLinesBoxSelectionChange = 17,
    DISPID_UpdateVoiceMail = 18,
};

// The 17 events of _IQXSPEvents with their parameter types.
const SInterfaceTable &QXSPEventsTable();
