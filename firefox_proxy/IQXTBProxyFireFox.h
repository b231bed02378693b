/*
 * Fixes the binary contract between the proxy object and its callers: identifiers, method order
 * and parameter types. Each method reports success or failure through its HRESULT and hands any
 * result back through a pointer parameter. The identifier that Initialize writes is a LONG, as is
 * the one the page requests take. Early-bound callers depend on the order of the declarations,
 * late-bound ones on the names and ids in Table().
 */
#pragma once
// IQXTBProxyFireFox, the dual interface of the Firefox library's proxy object (CQXTBProxyFireFox).
// Its 58 methods follow the seven of IDispatch in slot order; the dispatch ids are those of
// late-bound callers (28 is not used), and two members are found by the names "GetUserNameA" and
// "LoadStringA". Neither may change. Its first 36 members are the toolbars' (the page requests
// take the requesting toolbar's identifier here); the rest are the library's own.

#include "server_process/contract/QXSPTypes.h"

#include "platform/com/Dispatch.h"

// Registered identifiers: the library's and the class's go into the type library description, the
// interface's into the dispatch table through Iid. Clients hold the same values, so changing one
// cuts them off.
inline constexpr GUID LIBID_QXTBProxyFFLib = MakeGuid("4D8D96D2-E7F9-4038-BF24-8B10E7D8AA63");
inline constexpr CLSID CLSID_CQXTBProxyFireFox = MakeGuid("CC55BC84-20D2-417C-9C66-3A5087C6C93C");
inline constexpr IID IID_IQXTBProxyFireFox = MakeGuid("75E37F13-7F37-48A5-9818-E6B52CCB5FAE");

struct IQXTBProxyFireFox : IDispatch {
    static constexpr IID Iid = IID_IQXTBProxyFireFox;
    using Bases = std::tuple<IDispatch>;
    // The interface's dispatch table, with the help strings of the type library.
    static const SInterfaceTable &Table();

    // Follows the seven slots of IDispatch and so has slot 7, counting from 0.
    virtual HRESULT Login() = 0;
    virtual HRESULT Logout() = 0;
    // The pointer receives a new BSTR, which by COM's rules the caller frees with SysFreeString;
    // this holds for the other BSTR results too. BSTR arguments passed by value stay the caller's.
    virtual HRESULT GetUserName(BSTR *pbstrUserName) = 0;
    virtual HRESULT RequestOptionDialog() = 0;
    virtual HRESULT RequestServicesDialog() = 0;
    virtual HRESULT RequestFullUpdate() = 0;
    // This and the next four requests take a toolbar identifier, and RequestSearch takes it after
    // its text.
    virtual HRESULT RequestCallHistory(LONG nToolbarRequesting) = 0;
    virtual HRESULT RequestGroupDirectory(LONG nToolbarRequesting) = 0;
    virtual HRESULT RequestPersonalDirectory(LONG nToolbarRequesting) = 0;
    virtual HRESULT RequestSpeedDials(LONG nToolbarRequesting) = 0;
    virtual HRESULT RequestSearch(BSTR bstrSearchText, LONG nToolbarRequesting) = 0;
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
    // The caller owns the array it receives and releases it with SafeArrayDestroy, here and for
    // the other SAFEARRAY results.
    virtual HRESULT GetSearchMRUList(SAFEARRAY **psaSearchMRU) = 0;
    virtual HRESULT GetDialMRUList(SAFEARRAY **psaDialMRUList) = 0;
    virtual HRESULT SpeedDial8(BSTR bstrSP8Key) = 0;
    virtual HRESULT SpeedDial100(BSTR bstrSP100Key) = 0;
    // VARIANT_TRUE is -1, not 1, so a caller should compare with VARIANT_FALSE or VARIANT_TRUE and
    // not with 1.
    virtual HRESULT OLAllContacts(VARIANT_BOOL *pvbShouldRetrieveAllContacts) = 0;
    virtual HRESULT KeepSPAlive() = 0;
    virtual HRESULT CustomTransfer(BSTR bstrCallID) = 0;
    virtual HRESULT StartCustomTransferOperation() = 0;
    virtual HRESULT StopCustomTransferOperation() = 0;
    virtual HRESULT Connect() = 0;
    virtual HRESULT Disconnect() = 0;
    // The library's own members start here, at slot 43 (7 + 36), with dispatch id 38. From here on
    // the slot is the id plus 5, up to GetLanguageExtension with id 59 in slot 64.
    virtual HRESULT Initialize(LONG *toolbarID) = 0;
    virtual HRESULT GetLinksNameList(BSTR *bstrLinksNameList) = 0;
    virtual HRESULT GetLinksURLList(BSTR *bstrLinksURLList) = 0;
    virtual HRESULT GetLinksSeparatorList(BSTR *bstrLinksSeparatorList) = 0;
    virtual HRESULT GetPostString(BSTR *bstrPost) = 0;
    virtual HRESULT GetPortalAddress(BSTR *bstrAddr) = 0;
    virtual HRESULT GetLinksButtonText(BSTR *bstrText) = 0;
    virtual HRESULT GetLinksButtonTooltip(BSTR *bstrTooltip) = 0;
    virtual HRESULT GetConferenceCallsIDs(SAFEARRAY **psaConferenceCallIDs) = 0;
    virtual HRESULT GetActiveCallHistory(LONG iPosition, BSTR *bstrCallID) = 0;
    virtual HRESULT TranslateString(BSTR bstrIn, BSTR *bstrOut) = 0;
    // The "A" is part of the declared and published name. The Windows headers define LoadString as
    // a macro, so a plain spelling could change with the build's character set.
    virtual HRESULT LoadStringA(LONG stringID, BSTR *bstrOut) = 0;
    virtual HRESULT GetCurrentCalls(BSTR *bstrOut) = 0;
    virtual HRESULT LinesBoxSetSel(BSTR bstrCallID) = 0;
    virtual HRESULT LinesBoxGetSel(BSTR *bstrCallID) = 0;
    // The flag is a LONG and not a VARIANT_BOOL, and the three lists of call ids each travel as
    // one text.
    virtual HRESULT RemovesCallLog(LONG bDeleteAllLogs, BSTR missedCallIds, BSTR receivedCallIds,
                                   BSTR placedCallIds) = 0;
    virtual HRESULT GetCallLogsLocalized(BSTR *bstrLocalized) = 0;
    virtual HRESULT GetLinksImageList(BSTR *bstrLinksImageList) = 0;
    virtual HRESULT GetAnywhereLocations(BSTR *bstrOut) = 0;
    virtual HRESULT ToggleAnywhereLocation(BSTR bstrPhoneNo) = 0;
    virtual HRESULT GetApplicationLayout(VARIANT_BOOL *bRTL) = 0;
    virtual HRESULT GetLanguageExtension(BSTR *bstrLangExt) = 0;
};
