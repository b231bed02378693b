/*
 * Stands between the automation clients and the application controller. Client calls go to the
 * controller's toolbar operations provider, looked up through the main dialog, and answers are
 * copied into new strings and arrays for the client. In the other direction, controller
 * notifications are wrapped in CFire messages and handed to the main dialog by Post.
 * GetHTMLDisplayCookie registers this object with the controller. The selected call and the
 * records of which client holds or last used which cookie are shared between both directions and
 * guarded by m_lock, which is released before messages are posted or the provider is called.
 */
#include "server_process/QXSPProxy.h"

#include "server_process/FireEventsMsg.h"
#include "server_process/QX_Vst_Ent_SPApp.h"
#include "server_process/QX_Vst_Ent_SPDlg.h"
#include "server_process/contract/RecordArray.h"

#include "control/CallNode.h"
#include "control/DirectoryPages.h"
#include "control/ToolbarOperationsProvider.h"
#include "core/ApplicationDataModel.h"
#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "core/RegistryUtils.h"
#include "core/ResourceLoader.h"
#include "platform/com/CoApi.h"
#include "platform/win/TextConversion.h"
#include "platform/win/UnicodeText.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

namespace {

constexpr const char *kClassName = "CQXSPProxy";
constexpr std::size_t kClientTextLimit = 50;
// The machine setting that bounds each event call to one client, in milliseconds.
constexpr const char *kEventTimeoutValue = "clientEventTimeout";
constexpr DWORD kDefaultEventTimeoutMs = 5000;

// The process's display-cookie counter.
std::atomic<LONG> g_cookieCounter{0};

// Call ids, phone numbers and keys reach the provider as UTF-8; the search text is passed on in
// UTF-16.
std::string Narrow(BSTR text) { return BstrToUtf8(text); }

// At most the clients' limit of UTF-16 units, never half a character.
std::u16string CutForClients(std::u16string text)
{
    // A character outside the basic plane takes two units. If such a pair stands at units 50 and
    // 51, the text ends after unit 49.
    return CutAtCharacterBoundary(std::move(text), kClientTextLimit);
}

// Returns a new BSTR, which the receiver has to free or pass on.
BSTR CutBstr(const std::u16string &text) { return Utf16ToBstr(CutForClients(text)); }
BSTR CutBstr(const std::string &text) { return CutBstr(Utf8ToUtf16(text)); }

// A new BSTR array of the texts, lower bound 0.
template <class List, class Convert> SAFEARRAY *StringArray(const List &texts, Convert convert)
{
    // An empty list gives a real array without elements (lower bound 0, upper bound -1), not a
    // null pointer.
    SAFEARRAY *array = SafeArrayCreateVector(VT_BSTR, 0, static_cast<ULONG>(texts.size()));
    LONG index = 0;
    for (const auto &text : texts) {
        BSTR element = convert(text);
        SafeArrayPutElement(array, &index, element);
        // SafeArrayPutElement stores its own copy of the string, so the converted one is freed in
        // each round; otherwise every entry would leak one string.
        SysFreeString(element);
        ++index;
    }
    return array;
}

using ProviderToggle = bool (IToolbarOperationsProvider::*)();
// Gives the provider operation that switches a service, or null for a service missing from the
// table, such as voice mail or call history. ToggleService turns that null into E_INVALIDARG. The
// table is built once, on first use, and only read afterwards.
ProviderToggle ToggleOf(ESPModifyServices service)
{
    static const std::map<ESPModifyServices, ProviderToggle> toggles = {
        {keSPMSCFA, &IToolbarOperationsProvider::ToggleCFA},
        {keSPMSCFB, &IToolbarOperationsProvider::ToggleCFB},
        {keSPMSCFNA, &IToolbarOperationsProvider::ToggleCFNA},
        {keSPMSDND, &IToolbarOperationsProvider::ToggleDND},
        {keSPMSCLIBD, &IToolbarOperationsProvider::ToggleCLIDBlocking},
        {keSPMSRemoteOffice, &IToolbarOperationsProvider::ToggleRemoteOffice},
        {keSPMSSimRing, &IToolbarOperationsProvider::ToggleSimRing},
        {keSPMSAnywhere, &IToolbarOperationsProvider::ToggleAnywhere},
    };
    const auto found = toggles.find(service);
    return found == toggles.end() ? nullptr : found->second;
}

// The controller's service ids as the clients know the services.
std::optional<ESPModifyServices> ClientServiceOf(int serviceId)
{
    static const std::map<int, ESPModifyServices> services = {
        {2, keSPMSCFA},          {3, keSPMSCFB},      {4, keSPMSCFNA},     {5, keSPMSDND},
        {6, keSPMSRemoteOffice}, {7, keSPMSTarvex},   {8, keSPMSAnywhere}, {12, keSPMSCallHistory},
        {15, keSPMSCLIBD},       {16, keSPMSSimRing},
    };
    // Id 5 gives keSPMSDND, for example. An id outside the table, such as 9, gives none, and
    // ServiceConfigChanged then tells the clients nothing.
    const auto found = services.find(serviceId);
    return found == services.end() ? std::nullopt : std::optional(found->second);
}

// Read once, in the constructor of the proxy. A settings key that cannot be opened leaves the
// default of 5000 ms in force.
DWORD EventCallBound()
{
    HKEY key = nullptr;
    if (!CRegistryUtils::OpenHKLMKey(key, CApplicationDataModel::kFixedApplicationSettingsKey))
        return kDefaultEventTimeoutMs;
    const int bound = CRegistryUtils::ReadInt(key, kEventTimeoutValue, static_cast<int>(kDefaultEventTimeoutMs));
    CRegistryUtils::CloseKey(key);
    // Zero and negative settings count as unset. Cast to DWORD, -1 would become 4294967295 ms,
    // which is no useful bound.
    return bound > 0 ? static_cast<DWORD>(bound) : kDefaultEventTimeoutMs;
}

// For services reported without an on and off position: keSPSSNonactive is never given here.
ESPServiceState EnabledIf(bool enabled) { return enabled ? keSPSSActive : keSPSSDisabled; }

// A switchable service: enabled for the account ('E'), then on or off.
ESPServiceState SwitchState(const CServiceBaseConfig &record)
{
    // The account's permission is tested before the switch: a record that is active but whose
    // state is not 'E' is still reported as disabled. With 'E', the active flag decides between
    // active and nonactive.
    if (record.GetState() != 'E')
        return keSPSSDisabled;
    return record.IsActive() ? keSPSSActive : keSPSSNonactive;
}

} // namespace

