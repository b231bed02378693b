#pragma once
// IQXTBProxy2, the dual interface of the Outlook add-in's proxy to the server process
// (CQXTBProxy2), and its source interface _IQXTBProxy2Events, which has no members (nothing is
// ever fired through it). The 46 methods follow the seven of IDispatch in the order of the add-in's
// type library: the 45 of the toolbars' IQXTBProxy under the same DISPIDs (28 is not used), with
// GetUserName found by that name, then GetLocalizedString (47). The library declares the arrays
// as arrays of VARIANT and the service, feature and feature state as plain 32-bit numbers; the
// proxy hands over what the server fills (arrays of texts or records, the contract's values)
// unchanged. Neither order nor DISPIDs may change.

#include "server_process/contract/QXSPTypes.h"

#include "platform/com/Dispatch.h"

inline constexpr GUID LIBID_QX_Vst_OLLib = MakeGuid("653D3733-116F-441D-BBC8-FAB216A61A18");
inline constexpr CLSID CLSID_QXTBProxy2 = MakeGuid("DD986421-023A-4079-B10F-966F7E6C2586");
inline constexpr IID IID_IQXTBProxy2 = MakeGuid("CD8A858D-70AA-4C25-B010-F677F793B535");
inline constexpr IID DIID__IQXTBProxy2Events = MakeGuid("F01B668A-458E-4755-8F0E-F9F57F1E0DDD");

struct IQXTBProxy2 : IDispatch {
    static constexpr IID Iid = IID_IQXTBProxy2;
    using Bases = std::tuple<IDispatch>;
    // The interface's dispatch table, with the help strings of the type library.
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
    virtual HRESULT ToggleService(LONG eService) = 0;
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
    virtual HRESULT GetFeatureAvailability(LONG eFeature, LONG *eFeatureState) = 0;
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
    virtual HRESULT GetLocalizedString(UINT resourceId, BSTR *retVal) = 0;
};

// The member-less source interface.
const SInterfaceTable &QXTBProxy2EventsTable();
