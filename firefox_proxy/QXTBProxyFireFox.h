#pragma once
// CQXTBProxyFireFox: the Firefox library's proxy object. The export layer keeps one and calls it
// for every Firefox window that shows the toolbar. It holds the one connection to the server
// process through the clients' forwarding core (lock, connection, display cookie, event receiver,
// keep-alive reconnection), forwards the user's actions, handles the server's events in its own
// IQX_SP_Events methods, and answers locally what the toolbars answer inside their windows: the
// web links, the portal log-in body and address, texts, and the current calls and Anywhere
// locations flattened into text for the extension's script.
//
// Every method but the stubs logs "Begin" (class "CQXTBProxyFireFox", number 0); a refused call
// logs "return with S_FALSE" and writes none of its outputs. Not connected: the forwarders answer
// S_FALSE; LinesBoxSetSel, RemovesCallLog, GetCallLogsLocalized and ToggleAnywhereLocation answer
// S_OK; LoadStringA, TranslateString, GetApplicationLayout and GetLanguageExtension need no
// connection. A failed reconnection of the keep-alive ping leaves the object not connected (every
// method refuses) until the export layer creates it again.
//
// Each window's page requests carry a cookie of that window's own, which the server gives it with
// its first request (the core's requesters), so the page a request produces comes back to the
// window that asked, whatever the other windows ask meanwhile; a page of the object's own display
// cookie (asked for no window) goes to every window.
//
// The object is apartment-threaded and takes no lock of its own; the core's lock guards its calls.

#include "firefox_proxy/IQXTBProxyFireFox.h"

#include "clients/IQX_SP_Events.h"
#include "clients/QXSPClientCore.h"
#include "core/ApplicationDataModel.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/ProvideClassInfo.h"
#include "platform/com/SupportErrorInfo.h"