// The base class keeps a reference to the connection point, so the point has to be obtained before
// the body runs; BoundSinkCalls then works on that same point. The report function captures
// nothing and so does not depend on this object's lifetime.
CQXSPProxy::CQXSPProxy() : CProxy_IQXSPEvents(AddConnectionPoint(DIID__IQXSPEvents))
{
    // A client that stops answering would hold the user-interface thread, and every other
    // client with it, in each event.
    BoundSinkCalls(EventCallBound(), [](DWORD cookie, HRESULT result) {
        LogEntry(LOG_WARNING, kClassName, "FireEvent",
                 "Client " + std::to_string(cookie) +
                     (result == RPC_E_TIMEOUT ? " did not return from an event in time" : " has gone") +
                     ": its events are stopped.");
    });
}

CQX_Vst_Ent_SPDlg *CQXSPProxy::MainDialog() { return CQX_Vst_Ent_SPApp::Instance().m_pMainDlg; }

// Null when there is no main dialog. Provider hands that null on, so its callers test a single
// pointer for both cases.
IApplicationControllerAccess *CQXSPProxy::ControllerAccess()
{
    CQX_Vst_Ent_SPDlg *dialog = MainDialog();
    return dialog ? dialog->GetApplicationController() : nullptr;
}

// The pointer is fetched for each operation and not kept here, so every call works with the
// controller the dialog has at that moment.
IToolbarOperationsProvider *CQXSPProxy::Provider()
{
    IApplicationControllerAccess *controller = ControllerAccess();
    return controller ? controller->GetToolbarOperationsProvider() : nullptr;
}

CQXSPProxy::~CQXSPProxy() = default;

// The last cookie handed out by GetHTMLDisplayCookie in this process, or 0 before the first.
LONG CQXSPProxy::CurrentCookie() { return g_cookieCounter; }

ESPServiceState CQXSPProxy::GetServiceState(CServiceConfig *config, ESPModifyServices service)
{
    // Without a configuration every service counts as disabled, so AllServicesChanged can be
    // called with null to show the clients that nothing is available.
    if (!config)
        return keSPSSDisabled;
    // Held until the method returns, because telephony is a reference into the configuration and
    // the records are read while the switch runs.
    CSingleLock lock(&config->GetLock());
    const CServiceTelephonyConfig &telephony = config->GetTelephonyConfig();
    switch (service) {
    case keSPMSCFA:
        return SwitchState(config->GetCFAConfig());
    case keSPMSCFB:
        return SwitchState(config->GetCFBConfig());
    case keSPMSCFNA:
        return SwitchState(config->GetCFNAConfig());
    case keSPMSDND:
        return SwitchState(config->GetDNDConfig());
    case keSPMSRemoteOffice:
        return SwitchState(config->GetROConfig());
    case keSPMSCLIBD:
        return SwitchState(config->GetCLIDBConfig());
    case keSPMSSimRing:
        return SwitchState(config->GetSRConfig());
    case keSPMSCallHistory:
        return EnabledIf(telephony.IsCallLogsEnabled());
    case keSPMS3WayCall:
        return EnabledIf(telephony.IsThreeWayCallEnabled());
    case keSPMSNWayCall:
        return EnabledIf(telephony.IsNWayCallEnabled());
    case keSPMSVoiceMail:
        // Two conditions have to hold: voice messaging is enabled in the telephony configuration,
        // and the voice mail record itself is in state 'E'. The greeting-only variant below
        // follows the same rule with its own record.
        return EnabledIf(telephony.IsVoiceMessagingEnabled() && config->GetVMConfig().GetState() == 'E');
    case keSPMSSpeedDial:
        // One of the two speed dial states is enough; clients are not told which of them is
        // enabled.
        return EnabledIf(config->GetSpeedDialConfig().GetFirstState() == 'E' ||
                         config->GetSpeedDialConfig().GetSecondState() == 'E');
    case keSPMSAnywhere:
        return EnabledIf(config->GetVYConfig().GetState() == 'E');
    case keSPMSTarvex:
        return EnabledIf(config->GetTPXConfig().GetState() == 'E');
    case keSPMSVoiceMailGreetingOnly:
        return EnabledIf(telephony.IsVoiceMessagingEnabled() &&
                         config->GetVMGreetingOnlyConfig().GetState() == 'E');
    }
    // Reached for a value without a case above. AllServicesChanged casts plain numbers to the
    // enumeration, so such a value has to end in a defined answer.
    return keSPSSDisabled;
}

