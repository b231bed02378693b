#pragma once
// The automation object of the server process (class QXSPProxy): IQXSP for every client, the
// connection point of _IQXSPEvents, and the controller's IToolbarController. Its class factory
// is a singleton, so all clients share one object.
//
// Each IQXSP method converts its arguments (BSTR to UTF-8, a null BSTR as "") and calls one
// operation of the controller's IToolbarOperationsProvider; methods return S_OK whatever the
// controller does, and without a main dialog or controller they do nothing, but where the client
// is owed the truth about what it asked for: GetLocalizedString without its language library; a
// directory request the controller does not take (E_FAIL), since S_OK promises its client a page;
// a service change (ToggleService, ChangeTarvexProfile, ToggleAnywhereLocation) the open services
// dialog kept from being carried out (QXSP_E_SERVICES_DIALOG_OPEN) or that has no controller
// (E_FAIL); ToggleService of a service that has no toggle (E_INVALIDARG); a call-log removal that
// was not sent (E_FAIL). Each failure is logged. The object finds the main dialog through the application at
// each use, and the controller through the dialog, so a client that calls after the dialog has gone reaches
// nothing. COM calls arrive on the user-interface thread; the notifications come from the controller's
// threads and only post event messages to the main dialog.
//
// Each event call to one client is bounded by the machine setting "clientEventTimeout"
// (milliseconds, default 5000): a client that has not returned by then, or whose process has
// gone, is dropped from the connection point as if it had unadvised, and the drop is logged
// with its cookie. A client that was late is told so once it runs again (ISinkDropped), so that
// it can advise again and take the current state.
//
// A directory request goes to the controller with the client's cookie, and the page that answers
// it comes back with that cookie (ShowHTML), so a page reaches the client that asked for it
// whatever other clients asked meanwhile; a page no client asked for goes out with cookie 0.
// Removing call logs makes every call-history page stale: the history is asked again for each
// cookie whose last page asked (and taken) is the history, as many as a kind keeps pages of
// (CDirectoryPages::kRequestersKept), the newest, and for the remover when it is a client of
// another process (the cookie of the last page it asked for, else its sink's). A cookie whose client has
// asked for another page since gets none (the browser's toolbar would put it over the page its
// user reads), nor one whose client has gone: each cookie is kept with the bus connection of the
// client that asked, and a client with no sink advised any more is forgotten. The object keeps
// the lines-box selection shared by all clients and those cookies, guarded by one lock and copied
// out under it.

#include "server_process/Proxy_IQXSPEvents.h"
#include "server_process/contract/IQXSP.h"

#include "control/ToolbarController.h"
#include "control/ToolbarOperationsProvider.h"
#include "core/ServiceConfig.h"
#include "platform/com/Unknown.h"

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class CQX_Vst_Ent_SPDlg;
class CStringTable;
class IApplicationControllerAccess;