class CQXTBProxyFireFox final
    : public CComObjectRoot<IDispatchImpl<IQXTBProxyFireFox>, ISupportErrorInfo, IProvideClassInfo>,
                                private IQX_SP_Events {
public:
    // The class's own instance creator: a new object, with one reference for the caller.
    static HRESULT CreateInstance(CQXTBProxyFireFox **object);
    ~CQXTBProxyFireFox() override;

    // Not in the interface: the display cookie of the last Connect, the toolbar whose page request
    // is pending (-1 before the first), and whether texts come from a language library.
    LONG GetDisplayCookie() const { return m_core.GetDisplayCookie(); }
    LONG GetRequestingToolbar() const { return m_requestingToolbar; }
    bool HasLanguageLibrary() const { return m_hLanguageLibrary != nullptr; }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;
    // The coclass CQXTBProxyFireFox of the library's own type library.
    HRESULT GetClassInfo(ITypeInfo **info) override;
    // At most four arguments; a missing parameter block is a bad type.
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID locale, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *exception, UINT *argError) override;

    HRESULT Login() override;
    HRESULT Logout() override;
    HRESULT GetUserName(BSTR *pbstrUserName) override;
    HRESULT RequestOptionDialog() override;
    HRESULT RequestServicesDialog() override;
    HRESULT RequestFullUpdate() override;
    HRESULT RequestCallHistory(LONG nToolbarRequesting) override;
    HRESULT RequestGroupDirectory(LONG nToolbarRequesting) override;
    HRESULT RequestPersonalDirectory(LONG nToolbarRequesting) override;
    HRESULT RequestSpeedDials(LONG nToolbarRequesting) override;
    HRESULT RequestSearch(BSTR bstrSearchText, LONG nToolbarRequesting) override;
    HRESULT ToggleService(ESPModifyServices eService) override;
    HRESULT ChangeTarvexProfile(LONG iProfile) override;
    HRESULT DialNumber(BSTR bstrNumber) override;
    HRESULT AnswerCall(BSTR bstrCallID) override;
    HRESULT EndCall(BSTR bstrCallID) override;
    HRESULT HoldCall(BSTR bstrCallID) override;
    HRESULT UnholdCall(BSTR bstrCallID) override;
    HRESULT XRefConsulted(BSTR bstrCallID1, BSTR bstrCallID2) override;
    HRESULT TransferBlind(BSTR bstrCallID, BSTR bstrNumber) override;
    HRESULT TransferToVoiceMail(BSTR bstrCallID) override;
    HRESULT SmartTransfer(BSTR) override { return S_FALSE; }
    HRESULT StartConference(BSTR bstrNumber) override;
    HRESULT EndConference() override;
    HRESULT GetFeatureAvailability(ESPFeatureAvailability eFeature, ESPFeatureState *eFeatureState) override;
    HRESULT GetSearchMRUList(SAFEARRAY **psaSearchMRU) override;
    HRESULT GetDialMRUList(SAFEARRAY **psaDialMRUList) override;
    HRESULT SpeedDial8(BSTR bstrSP8Key) override;
    HRESULT SpeedDial100(BSTR bstrSP100Key) override;
    HRESULT OLAllContacts(VARIANT_BOOL *) override { return S_FALSE; }
    HRESULT KeepSPAlive() override;
    HRESULT CustomTransfer(BSTR) override { return S_FALSE; }
    HRESULT StartCustomTransferOperation() override { return S_FALSE; }
    HRESULT StopCustomTransferOperation() override { return S_FALSE; }
    HRESULT Connect() override;
    HRESULT Disconnect() override;
    HRESULT Initialize(LONG *toolbarID) override;
    HRESULT GetLinksNameList(BSTR *bstrLinksNameList) override;
    HRESULT GetLinksURLList(BSTR *bstrLinksURLList) override;
    HRESULT GetLinksSeparatorList(BSTR *bstrLinksSeparatorList) override;
    HRESULT GetPostString(BSTR *bstrPost) override;
    HRESULT GetPortalAddress(BSTR *bstrAddr) override;
    HRESULT GetLinksButtonText(BSTR *bstrText) override;
    HRESULT GetLinksButtonTooltip(BSTR *bstrTooltip) override;
    HRESULT GetConferenceCallsIDs(SAFEARRAY **psaConferenceCallIDs) override;
    HRESULT GetActiveCallHistory(LONG iPosition, BSTR *bstrCallID) override;
    HRESULT TranslateString(BSTR bstrIn, BSTR *bstrOut) override;
    HRESULT LoadStringA(LONG stringID, BSTR *bstrOut) override;
    HRESULT GetCurrentCalls(BSTR *bstrOut) override;
    HRESULT LinesBoxSetSel(BSTR bstrCallID) override;
    HRESULT LinesBoxGetSel(BSTR *bstrCallID) override;
    HRESULT RemovesCallLog(LONG bDeleteAllLogs, BSTR missedCallIds, BSTR receivedCallIds,
                           BSTR placedCallIds) override;
    HRESULT GetCallLogsLocalized(BSTR *bstrLocalized) override;
    HRESULT GetLinksImageList(BSTR *bstrLinksImageList) override;
    HRESULT GetAnywhereLocations(BSTR *bstrOut) override;
    HRESULT ToggleAnywhereLocation(BSTR bstrPhoneNo) override;
    HRESULT GetApplicationLayout(VARIANT_BOOL *bRTL) override;
    HRESULT GetLanguageExtension(BSTR *bstrLangExt) override;