// --- IQXSP ------------------------------------------------------------------------------------

HRESULT CQXSPProxy::Login() { return Forward(&IToolbarOperationsProvider::Login); }

HRESULT CQXSPProxy::Logout() { return Forward(&IToolbarOperationsProvider::Logout); }

HRESULT CQXSPProxy::GetUserName(BSTR *pbstrUserName)
{
    // Without a provider the name stays empty, and the client still gets S_OK with an empty
    // string. GetSearchMRUList, GetDialMRUList and GetConferenceCallsIDs answer in the same way
    // with an empty list.
    std::u16string name;
    if (IToolbarOperationsProvider *provider = Provider())
        provider->GetUserName(name);
    if (pbstrUserName)
        *pbstrUserName = Utf16ToBstr(name);
    return S_OK;
}

HRESULT CQXSPProxy::RequestOptionDialog()
{
    return Forward(&IToolbarOperationsProvider::RequestOptionDialog);
}

HRESULT CQXSPProxy::RequestServicesDialog()
{
    return Forward(&IToolbarOperationsProvider::RequestServicesDialog);
}

HRESULT CQXSPProxy::RequestFullUpdate() { return Forward(&IToolbarOperationsProvider::RequestFullUpdate); }

// A missing provider and a request the provider turns down both end in E_FAIL. NotePageAsked
// relies on that failure code to leave its records untouched.
HRESULT CQXSPProxy::Request(const char *method, LONG cookie,
                            const std::function<bool(IToolbarOperationsProvider &)> &ask)
{
    IToolbarOperationsProvider *provider = Provider();
    if (provider && ask(*provider))
        return S_OK;
    LogEntry(LOG_INFO, kClassName, method, "Not taken for client " + std::to_string(cookie));
    return E_FAIL;
}

// Unlike Request, this keeps two failures apart: E_FAIL when there is no provider, and
// QXSP_E_SERVICES_DIALOG_OPEN when the provider's operation returns false. A new operation passed
// in here should therefore return false for that one reason only.
HRESULT CQXSPProxy::ChangeService(const char *method, const std::string &what,
                                  const std::function<bool(IToolbarOperationsProvider &)> &change)
{
    IToolbarOperationsProvider *provider = Provider();
    if (!provider) {
        LogEntry(LOG_INFO, kClassName, method, what + " not carried out: there is no controller.");
        return E_FAIL;
    }
    if (change(*provider))
        return S_OK;
    // Nothing was sent: the client keeps showing the service as it was and may change it again
    // once the dialog has closed (OnServicesDialogVisible false).
    LogEntry(LOG_WARNING, kClassName, method, what + " not carried out: the services dialog is open.");
    return QXSP_E_SERVICES_DIALOG_OPEN;
}

// Adapts provider operations that take nothing but the cookie. RequestSearch uses the other form
// because it has a text to pass as well.
HRESULT CQXSPProxy::Request(const char *method, bool (IToolbarOperationsProvider::*request)(LONG),
                            LONG cookie)
{
    return Request(method, cookie,
                   [&](IToolbarOperationsProvider &provider) { return (provider.*request)(cookie); });
}

// Remembers, once a page request was taken, which cookie the calling client used last and whether
// that cookie now shows the call history. The cookie's old entry is removed first, so it stands in
// the list at most once, with the newest at the back. With viewers 3 and 5, a history request from
// 3 gives 5, 3; a speed dial request from 5 then leaves 3. Beyond kRequestersKept the oldest entry
// is dropped.
HRESULT CQXSPProxy::NotePageAsked(HRESULT result, LONG cookie, bool history)
{
    if (FAILED(result))
        return result; // the client still shows what it showed
    // Has to come before the lock below, since it takes m_lock itself.
    ForgetGoneHistoryViewers();
    const std::string connection = CoGetCallerConnection();
    std::lock_guard lock(m_lock);
    m_lastPageCookieOf[connection] = cookie;
    std::erase_if(m_historyViewers, [&](const SHistoryViewer &viewer) { return viewer.cookie == cookie; });
    if (history) {
        m_historyViewers.push_back({cookie, connection});
        if (m_historyViewers.size() > CDirectoryPages::kRequestersKept)
            m_historyViewers.pop_front();
    }
    return result;
}

