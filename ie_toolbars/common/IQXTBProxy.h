#pragma once
// IQXTBProxy, the dual interface of the toolbars' proxy to the server process (CQXTBProxy). Its
// 45 methods follow the seven of IDispatch in the order of the toolbar type libraries; the dispatch
// ids are those of late-bound callers (28 is not used) and GetUserName is "GetUserNameA" by name.
// Neither may change. Both toolbar libraries carry the same interface under the same identifiers.

#include "server_process/contract/QXSPTypes.h"

#include "platform/com/Dispatch.h"

inline constexpr CLSID CLSID_QXTBProxy = MakeGuid("7C85CD78-B9A8-4FA2-BA42-92666F90150E");
inline constexpr IID IID_IQXTBProxy = MakeGuid("77939CD3-E290-4175-9133-C67CBB4382A9");

struct IQXTBProxy : IDispatch {
    static constexpr IID Iid = IID_IQXTBProxy;
    using Bases = std::tuple<IDispatch>;
    // The interface's dispatch table, with the help strings of the type libraries.
    static const SInterfaceTable &Table();

    virtual HRESULT Login() = 0;
    virtual HRESULT Logout() = 0;
    virtual HRESULT GetUserName(BSTR *pbstrUserName) = 0;
    virtual HRESULT RequestOptionDialog() = 0;
    virtual HRESULT RequestServicesDialog() = 0;
    virtual HRESULT RequestFullUpdate() = 0;
    virtual HRESULT RequestCallHistory() = 0;
    virtual HRESULT RequestGroupDirectory() = 0;
    virtual HRESULT RequestPersonalDirectory() = 0;
    virtual HRESULT RequestSpeedDials() = 0;
    virtual HRESULT RequestSearch(BSTR bstrSearchText) = 0;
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
    virtual HRESULT SmartTransfer(BSTR bstrNumber) = 0;
    virtual HRESULT StartConference(BSTR bstrNumber) = 0;
    virtual HRESULT EndConference() = 0;
    virtual HRESULT GetFeatureAvailability(ESPFeatureAvailability eFeature, ESPFeatureState *eFeatureState) = 0;
    virtual HRESULT GetSearchMRUList(SAFEARRAY **psaSearchMRU) = 0;
    virtual HRESULT GetDialMRUList(SAFEARRAY **psaDialMRUList) = 0;
    virtual HRESULT SpeedDial8(BSTR bstrSP8Key) = 0;
    virtual HRESULT SpeedDial100(BSTR bstrSP100Key) = 0;
    virtual HRESULT OLAllContacts(VARIANT_BOOL *pvbShouldRetrieveAllContacts) = 0;
    virtual HRESULT KeepSPAlive() = 0;
    virtual HRESULT CustomTransfer(BSTR bstrCallID) = 0;
    virtual HRESULT StartCustomTransferOperation() = 0;
    virtual HRESULT StopCustomTransferOperation() = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT GetCurrentCalls(SAFEARRAY **ppsaCalls) = 0;
    virtual HRESULT GetConferenceCallsIDs(SAFEARRAY **psaConferenceCallIDs) = 0;
    virtual HRESULT GetConferenceCalls(LONG *nCalls) = 0;
    virtual HRESULT IsCallInConference(BSTR bstrCallID, VARIANT_BOOL *pvbInConference) = 0;
    virtual HRESULT GetActiveCallHistory(LONG iPosition, BSTR *bstrCallID) = 0;
    virtual HRESULT LinesBoxSetSel(BSTR bstrCallID) = 0;
    virtual HRESULT LinesBoxGetSel(BSTR *bstrCallID) = 0;
    virtual HRESULT GetAnywhereLocations(SAFEARRAY **ppsaLocatons) = 0;
    virtual HRESULT ToggleAnywhereLocation(BSTR bstrPhoneNo) = 0;
};