private:
    CQXTBProxyFireFox();

    // The server's events, re-issued to the extension's windows as named events with a text
    // (FireToolbarEvent): the session and services states are kept here, everything else passes
    // through. Each handler answers S_OK whatever happens.
    HRESULT OnAddVCard(BSTR, BSTR, BSTR) override { return S_OK; }
    HRESULT OnOptionsDialogVisible(bool visible) override;
    HRESULT OnServicesDialogVisible(bool visible) override;
    HRESULT OnSessionStateChanged(ESPSessionState state) override;
    HRESULT OnServiceStateChanged(ESPSessionState state) override;
    HRESULT OnTelephonyAddCall(BSTR callId, ESPCallState state, BSTR name, BSTR number, LONG) override;
    HRESULT OnTelephonyUpdateCall(BSTR callId, ESPCallState state, BSTR name, BSTR number) override;
    HRESULT OnTelephonyRemoveCall(BSTR callId) override;
    HRESULT OnTelephonyCallControlInfo(BSTR callId, bool canAnswer, bool canHold, bool canUnhold) override;
    HRESULT OnTelephonyClearSwitchboard() override;
    HRESULT OnTelephonyUpdateTransferTarget(BSTR) override { return S_OK; }
    HRESULT OnShowHTML(BSTR address) override;
    HRESULT OnServiceConfigChanged(ESPModifyServices service, ESPServiceState state) override;
    HRESULT OnTarvexConfigChanged(ESPServiceState state, LONG profile) override;
    HRESULT OnUpdateProfileDetails(LONG, LONG) override { return S_OK; }
    HRESULT OnRefreshSearchMRU(SAFEARRAY *list) override;
    HRESULT OnRefreshDialMRU(SAFEARRAY *list) override;
    HRESULT OnLinesBoxSelectionChange(BSTR callId) override;
    HRESULT OnTelephonyUpdateVoiceMail(VARIANT_BOOL hasVoiceMail, VARIANT_BOOL active) override;
    HRESULT OnShowHTMLOfRequester(LONG toolbar, BSTR address) override;

    // The usable state of every element that depends on the session, in the windows' order.
    void UpdateIconState();
    // The session state's own events: "-Login" with its text (after the profile folder when
    // logged in), then the usable states.
    void SendSessionState();
    bool LoggedIn() const { return m_sessionState == SP_LOGGED_IN; }

    // A forwarder: "Begin", then the server method while connected, else "return with S_FALSE".
    template <class... P>
    HRESULT Forwarded(const char *trace, HRESULT (IQXSP::*method)(P...), std::type_identity_t<P>... args)
    {
        if (!Admitted(trace))
            return S_FALSE;
        return m_core.Forward(method, args...);
    }
    // A page request: the requesting toolbar is kept, and the toolbar's own cookie goes to the server.
    HRESULT PageRequest(const char *trace, LONG toolbar, HRESULT (IQXSP::*method)(LONG));
    HRESULT PageRequest(const char *trace, LONG toolbar, HRESULT (IQXSP::*method)(BSTR, LONG), BSTR text);
    // Logs "Begin"; false (after "return with S_FALSE") when not connected.
    bool Admitted(const char *trace);
    // "Begin" and, not connected, the end entry of a method that then answers S_OK.
    bool AdmittedOrEnd(const char *trace);
    // A text answered locally while connected: "Begin", `make()` into *out, "End".
    template <class Make> HRESULT LocalText(const char *trace, BSTR *out, Make make);

    std::string LinkList(int kind) const;
    std::string OwnString(LONG id) const;

    CQXSPClientCore m_core;
    CApplicationDataModel m_dataModel;
    HINSTANCE m_hLanguageLibrary = nullptr;
    bool m_ready = false;
    bool m_askingFullUpdate = false; // a session event's RequestFullUpdate is in flight
    LONG m_toolbarCounter = 0;
    LONG m_requestingToolbar = -1;
    ESPSessionState m_sessionState = SP_NOT_LOGGED_IN;
    ESPSessionState m_servicesState = SP_NOT_LOGGED_IN;
};

// The object's class for the library's object table: its instance creator and registrar script
// (ProgIDs "QXTBProxyFF.QXTBProxyFireFox.1" and "QXTBProxyFF.QXTBProxyFireFox", InprocServer32
// with the ThreadingModel "Apartment", the library's type library).
SClassEntry QXTBProxyFireFoxClass();