// Drops the page records of clients that no longer have a sink advised. The connections are copied
// under the lock, checked with IsAdvisedBy without it, and erased under the lock again, so m_lock
// is not held while the connection point is asked. A connection may be collected twice, from the
// cookie map and from the viewers; erasing it a second time does nothing.
void CQXSPProxy::ForgetGoneHistoryViewers()
{
    std::deque<SHistoryViewer> viewers;
    {
        std::lock_guard lock(m_lock);
        viewers = m_historyViewers;
    }
    std::vector<std::string> connections;
    {
        std::lock_guard lock(m_lock);
        for (const auto &[connection, cookie] : m_lastPageCookieOf)
            connections.push_back(connection);
    }
    std::vector<std::string> gone;
    for (const SHistoryViewer &viewer : viewers)
        connections.push_back(viewer.connection);
    for (const std::string &connection : connections)
        if (!IsAdvisedBy(connection))
            gone.push_back(connection);
    if (gone.empty())
        return;
    std::lock_guard lock(m_lock);
    std::erase_if(m_historyViewers, [&](const SHistoryViewer &viewer) {
        return std::ranges::find(gone, viewer.connection) != gone.end();
    });
    for (const std::string &connection : gone)
        m_lastPageCookieOf.erase(connection);
}

// Finds the cookie under which the calling client can be shown a page: the one it used in its last
// accepted page request, or else the last one it drew from GetHTMLDisplayCookie. The result 0
// means none, which is free for this use because the counter hands out 1 first.
LONG CQXSPProxy::CallersPageCookie()
{
    const std::string connection = CoGetCallerConnection();
    // A call of this process's own is no client's; a client with no sink advised is shown nothing.
    if (connection.empty() || !IsAdvisedBy(connection))
        return 0;
    std::lock_guard lock(m_lock);
    if (const auto last = m_lastPageCookieOf.find(connection); last != m_lastPageCookieOf.end())
        return last->second;
    // The place of its sink is no cookie: a client that takes the place one that has gone left,
    // or that advises again after it was dropped, holds a place whose number is another client's
    // cookie.
    const auto taken = m_displayCookieOf.find(connection);
    return taken == m_displayCookieOf.end() ? 0 : taken->second;
}

HRESULT CQXSPProxy::RequestCallHistory(LONG lCookie)
{
    // The final true marks the page as call history, which makes this cookie one of those
    // RemovesCallLog refreshes. The directory, speed dial and search requests pass false and so
    // take the cookie off that list.
    return NotePageAsked(
        Request("RequestCallHistory", &IToolbarOperationsProvider::RequestCallHistory, lCookie), lCookie,
        true);
}

HRESULT CQXSPProxy::RequestGroupDirectory(LONG lCookie)
{
    return NotePageAsked(
        Request("RequestGroupDirectory", &IToolbarOperationsProvider::RequestGroupDirectory, lCookie),
        lCookie, false);
}

HRESULT CQXSPProxy::RequestPersonalDirectory(LONG lCookie)
{
    return NotePageAsked(
        Request("RequestPersonalDirectory", &IToolbarOperationsProvider::RequestPersonalDirectory, lCookie),
        lCookie, false);
}

HRESULT CQXSPProxy::RequestSpeedDials(LONG lCookie)
{
    return NotePageAsked(
        Request("RequestSpeedDials", &IToolbarOperationsProvider::RequestSpeedDials, lCookie), lCookie,
        false);
}

HRESULT CQXSPProxy::RequestSearch(BSTR bstrSearchText, LONG lCookie)
{
    // The function below refers to this copy instead of holding its own, which works because
    // Request calls it before returning.
    const std::u16string text(BstrView(bstrSearchText));
    return NotePageAsked(
        Request("RequestSearch", lCookie,
                [&](IToolbarOperationsProvider &provider) { return provider.RequestSearch(text, lCookie); }),
        lCookie, false);
}

HRESULT CQXSPProxy::ToggleService(ESPModifyServices eService)
{
    // Checked before the provider is looked up, so a service without a toggle gives E_INVALIDARG
    // even when there is no controller.
    const ProviderToggle toggle = ToggleOf(eService);
    if (!toggle) {
        LogEntry(LOG_INFO, kClassName, "ToggleService",
                 "Service " + std::to_string(eService) + " has no toggle.");
        return E_INVALIDARG;
    }
    return ChangeService("ToggleService", "Service " + std::to_string(eService),
                         [&](IToolbarOperationsProvider &provider) { return (provider.*toggle)(); });
}