class CQXSPProxy final : public CComObjectRoot<IDispatchImpl<IQXSP>, CConnectionPointContainerImpl>,
                         public CProxy_IQXSPEvents,
                         public IToolbarController {
public:
    CQXSPProxy();
    ~CQXSPProxy() override;

    // The state of a service for the clients, from the service configuration.
    static ESPServiceState GetServiceState(CServiceConfig *config, ESPModifyServices service);
    // The last cookie handed out (0 before the first).
    static LONG CurrentCookie();

    // IQXSP
    HRESULT Login() override;
    HRESULT Logout() override;
    HRESULT GetUserName(BSTR *pbstrUserName) override;
    HRESULT RequestOptionDialog() override;
    HRESULT RequestServicesDialog() override;
    HRESULT RequestFullUpdate() override;
    HRESULT RequestCallHistory(LONG lCookie) override;
    HRESULT RequestGroupDirectory(LONG lCookie) override;
    HRESULT RequestPersonalDirectory(LONG lCookie) override;
    HRESULT RequestSpeedDials(LONG lCookie) override;
    HRESULT RequestSearch(BSTR bstrSearchText, LONG lCookie) override;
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
    HRESULT StartConference(BSTR bstrCallID) override;
    HRESULT EndConference() override;
    HRESULT GetFeatureAvailability(ESPFeatureAvailability eFeature, ESPFeatureState *eFeatureState) override;
    HRESULT GetSearchMRUList(SAFEARRAY **psaSearchMRU) override;
    HRESULT GetDialMRUList(SAFEARRAY **psaDialMRUList) override;
    HRESULT SpeedDial8(BSTR bstrSP8Key) override;
    HRESULT SpeedDial100(BSTR bstrSP100Key) override;
    HRESULT GetHTMLDisplayCookie(LONG *lCookie) override;
    HRESULT GetCurrentCalls(SAFEARRAY **ppsaCalls) override;
    HRESULT GetConferenceCallsIDs(SAFEARRAY **psaConferenceCallIDs) override;
    HRESULT GetActiveCallHistory(LONG iPosition, BSTR *bstrCallID) override;
    HRESULT LinesBoxSetSel(BSTR bstrCallID) override;
    HRESULT LinesBoxGetSel(BSTR *bstrCallID) override;
    HRESULT RemovesCallLog(LONG deleteAllLogs, BSTR missedCallIds, BSTR receivedCallId,
                           BSTR placedCallId) override;
    HRESULT GetCallLogsLocalized(BSTR *bstrCallLocalized) override;
    HRESULT GetAnywhereLocations(SAFEARRAY **ppsaLocations) override;
    HRESULT ToggleAnywhereLocation(BSTR bstrPhoneNo) override;
    HRESULT GetLocalizedString(LONG resourceId, BSTR *retVal) override;

    // IToolbarController
    void AddVCard(const std::string &countryCode, const std::string &number,
                  const std::string &name) override;
    void TelephonyAddCall(const std::string &callId, int state, BSTR name, const std::string &number,
                          LONG personality) override;
    void TelephonyUpdateCall(const std::string &callId, int state, BSTR name,
                             const std::string &number) override;
    void TelephonyRemoveCall(const std::string &callId, bool noCallLeft) override;
    void TelephonyCallControlInfo(const std::string &callId, DWORD controls) override;
    void TelephonyClearSwitchboard() override;
    void ShowHTML(const std::string &path, LONG requester) override;
    void OptionsDialogVisible(bool visible) override;
    void ServicesDialogVisible(bool visible) override;
    void AllServicesChanged(CServiceConfig *config) override;
    void SessionStateChanged(int state) override;
    void ServicesStateChanged(int state) override;
    void RefreshSearchMRUList() override;
    void RefreshDialMRUList() override;
    void ServiceConfigChanged(int serviceId, int state) override;
    void VoiceMailUpdated(bool hasVoiceMessages, bool voiceMessagingActive) override;
    bool QueryState() override;

private:
    // Calls the provider's operation when there is a provider; the client's call succeeds either way.
    template <class... P, class... A>
    HRESULT Forward(void (IToolbarOperationsProvider::*operation)(P...), A &&...args)
    {
        if (IToolbarOperationsProvider *provider = Provider())
            (provider->*operation)(std::forward<A>(args)...);
        return S_OK;
    }
    // A directory request of the client of `cookie`, made by `ask` of the provider: S_OK once the
    // provider has taken it, E_FAIL (logged) when there is none or it does not take it.
    static HRESULT Request(const char *method, LONG cookie,
                           const std::function<bool(IToolbarOperationsProvider &)> &ask);
    static HRESULT Request(const char *method, bool (IToolbarOperationsProvider::*request)(LONG),
                           LONG cookie);
    // A service change of the client made by `change` of the provider (`what` names it in the
    // log): S_OK once carried out; QXSP_E_SERVICES_DIALOG_OPEN when the open services dialog kept
    // it from being carried out, E_FAIL when there is no provider; both logged.
    static HRESULT ChangeService(const char *method, const std::string &what,
                                 const std::function<bool(IToolbarOperationsProvider &)> &change);
    // A page request of the client of `cookie`, and what its result means for the removal's
    // refresh: a request taken makes `history` the last page the cookie asked for.
    HRESULT NotePageAsked(HRESULT result, LONG cookie, bool history);
    // Forgets the history viewers, and the page cookies, of the clients that have gone.
    void ForgetGoneHistoryViewers();
    // The cookie the calling client's pages go to: that of the last page it asked for, else the
    // last it took; 0 when it has neither or no sink advised, and for a call of this process.
    LONG CallersPageCookie();
    // The application's main dialog (null before it is made and once it has gone), its controller
    // and the controller's operations.
    static CQX_Vst_Ent_SPDlg *MainDialog();
    static IApplicationControllerAccess *ControllerAccess();
    static IToolbarOperationsProvider *Provider();
    // Stores the selection (null: none) and tells the clients.
    void SelectCall(std::optional<std::u16string> callId);
    void Post(class IFireEventsMsg *message);

    std::mutex m_lock; // the selection and the cookies, touched by the controller's threads too
    // A cookie whose last page asked for is the call history, with the bus connection of the
    // client that asked (CoGetCallerConnection).
    struct SHistoryViewer {
        LONG cookie;
        std::string connection;
    };
    std::deque<SHistoryViewer> m_historyViewers; // the newest last
    // The cookie of the last page each client (by bus connection) asked for, taken or not.
    std::map<std::string, LONG> m_lastPageCookieOf;
    // The last cookie each client (by bus connection) took: kept while it is dropped, as it keeps
    // its cookie when it advises again.
    std::map<std::string, LONG> m_displayCookieOf;
    std::optional<std::u16string> m_selectedCallId;
    CStringTable *m_languageLibrary = nullptr;
};