HRESULT CQXSPProxy::ChangeTarvexProfile(LONG iProfile)
{
    return ChangeService(
        "ChangeTarvexProfile", "Profile " + std::to_string(iProfile),
        [&](IToolbarOperationsProvider &provider) { return provider.ChangeTarvexProfile(iProfile); });
}

HRESULT CQXSPProxy::DialNumber(BSTR bstrNumber)
{
    return Forward(&IToolbarOperationsProvider::DialNumber, Narrow(bstrNumber));
}

HRESULT CQXSPProxy::AnswerCall(BSTR bstrCallID)
{
    return Forward(&IToolbarOperationsProvider::AnswerCall, Narrow(bstrCallID));
}

HRESULT CQXSPProxy::EndCall(BSTR bstrCallID)
{
    return Forward(&IToolbarOperationsProvider::EndCall, Narrow(bstrCallID));
}

HRESULT CQXSPProxy::HoldCall(BSTR bstrCallID)
{
    return Forward(&IToolbarOperationsProvider::HoldCall, Narrow(bstrCallID));
}

HRESULT CQXSPProxy::UnholdCall(BSTR bstrCallID)
{
    return Forward(&IToolbarOperationsProvider::UnholdCall, Narrow(bstrCallID));
}

HRESULT CQXSPProxy::XRefConsulted(BSTR bstrCallID1, BSTR bstrCallID2)
{
    return Forward(&IToolbarOperationsProvider::XRefConsulted, Narrow(bstrCallID1), Narrow(bstrCallID2));
}

HRESULT CQXSPProxy::TransferBlind(BSTR bstrCallID, BSTR bstrNumber)
{
    return Forward(&IToolbarOperationsProvider::TransferBlind, Narrow(bstrCallID), Narrow(bstrNumber));
}

HRESULT CQXSPProxy::TransferToVoiceMail(BSTR bstrCallID)
{
    return Forward(&IToolbarOperationsProvider::TransferToVoiceMail, Narrow(bstrCallID));
}

HRESULT CQXSPProxy::StartConference(BSTR bstrCallID)
{
    return Forward(&IToolbarOperationsProvider::StartConference, Narrow(bstrCallID));
}

HRESULT CQXSPProxy::EndConference() { return Forward(&IToolbarOperationsProvider::EndConference); }

HRESULT CQXSPProxy::GetFeatureAvailability(ESPFeatureAvailability eFeature, ESPFeatureState *eFeatureState)
{
    // The answer depends on the feature's number alone, not on the account: every value from the
    // first to the last named here, both included, is enabled, and anything outside is hidden. A
    // feature added to the enumeration beyond these ends stays hidden until the range is widened.
    if (eFeatureState)
        *eFeatureState = eFeature >= keSPFAOptionsGeneral && eFeature <= keSPFAServicesVMGreetingOnly
                             ? keSPFSEnabled
                             : keSPFSHidden;
    return S_OK;
}

HRESULT CQXSPProxy::GetSearchMRUList(SAFEARRAY **psaSearchMRU)
{
    std::list<std::u16string> list;
    if (IToolbarOperationsProvider *provider = Provider())
        provider->GetSearchMRUList(list);
    if (psaSearchMRU)
        *psaSearchMRU = StringArray(list, [](const std::u16string &text) { return Utf16ToBstr(text); });
    return S_OK;
}

HRESULT CQXSPProxy::GetDialMRUList(SAFEARRAY **psaDialMRUList)
{
    std::list<std::string> list;
    if (IToolbarOperationsProvider *provider = Provider())
        provider->GetDialMRUList(list);
    // Numbers are cut to the clients' text limit here, while GetSearchMRUList returns its texts
    // whole.
    if (psaDialMRUList)
        *psaDialMRUList = StringArray(list, [](const std::string &text) { return CutBstr(text); });
    return S_OK;
}

HRESULT CQXSPProxy::SpeedDial8(BSTR bstrSP8Key)
{
    return Forward(&IToolbarOperationsProvider::SpeedDial8, Narrow(bstrSP8Key));
}

HRESULT CQXSPProxy::SpeedDial100(BSTR bstrSP100Key)
{
    return Forward(&IToolbarOperationsProvider::SpeedDial100, Narrow(bstrSP100Key));
}

HRESULT CQXSPProxy::GetHTMLDisplayCookie(LONG *lCookie)
{
    if (IApplicationControllerAccess *controller = ControllerAccess())
        controller->SetToolbarController(this);
    // The counter is atomic and shared by the whole process, so two clients asking at the same
    // time get different numbers. The first call gets 1, the next 2; a client that asks again gets
    // a new number.
    const LONG cookie = ++g_cookieCounter;
    // Only a later cookie of the same connection replaces this entry, so CallersPageCookie finds
    // the newest one drawn. A caller without a connection name, one inside this process, is not
    // recorded.
    if (const std::string connection = CoGetCallerConnection(); !connection.empty()) {
        std::lock_guard lock(m_lock);
        m_displayCookieOf[connection] = cookie;
    }
    if (lCookie)
        *lCookie = cookie;
    return S_OK;
}

HRESULT CQXSPProxy::GetCurrentCalls(SAFEARRAY **ppsaCalls)
{
    std::list<std::shared_ptr<CCallNode>> calls;
    if (IToolbarOperationsProvider *provider = Provider())
        provider->GetCurrentCalls(calls);
    if (FAILED(PrepareRecordArray(ppsaCalls, GUID_SCallInfo, static_cast<ULONG>(calls.size()))))
        return S_OK;
    SCallInfo *infos = nullptr;
    if (FAILED(SafeArrayAccessData(*ppsaCalls, reinterpret_cast<void **>(&infos))))
        return S_OK;
    for (const auto &call : calls) {
        // The records are filled in place, and the array was sized from the same list, so the
        // pointer stays inside it. The strings belong to the records from here on and go when the
        // array is destroyed, so they are not freed here.
        SCallInfo &info = *infos++;
        // The id goes out whole, unlike the name and number, because clients hand it back to
        // AnswerCall, HoldCall and the like; a shortened id would no longer match its call.
        info.bstrCallID = Utf8ToBstr(call->GetCallId());
        // The number is passed on unchanged, so the call node's states and ESPCallState have to
        // keep the same numbering.
        info.eCallState = static_cast<ESPCallState>(call->GetState());
        info.bstrName = CutBstr(call->GetName());
        info.bstrPhoneNumber = CutBstr(call->GetPhoneNumber());
        info.lPersonality = call->GetPersonality();
        // Each control is asked for by its own bit value: 2 for answer, 4 for hold, 8 for unhold.
        info.vbCanAnswer = call->IsControlAllowed(2) ? VARIANT_TRUE : VARIANT_FALSE;
        info.vbCanHold = call->IsControlAllowed(4) ? VARIANT_TRUE : VARIANT_FALSE;
        info.vbCanUnhold = call->IsControlAllowed(8) ? VARIANT_TRUE : VARIANT_FALSE;
    }
    // Releases the lock taken by SafeArrayAccessData. An array that is still locked cannot be
    // destroyed by the client that receives it.
    SafeArrayUnaccessData(*ppsaCalls);
    return S_OK;
}

HRESULT CQXSPProxy::GetConferenceCallsIDs(SAFEARRAY **psaConferenceCallIDs)
{
    std::list<std::string> ids;
    if (IToolbarOperationsProvider *provider = Provider())
        provider->GetConferenceCallsIDs(ids);
    if (psaConferenceCallIDs)
        *psaConferenceCallIDs = StringArray(ids, [](const std::string &id) { return Utf8ToBstr(id); });
    return S_OK;
}

HRESULT CQXSPProxy::GetActiveCallHistory(LONG iPosition, BSTR *bstrCallID)
{
    std::u16string callId;
    if (IToolbarOperationsProvider *provider = Provider())
        provider->GetActiveCallHistory(iPosition, callId);
    if (bstrCallID)
        *bstrCallID = Utf16ToBstr(callId);
    return S_OK;
}

HRESULT CQXSPProxy::LinesBoxSetSel(BSTR bstrCallID)
{
    // A null id clears the selection. An empty but non-null string is stored as a selection, so
    // TelephonyAddCall would then not select the next call by itself.
    SelectCall(bstrCallID ? std::optional(std::u16string(BstrView(bstrCallID))) : std::nullopt);
    return S_OK;
}

HRESULT CQXSPProxy::LinesBoxGetSel(BSTR *bstrCallID)
{
    std::u16string selected;
    {
        std::lock_guard lock(m_lock);
        // No selection and a selected empty id both read as an empty string for the client.
        selected = m_selectedCallId.value_or(u"");
    }
    if (bstrCallID)
        *bstrCallID = Utf16ToBstr(selected);
    return S_OK;
}

// Removes log entries first and, only if that was sent, asks for a new history page for each
// client showing one, plus the caller. With viewers 3 and 5, a removal by client 7 refreshes 3, 5
// and 7; a removal by 5 refreshes 3 and 5 once each.
HRESULT CQXSPProxy::RemovesCallLog(LONG deleteAllLogs, BSTR missedCallIds, BSTR receivedCallId,
                                   BSTR placedCallId)
{
    IToolbarOperationsProvider *provider = Provider();
    // Any deleteAllLogs value other than 0 counts as true.
    if (!provider || !provider->RemovesCallLog(deleteAllLogs != 0, Narrow(missedCallIds),
                                               Narrow(receivedCallId), Narrow(placedCallId))) {
        LogEntry(LOG_INFO, kClassName, "RemovesCallLog", "The removal was not sent.");
        return E_FAIL;
    }
    // Run before the cookies are collected, so that no page is requested for a client that has
    // gone.
    ForgetGoneHistoryViewers();
    // The cookies are copied out so that m_lock is free again when CallersPageCookie takes it and
    // while the provider handles the requests.
    std::vector<LONG> cookies;
    {
        std::lock_guard lock(m_lock);
        for (const SHistoryViewer &viewer : m_historyViewers)
            cookies.push_back(viewer.cookie);
    }
    // The remover is shown what it removed from, whatever page it asked for last.
    if (const LONG remover = CallersPageCookie(); remover != 0 && std::ranges::find(cookies, remover) == cookies.end())
        cookies.push_back(remover);
    // The entries are gone from the server whatever becomes of a refresh: a client whose refresh
    // is not taken keeps its stale page until it asks again (Request logs it).
    for (const LONG cookie : cookies)
        Request("RemovesCallLog", &IToolbarOperationsProvider::RequestCallHistory, cookie);
    return S_OK;
}

HRESULT CQXSPProxy::GetCallLogsLocalized(BSTR *bstrCallLocalized)
{
    std::string text;
    if (IToolbarOperationsProvider *provider = Provider())
        provider->GetCallLogsLocalized(text);
    if (bstrCallLocalized)
        *bstrCallLocalized = Utf8ToBstr(text);
    return S_OK;
}

HRESULT CQXSPProxy::GetAnywhereLocations(SAFEARRAY **ppsaLocations)
{
    CServiceVYConfig::LocationMap locations;
    if (IToolbarOperationsProvider *provider = Provider())
        provider->GetAnywhereLocations(locations);
    if (FAILED(PrepareRecordArray(ppsaLocations, GUID_AnywhereLocationItem,
                                  static_cast<ULONG>(locations.size()))))
        return S_OK;
    AnywhereLocationItem *items = nullptr;
    if (FAILED(SafeArrayAccessData(*ppsaLocations, reinterpret_cast<void **>(&items))))
        return S_OK;
    for (const auto &[phoneNumber, location] : locations) {
        // Filled in place like the records in GetCurrentCalls: the array has one record per
        // location, and the strings stay with the records.
        AnywhereLocationItem &item = *items++;
        item.bstrPhoneNo = Utf8ToBstr(phoneNumber);
        item.bstrDescription = Utf8ToBstr(location.description);
        // Set to a plain 1 or 0, not to VARIANT_TRUE, which is -1 and is used for the flags in the
        // call records.
        item.bEnableLine = location.isActive ? 1 : 0;
    }
    SafeArrayUnaccessData(*ppsaLocations);
    return S_OK;
}

HRESULT CQXSPProxy::ToggleAnywhereLocation(BSTR bstrPhoneNo)
{
    // Converted once, because both the log text and the request need it; the function below refers
    // to it only while ChangeService runs.
    const std::string phoneNumber = Narrow(bstrPhoneNo);
    return ChangeService(
        "ToggleAnywhereLocation", "Location " + phoneNumber,
        [&](IToolbarOperationsProvider &provider) { return provider.ToggleAnywhereLocation(phoneNumber); });
}

HRESULT CQXSPProxy::GetLocalizedString(LONG resourceId, BSTR *retVal)
{
    // Loaded on first need and kept for later calls. A failed load leaves the member empty, so the
    // next call tries again; the searched flag keeps such repeated tries from logging the same
    // failure each time.
    if (!m_languageLibrary) {
        // The loader looks each language up once for all clients: only that lookup is logged.
        const std::string language = GetLanguageCode();
        bool searched = false;
        m_languageLibrary =
            ResourceLoader::LoadLanguageModule(GetBinFilePath("QX_Vistrel_OL"), language, &searched);
        if (searched)
            LogEntry(LOG_DEBUG, kClassName, "GetLocalizedString", "Called LoadLanguageFile: " + language);
        if (!m_languageLibrary) {
            if (searched)
                LogEntry(LOG_ERROR, kClassName, "GetLocalizedString", "Failed to load language library");
            return E_FAIL;
        }
    }
    const std::string *text = m_languageLibrary->Find(resourceId);
    LogEntry(LOG_DEBUG, kClassName, "GetLocalizedString",
             "Returning ResourceId " + std::to_string(resourceId) + " = " + (text ? *text : std::string()));
    // An unknown id gives a null BSTR, which reads as an empty string, together with S_OK. Only a
    // missing language library makes the call fail.
    if (retVal)
        *retVal = text ? Utf8ToBstr(*text) : nullptr;
    return S_OK;
}

// --- IToolbarController -----------------------------------------------------------------------

void CQXSPProxy::AddVCard(const std::string &countryCode, const std::string &number, const std::string &name)
{
    Post(new CFireAddVCard(countryCode, number, name));
}

void CQXSPProxy::TelephonyAddCall(const std::string &callId, int state, BSTR name, const std::string &number,
                                  LONG personality)
{
    // The limit counts UTF-16 units, so the number is converted, cut and converted back. Cutting
    // the UTF-8 bytes would count an accented letter as two.
    Post(new CFireTelephonyAddCall(callId, state, CutBstr(std::u16string(BstrView(name))),
                                   Utf16ToUtf8(CutForClients(Utf8ToUtf16(number))), personality));
    // A call is selected automatically only while nothing is selected, so the first call is chosen
    // and a second one leaves the choice alone. The test is made under the lock, but SelectCall
    // runs after its release because it takes m_lock itself.
    bool select = false;
    {
        std::lock_guard lock(m_lock);
        select = !m_selectedCallId.has_value();
    }
    // The clients see the new call first, then its selection.
    if (select)
        SelectCall(Utf8ToUtf16(callId));
}

void CQXSPProxy::TelephonyUpdateCall(const std::string &callId, int state, BSTR name,
                                     const std::string &number)
{
    Post(new CFireTelephonyUpdateCall(callId, state, CutBstr(std::u16string(BstrView(name))),
                                      Utf16ToUtf8(CutForClients(Utf8ToUtf16(number)))));
}

void CQXSPProxy::TelephonyRemoveCall(const std::string &callId, bool noCallLeft)
{
    // Clearing the selection with the last call lets TelephonyAddCall select the next one that
    // arrives. No selection event is posted for this.
    if (noCallLeft) {
        std::lock_guard lock(m_lock);
        m_selectedCallId.reset();
    }
    Post(new CFireTelephonyRemoveCall(callId));
}

void CQXSPProxy::TelephonyCallControlInfo(const std::string &callId, DWORD controls)
{
    Post(new CFireTelephonyCallControlInfo(callId, static_cast<int>(controls)));
}

void CQXSPProxy::TelephonyClearSwitchboard() { Post(new CFireTelephonyClearSwitchboard()); }

void CQXSPProxy::ShowHTML(const std::string &path, LONG requester)
{
    Post(new CFireShowHTML(path, requester));
}

void CQXSPProxy::OptionsDialogVisible(bool visible) { Post(new CFireOptionsDialogVisible(visible)); }

void CQXSPProxy::ServicesDialogVisible(bool visible) { Post(new CFireServicesDialogVisible(visible)); }

void CQXSPProxy::AllServicesChanged(CServiceConfig *config)
{
    // Counts through the enumeration's numbers, so it depends on their order: a service numbered
    // outside these two ends is not announced by this loop. One inside them without a case in
    // GetServiceState goes out as disabled.
    for (LONG service = keSPMSCFA; service <= keSPMSAnywhere; ++service)
        Post(new CFireServiceConfigChanged(service,
                                           GetServiceState(config, static_cast<ESPModifyServices>(service))));
    // Profile 0 is sent when there is no configuration.
    int profile = 0;
    if (config) {
        // Held just for this read; it is released before GetServiceState below takes the same lock
        // for itself.
        CSingleLock lock(&config->GetLock());
        profile = config->GetTPXConfig().GetActiveProfile();
    }
    Post(new CFireTarvexUpdate(GetServiceState(config, keSPMSTarvex), profile));
}

void CQXSPProxy::SessionStateChanged(int state) { Post(new CFireSessionStateChanged(state)); }

void CQXSPProxy::ServicesStateChanged(int state) { Post(new CFireServicesStateChanged(state)); }

void CQXSPProxy::RefreshSearchMRUList() { Post(new CFireRefreshSearchMRUList()); }

void CQXSPProxy::RefreshDialMRUList() { Post(new CFireRefreshDialMRUList()); }

void CQXSPProxy::ServiceConfigChanged(int serviceId, int state)
{
    const std::optional<ESPModifyServices> service = ClientServiceOf(serviceId);
    if (!service)
        return;
    // State 1 is on and 2 is off; every other number, 0 included, becomes disabled. Service id 5
    // with state 2 is thus announced as keSPMSDND, keSPSSNonactive.
    const ESPServiceState clientState = state == 1   ? keSPSSActive
                                        : state == 2 ? keSPSSNonactive
                                                     : keSPSSDisabled;
    Post(new CFireServiceConfigChanged(*service, clientState));
}

void CQXSPProxy::VoiceMailUpdated(bool hasVoiceMessages, bool voiceMessagingActive)
{
    Post(new CFireVoiceMailUpdated(hasVoiceMessages, voiceMessagingActive));
}

bool CQXSPProxy::QueryState() { return false; }

// --- helpers ----------------------------------------------------------------------------------

void CQXSPProxy::SelectCall(std::optional<std::u16string> callId)
{
    // Converted before the id is moved into the member below, which leaves callId without a usable
    // text. A cleared selection is announced with an empty id.
    const std::string narrow = Utf16ToUtf8(callId.value_or(u""));
    {
        // The new selection is stored before the event is posted, so a client that answers the
        // event with LinesBoxGetSel does not read the previous one.
        std::lock_guard lock(m_lock);
        m_selectedCallId = std::move(callId);
    }
    Post(new CFireOnLinesBoxSelectionChange(narrow));
}

// Takes over the message: it goes to the dialog, or is deleted here when there is none. Callers
// must not touch it afterwards, and an event raised without a main dialog is dropped.
void CQXSPProxy::Post(IFireEventsMsg *message)
{
    if (CQX_Vst_Ent_SPDlg *dialog = MainDialog())
        dialog->PostFireEvent(this, message);
    else
        delete message;
}
