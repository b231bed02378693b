/*
 * Ties the session, call, contact, service, data and credentials controllers to the main window's
 * callbacks and to the toolbar clients. Model changes come in through Update, are sorted by
 * subject and go out as callback calls and as toolbar calls made under the toolbar lock; client
 * requests travel the other way, to the controller that owns the matter. Logins, disconnects and
 * link tests run on worker threads, which are started under the thread lock and refused once
 * stopping has begun. Initialize must wire the sockets, observers and options before a login can
 * work. Shutdown then logs out, disconnects, waits for the workers and saves the options; the
 * destructor completes the teardown.
 */
#include "control/ApplicationController.h"

#include "connection/XmlTrafficLog.h"
#include "control/ApplicationCallback.h"
#include "control/DataCallback.h"
#include "control/DirectoryPages.h"
#include "control/ControllerTexts.h"
#include "control/ErrorCallback.h"
#include "control/ProxyPasswordCipher.h"
#include "control/ServiceCodes.h"
#include "control/SessionCallback.h"
#include "control/TelephonyCallback.h"
#include "control/TimerCallback.h"
#include "control/ToolbarController.h"
#include "core/AppDataModelUpdated.h"
#include "core/CallUpdateEvent.h"
#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "core/SecurityManager.h"
#include "core/ServiceConfig.h"
#include "core/SessionModelUpdated.h"
#include "core/TelephonyModelUpdated.h"
#include "core/Utils.h"
#include "dataprotocol/ZRIModifyServices.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/win/TextConversion.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char *kClass = "CApplicationController";
// The main window's offline tick: one second.
constexpr int kOfflineTimerInterval = 1000;
// What the session callback's version report is about: the server.
constexpr int kServerVersionCode = 2;
// The two states of the call logs' availability as the clients hear it.
constexpr int kServiceActive = 2;
constexpr int kServiceInactive = 3;
// The contact controller's directories that the clients ask for.
constexpr int kGroupDirectory = 0;
constexpr int kPersonalDirectory = 1;
constexpr int kSpeedDialDirectory = 2;
constexpr int kCallHistoryDirectory = 4;
constexpr int kSearchDirectory = 5;
// Servers before this major version offer voice messaging to every account.
constexpr int kFirstVersionWithVoiceMessagingFlag = 12;

// The port of a port text: its decimal value; text that is not a number gives 0.
long PortNumber(const std::string &text)
{
    // Leading digits are enough: "5060abc" gives 5060, and only a text with no number at its start
    // leaves end at the beginning and gives 0. A number too large for a long is clamped to the
    // largest long, which LoginNow then refuses as above 65535.
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return end == text.c_str() ? 0 : value;
}

// A service the clients switch on and off. `canToggle` (null: always) tells whether the record
// holds what switching needs; when it does not, the services dialog opens on `page` and the
// clients hear `serviceId` with state 0.
struct SServiceToggle {
    // Both the key that ToggleService finds the row by and the bit it marks as modified.
    std::uint32_t bit;
    // A function, because the table is constant while the configuration is only reached at run
    // time. The reference points into the shared configuration, so call it and use the result with
    // the configuration's lock held.
    CServiceBaseConfig &(*record)(CServiceConfig &);
    bool (*canToggle)(CServiceConfig &);
    // Used only when canToggle says no; the rows without canToggle therefore leave page and
    // serviceId at 0.
    int page;
    int serviceId;
};

// Each bit the Toggle methods pass needs a row here, because ToggleService uses the row it finds
// without testing for the end of the table. Simultaneous ring is judged by IsValid, the other
// guarded services by CanToggle.
constexpr SServiceToggle kServiceToggles[] = {
    {SERVICE_MODIFIED_CFA, [](CServiceConfig &c) -> CServiceBaseConfig & { return c.GetCFAConfig(); },
     [](CServiceConfig &c) { return c.GetCFAConfig().CanToggle(); }, SERVICE_PAGE_CFA, SERVICE_ID_CFA},
    {SERVICE_MODIFIED_CFB, [](CServiceConfig &c) -> CServiceBaseConfig & { return c.GetCFBConfig(); },
     [](CServiceConfig &c) { return c.GetCFBConfig().CanToggle(); }, SERVICE_PAGE_CFB, SERVICE_ID_CFB},
    {SERVICE_MODIFIED_CFNA, [](CServiceConfig &c) -> CServiceBaseConfig & { return c.GetCFNAConfig(); },
     [](CServiceConfig &c) { return c.GetCFNAConfig().CanToggle(); }, SERVICE_PAGE_CFNA, SERVICE_ID_CFNA},
    {SERVICE_MODIFIED_DND, [](CServiceConfig &c) -> CServiceBaseConfig & { return c.GetDNDConfig(); }, nullptr, 0, 0},
    {SERVICE_MODIFIED_RO, [](CServiceConfig &c) -> CServiceBaseConfig & { return c.GetROConfig(); },
     [](CServiceConfig &c) { return c.GetROConfig().CanToggle(); }, SERVICE_PAGE_RO, SERVICE_ID_RO},
    {SERVICE_MODIFIED_SR, [](CServiceConfig &c) -> CServiceBaseConfig & { return c.GetSRConfig(); },
     [](CServiceConfig &c) { return c.GetSRConfig().IsValid(); }, SERVICE_PAGE_SR, SERVICE_ID_SR},
    {SERVICE_MODIFIED_CLIDB, [](CServiceConfig &c) -> CServiceBaseConfig & { return c.GetCLIDBConfig(); }, nullptr,
     0, 0},
};

// The express profiles 1 to 4: whether the profile's settings are complete, its mask bit and its
// page in the services dialog.
struct SExpressProfile {
    // Reads the shared configuration: call it with that configuration's lock held.
    bool (*isValid)(const CServiceTPXConfig &);
    std::uint32_t bit;
    int page;
};

// The order is the index: ChangeTarvexProfile takes element profile - 1, so profile 3 reads
// element 2, the busy profile. A row moved or inserted would open the wrong page and mark the
// wrong bit.
constexpr SExpressProfile kExpressProfiles[] = {
    {[](const CServiceTPXConfig &c) { return c.GetInOfficeConfig().IsValid(); }, SERVICE_MODIFIED_TPX_IN_OFFICE,
     SERVICE_PAGE_TPX_IN_OFFICE},
    {[](const CServiceTPXConfig &c) { return c.GetOutOfOfficeConfig().IsValid(); },
     SERVICE_MODIFIED_TPX_OUT_OF_OFFICE, SERVICE_PAGE_TPX_OUT_OF_OFFICE},
    {[](const CServiceTPXConfig &c) { return c.GetBusyConfig().IsValid(); }, SERVICE_MODIFIED_TPX_BUSY,
     SERVICE_PAGE_TPX_BUSY},
    {[](const CServiceTPXConfig &c) { return c.GetUnavailableConfig().IsValid(); }, SERVICE_MODIFIED_TPX_UNAVAILABLE,
     SERVICE_PAGE_TPX_UNAVAILABLE},
};

// Flips the flag in one step; its new value.
bool Toggle(std::atomic<bool> &flag)
{
    // A failed exchange reloads the flag's current value into was, so each retry negates what the
    // flag holds now. Two threads toggling a false flag at once leave it false again, one getting
    // true and the other false; a plain read and write could lose one of the two.
    bool was = flag;
    while (!flag.compare_exchange_weak(was, !was)) {
    }
    return !was;
}

// LoginNow checks this text and ConnectAndLogin connects with it, so the port that is checked is
// the one picked for the same secure or plain mode.
std::string PortText(const COptionsConnectionConfig &connection)
{
    return connection.GetUseSecureConn() ? connection.GetSecureHostPort() : connection.GetHostPort();
}

// What the main window shows for each reason a registration failed with (KTP state 5).
using ErrorMessage = CApplicationController::ErrorReport;
// Pairs a reason with the member function of the error callback to call for it; the callback
// object itself is looked up when the failure is handled.
struct SFailureMessage {
    int reason;
    ErrorMessage message;
};
// ProcessKTPSessionUpdate takes the first row whose reason matches. A sign-in elsewhere and the
// server's request to log in again have no row, because they need more than one callback call and
// are handled after the search.
constexpr SFailureMessage kFailureMessages[] = {
    {CSessionController::kReasonOther, &IErrorCallback::OnUnknownError},
    {CSessionController::kReasonUnknownUser, &IErrorCallback::OnInvalidCredentials},
    {CSessionController::kReasonAuthenticationFailed, &IErrorCallback::OnNetworkFailure},
    {CSessionController::kReasonConnectionLost, &IErrorCallback::OnConnectionLost},
    {6, &IErrorCallback::OnIncompatibleVersionAlt},
    {CSessionController::kReasonLoginTimeout, &IErrorCallback::OnLoginTimeout},
};
// Signed in at another location: the main window shows it on its own thread.
constexpr int kReasonSignedInElsewhere = 7;

} // namespace

// Null arguments select the real contact controller and the system clock, so a caller can supply
// its own for either. Both events are manual-reset and start unsignalled: once set, an event stays
// set and releases every later wait on it as well.
CApplicationController::CApplicationController(std::unique_ptr<CContactController> contacts,
                                               std::unique_ptr<ILoginClock> clock)
    : m_contactController(contacts ? std::move(contacts) : std::make_unique<CContactController>()),
      m_clock(clock ? std::move(clock) : std::make_unique<CSystemLoginClock>()),
      m_loginEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_stopEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr))
{
}

// The order is the point: the threads end first, then the observers are detached, and the two
// events are closed last because worker threads wait on them. Steps that Shutdown has already done
// are repeated for a controller destroyed without it.
CApplicationController::~CApplicationController()
{
    // Its last saves tell the toolbar, which the members below guard.
    m_dataController.StopDialHistoryWriter();
    StopActivity();
    DetachFromModels();
    m_sessionController.UnbindSocketManager();
    CloseHandle(m_loginEvent);
    CloseHandle(m_stopEvent);
}

void CApplicationController::StopActivity()
{
    // Makes a second call harmless, such as the destructor's after an earlier explicit one.
    if (m_activityStopped)
        return;
    m_activityStopped = true;
    // The contact controller's searches report to this controller: not any more.
    m_contactController->RemoveNotificationSink(this);
    // Comes before the socket is closed: the stop flag it sets refuses new workers, so a reader
    // thread still handling an event cannot start one that nobody would wait for.
    StopWorkerThreads();
    // No reader thread may run a handler once the parts below begin to go away.
    m_socketManager.Close();
    // Waits for a search that still holds this controller as its sink.
    m_contactController->ReleaseDirectories();
}

// Takes ownership. Call it before Initialize, which hands the session controller a raw pointer to
// the page; a page replaced later would leave that pointer dangling.
void CApplicationController::SetChangePasswordPage(std::unique_ptr<IChangePasswordPage> page)
{
    m_changePasswordPage = std::move(page);
}

void CApplicationController::InitializeLogging()
{
    std::string baseDirectory;
    int capBytes = 0;
    int level = LOG_INFO;
    bool trafficLog = false;
    GetBaseDirectoryAndLogSettings(kProductKeyName, baseDirectory, capBytes, level, trafficLog);
    // The directory, the level and the size cap are set before the log file is opened, so they
    // already hold for the first entry.
    SetBaseDirectory(baseDirectory);
    SetLogOptions(level, capBytes);
    OpenLogFile(kServerLogFileName);
    SetXmlTrafficLogOptions(trafficLog, capBytes);
    m_socketManager.EnableTrafficLog(trafficLog);
}

void CApplicationController::Initialize()
{
    m_socketAdapter.SetSocketManager(&m_socketManager);
    m_telephonyAdapter.SetCallController(&m_callController);
    m_dataController.Initialize(kProductKeyName, kServerFileName);
    // The socket manager keeps the address of this separate copy. ConnectAndLogin refreshes the
    // copy at the start of an attempt, so options edited during a connection do not change under
    // the socket.
    m_socketManager.SetOptionsConfig(&m_socketOptions);
    m_callController.SetSocketManager(&m_socketManager);
    m_contactController->SetSocketManager(&m_socketManager);

    SServiceFlags enabled;
    // Cleared first, so that the flags GetEnabledServices does not set read as off.
    enabled.Clear();
    GetEnabledServices(enabled);
    m_dataController.UpdateServiceAvailability(enabled);
    m_serviceController.SetSocketManager(&m_socketManager, enabled);

    m_sessionController.BindSocketManager(&m_socketManager);
    CSessionModel &session = m_sessionController.GetSessionModel();
    // Each observer attached from here on has its counterpart in DetachFromModels. A new one needs
    // both, or its subject would go on calling an object that is being destroyed.
    session.Attach(this);
    session.Attach(&m_serviceController);
    session.Attach(&m_callController);
    session.Attach(m_contactController.get());
    m_dataController.AttachObserver(this);
    m_serviceController.AttachObserver(this);
    m_serviceController.AttachObserver(m_contactController.get());
    // This is undone in StopActivity rather than in DetachFromModels, since searches report from
    // their own thread.
    m_contactController->AddNotificationSink(this);
    m_callController.AttachSwitchboardObserver(this);
    m_callController.AttachTelephonyObserver(this);

    COptionsConfig options;
    {
        // Loading and decrypting happen under one hold of the lock, so no other thread sees
        // options whose passwords are not decrypted yet.
        CSingleLock lock(&m_optionsLock);
        m_dataController.GetConfigData(m_configData);
        m_dataController.LoadUserSettings(m_options);
        COptionsAccountsConfig &accounts = m_options.GetAccountsConfig();
        // The plain password now sits beside the stored one, which stays encrypted. The
        // credentials controller is fed from the plain field, while LoginNow decrypts the stored
        // field again.
        accounts.SetPassword(CSecurityManager::Decrypt(accounts.GetStoredPassword()));
        CProxyPasswordCipher::DecryptStoredPassword(m_options);
        // The rest of the method works on this copy, so the options lock is not held while other
        // controllers are called.
        options = m_options;
    }
    // Only raises the flag. The setting can lower it at the next Login, which assigns it either
    // way.
    if (options.GetGeneralConfig().GetAutoReconnect())
        m_autoReconnect = true;

    // The observers are attached before the first credential is set, so a change the setters
    // announce can reach them.
    m_credentialsController.AttachObserver(&m_serviceController);
    m_credentialsController.AttachObserver(m_contactController.get());
    m_credentialsController.AttachObserver(&m_sessionController);
    m_credentialsController.AttachObserver(&m_callController);
    m_credentialsController.SetUserName(options.GetAccountsConfig().GetUsername(), false);
    m_credentialsController.SetPassword(options.GetAccountsConfig().GetPassword(), false);
    m_credentialsController.SetAuxiliaryCredential(kApplicationId, true);

    // The page is optional. It borrows the options together with their lock and has to hold that
    // lock whenever it touches them, because other threads copy and replace them.
    if (m_changePasswordPage) {
        m_changePasswordPage->Initialize(&m_options, &m_optionsLock, &m_zriManager, &m_socketManager);
        m_sessionController.SetChangePasswordPage(m_changePasswordPage.get());
    }
    m_contactController->ConfigureDirectories(options, this);
    m_callController.SetToolbarOperationsProvider(this);
    m_callController.SetAutoAnswer(GetConfigData().GetAutoAnswerLA());
    // Set only after everything is attached, because DetachFromModels does nothing until this is
    // true.
    m_initialized = true;
    // The pointer is read once into a local, here and wherever a callback is used, so the test and
    // the call see the same object even if the callback is replaced in between.
    if (ITimerCallback *timers = m_timerCallback)
        timers->ArmReconnectTimer();
    // The store keeps what it could not read; the user must know why the settings look empty.
    if (IErrorCallback *errors = m_errorCallback; errors && m_dataController.UserSettingsUnread())
        errors->OnSettingsNotRead();
}

// Encrypts both passwords inside the caller's object, saves it, and reconfigures the directories
// only when the save succeeded. The caller should pass a copy, as Shutdown does, since the object
// is changed.
bool CApplicationController::EncryptStoredPasswords(COptionsConfig &options)
{
    COptionsAccountsConfig &accounts = options.GetAccountsConfig();
    // The stored form is rebuilt from the plain one at every save, so a password that Shutdown has
    // taken out of the plain field does not live on in the stored one.
    const std::string plain = accounts.GetPassword();
    accounts.SetStoredPassword(plain.empty() ? std::string() : CSecurityManager::Encrypt(plain));
    CProxyPasswordCipher::EncryptPlainPassword(options);
    // Nothing of a save that did not land is applied (the store has logged it).
    if (!m_dataController.SaveUserSettings(options))
        return false;
    m_contactController->ConfigureDirectories(options, this);
    return true;
}

// Runs from Shutdown and again from the destructor; the flag cleared at the end makes the second
// run do nothing. Without Initialize nothing was attached, and it does nothing either.
void CApplicationController::DetachFromModels()
{
    if (!m_initialized)
        return;
    // The session controller keeps its connection until it is closed: the shutdown's logout is
    // sent through it.
    CSessionModel &session = m_sessionController.GetSessionModel();
    session.Detach(this);
    session.Detach(&m_callController);
    session.Detach(&m_serviceController);
    session.Detach(m_contactController.get());
    m_callController.DetachSwitchboardObserver(this);
    m_callController.DetachTelephonyObserver(this);
    m_callController.ReleaseSocketManager();
    m_serviceController.ReleaseSocketManager();
    // Detached at the service model itself, although Initialize attached both observers through
    // the service controller.
    m_serviceController.GetServiceModel().Detach(this);
    m_serviceController.GetServiceModel().Detach(m_contactController.get());
    m_dataController.DetachObserver(this);
    m_credentialsController.DetachObserver(&m_callController);
    m_credentialsController.DetachObserver(&m_serviceController);
    m_credentialsController.DetachObserver(m_contactController.get());
    m_credentialsController.DetachObserver(&m_sessionController);
    m_initialized = false;
}

void CApplicationController::Shutdown()
{
    // The main window's own shutdown (it reaches this only through here, so it runs once).
    if (IApplicationCallback *application = m_applicationCallback)
        application->Shutdown();
    {
        CSingleLock lock(&m_threadLock);
        // Refuses logins only. The general stop flag would also refuse the disconnect thread that
        // is started further down, so it is left for StopWorkerThreads. It is set under the thread
        // lock, so a login start in progress either has its thread in the list already or sees the
        // flag.
        m_loginsStopped = true;
    }
    // Releases a delayed login waiting for its turn and a login pausing after a failed attempt.
    SetEvent(m_loginEvent);
    // The event stays set from here on, so a login that fails later does not pause either.
    SetEvent(m_stopEvent);
    // Done before the logout, so the state changes it causes no longer come back through Update to
    // a main window that is shutting down.
    DetachFromModels();
    m_dataController.RemoveIEMenuExtension();
    Logout();
    // A password page open on the reader thread holds it, and the disconnect waits for the
    // reader: close it even when the login interval held the logout back.
    if (m_changePasswordPage)
        m_changePasswordPage->PostClose();
    // Manual-reset, so it does not matter whether the worker signals it before or after the wait
    // begins.
    HANDLE closed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // Platform waits: the user-interface thread keeps serving what a login thread sends it.
    if (StartDisconnectThread(closed))
        WaitForSingleObject(closed, INFINITE);
    // The worker uses this handle until it has signalled it, so it is closed only after the wait.
    // When no thread could be started nothing uses it, and there is no wait.
    CloseHandle(closed);
    // The login, disconnect and link test threads use the controllers below and the options, so
    // they must have ended before the session is unbound and the options are saved.
    WaitForWorkerThreads();
    m_sessionController.UnbindSocketManager();
    m_dataController.StopDialHistoryWriter();

    COptionsConfig options;
    {
        CSingleLock lock(&m_optionsLock);
        COptionsAccountsConfig &accounts = m_options.GetAccountsConfig();
        // Changes the live options rather than the copy: after this, the name and password the
        // user does not want kept are gone from memory's options as well as from what is saved.
        if (!accounts.GetSaveUsername())
            accounts.SetUsername("");
        if (!accounts.GetSavePassword())
            accounts.SetPassword("");
        options = m_options;
    }
    EncryptStoredPasswords(options);
    // Comes last, so that a failed save can still be logged.
    CloseLogFile();
}

// Accessors and state setters.

bool CApplicationController::IsOutlookDirectoryReady() { return m_contactController->IsOutlookDirectoryLoaded(); }

std::string CApplicationController::GetSpPort() { return GetConfigData().GetSpPort(); }

bool CApplicationController::IsDefaultMode() { return m_mode == 0; }

// A client may attach from any thread; passing null detaches it. A toolbar method that waits for
// another thread calling this would block both, because notifications run with this lock held.
void CApplicationController::SetToolbarController(IToolbarController *controller)
{
    // Waits for a notification in flight: the old object is not called once this returns.
    CSingleLock lock(&m_toolbarLock);
    m_toolbar = controller;
}

void CApplicationController::OnCallUpdated(const std::string &callId, int callState, const std::u16string &name,
                                           const std::string &number, int /*personality*/,
                                           bool /*localAlerting*/)
{
    // This method owns the string and frees it after both receivers have returned, so it is valid
    // for them only during their call.
    BSTR remoteName = Utf16ToBstr(name);
    if (ITelephonyCallback *telephony = m_telephonyCallback)
        telephony->OnCallUpdated(callId, callState, remoteName, number);
    NotifyToolbar([&](IToolbarController &toolbar) {
        toolbar.TelephonyUpdateCall(callId, callState, remoteName, number);
    });
    SysFreeString(remoteName);
}

// Hands out a copy made under the lock. Callers work on a snapshot: later changes do not show in
// it, and changing it does not change the live options.
COptionsConfig CApplicationController::GetOptionsConfig() const
{
    CSingleLock lock(&m_optionsLock);
    return m_options;
}

void CApplicationController::GetOptionsConfig(COptionsConfig &config) { config = GetOptionsConfig(); }

CConfigData CApplicationController::GetConfigData() const
{
    CSingleLock lock(&m_optionsLock);
    return m_configData;
}

// Milliseconds: StartLoginThread uses it directly as the wait before a delayed login.
int CApplicationController::GetRetryInterval() const { return GetConfigData().GetRetryInterval(); }

// Milliseconds, but both users divide by 1000 first, so the rule works in whole seconds: 5900
// counts as 5.
int CApplicationController::LoginInterval() const { return GetConfigData().GetLoginInterval(); }

void CApplicationController::SetSessionState(int state)
{
    // Stored before it is announced, because the announcement tells whatever the member holds at
    // that moment, not a value passed along.
    m_sessionState = state;
    AnnounceSessionState();
}

void CApplicationController::AnnounceSessionState()
{
    // Threads store states at once (the reader a lost connection, another the end of a logout):
    // each tells the state held when its turn to tell comes, so the last told is the one held.
    // Both calls only post their message.
    CSingleLock lock(&m_sessionAnnounceLock);
    // Read once inside the lock, so the session callback and the toolbar hear the same state even
    // if another thread stores a new one between the two calls.
    const int state = m_sessionState;
    if (ISessionCallback *session = m_sessionCallback)
        session->OnSessionStateChanged(state);
    NotifyToolbar([&](IToolbarController &toolbar) { toolbar.SessionStateChanged(state); });
}

// Nothing is stored here: RequestFullUpdate reads the services state from the session model. The
// call logs' availability follows each announcement, so clients get it together with the services
// link.
void CApplicationController::SetServicesSessionState(int state)
{
    if (ISessionCallback *session = m_sessionCallback)
        session->OnServicesSessionState(state);
    NotifyToolbar([&](IToolbarController &toolbar) { toolbar.ServicesStateChanged(state); });
    AnnounceCallLogsState();
}

void CApplicationController::AnnounceCallLogsState()
{
    // Worked out before the toolbar lock is taken, so the configuration's lock is already free
    // again when the clients are told.
    const int state = IsCallLogsEnabled() ? kServiceActive : kServiceInactive;
    NotifyToolbar([&](IToolbarController &toolbar) { toolbar.ServiceConfigChanged(SERVICE_ID_CALL_HISTORY, state); });
}

void CApplicationController::SetOptionsDialogVisible(bool visible)
{
    // Stored before the notice goes out, so a client that asks for a full update in response gets
    // the new value.
    m_optionsDialogVisible = visible;
    NotifyToolbar([&](IToolbarController &toolbar) { toolbar.OptionsDialogVisible(visible); });
}

void CApplicationController::SetServicesDialogVisible(bool visible)
{
    m_servicesDialogVisible = visible;
    NotifyToolbar([&](IToolbarController &toolbar) { toolbar.ServicesDialogVisible(visible); });
}

bool CApplicationController::IsCallLogsEnabled()
{
    CServiceConfig *config = CServiceConfig::GetInstance();
    CSingleLock lock(&config->GetLock());
    return config->GetTelephonyConfig().IsCallLogsEnabled();
}

bool CApplicationController::IsVoiceMessagingAvailable()
{
    CServiceConfig *config = CServiceConfig::GetInstance();
    CSingleLock lock(&config->GetLock());
    // This is the enabled flag, which OnServerVersion also sets for older servers. The
    // availability reported to the toolbar is a separate flag, stored with the profile event.
    return config->GetTelephonyConfig().IsVoiceMessagingEnabled();
}

std::string CApplicationController::GetNationalPrefix() { return m_callController.GetUserProfile().nationalPrefix; }

std::string CApplicationController::GetDialOutPrefix()
{
    return GetOptionsConfig().GetDialogRulesConfig().GetDialOutPrefix();
}

int CApplicationController::GetVCardExtnLength() { return GetOptionsConfig().GetOLConfig().GetOutlookOptions().GetVCardExtnLength(); }

// Observers.

void CApplicationController::Update(int subjectId, IStateChangedEvent *event)
{
    if (event == nullptr)
        return;
    // The subject id chooses the handler and dynamic_cast then confirms the event's type, so an
    // event of another type is dropped instead of being misread.
    switch (subjectId) {
    case CSessionModel::kSubjectId:
        if (auto *session = dynamic_cast<CSessionModelUpdated *>(event))
            ProcessSessionUpdate(session);
        break;
    case CApplicationDataModel::kSubjectId: {
        auto *data = dynamic_cast<CAppDataModelUpdated *>(event);
        // Data events of any other update type carry no options for this controller and are
        // ignored.
        if (data == nullptr || data->GetUpdateType() != 11)
            break;
        COptionsConfig options;
        data->GetOptionsConfig(options);
        {
            // The lock covers only the assignment. The credentials are set afterwards from the
            // local copy, because their observers are other controllers that should not run while
            // the options are locked.
            CSingleLock lock(&m_optionsLock);
            m_options = options;
        }
        m_credentialsController.SetUserName(options.GetAccountsConfig().GetUsername(), false);
        m_credentialsController.SetPassword(options.GetAccountsConfig().GetPassword(), true);
        // As in Initialize, new settings can only raise the flag here; switching automatic
        // reconnection off takes effect with the next Login.
        if (options.GetGeneralConfig().GetAutoReconnect())
            m_autoReconnect = true;
        break;
    }
    case CServiceModel::kSubjectId:
        OnServiceModelEvent(event);
        break;
    case CSwitchboardModel::kSubjectId:
        if (auto *call = dynamic_cast<CCallUpdateEvent *>(event))
            OnSwitchboardEvent(*call);
        break;
    case CTelephonyModel::kSubjectId:
        if (auto *telephony = dynamic_cast<CTelephonyModelUpdated *>(event))
            OnTelephonyModelEvent(*telephony);
        break;
    default:
        break;
    }
}

void CApplicationController::OnServiceModelEvent(IStateChangedEvent *event)
{
    auto *update = dynamic_cast<CAppDataModelUpdated *>(event);
    if (update == nullptr)
        return;
    // A change read from the server updates all clients. A response is looked at only for refused
    // services, and only when it answers a change request.
    if (update->GetUpdateType() == CServiceModel::kServicesChanged) {
        OnServiceConfigChanged(CServiceConfig::GetInstance());
        return;
    }
    if (update->GetUpdateType() != CServiceModel::kServiceResponse)
        return;
    // Only the answer to a change carries the services the server refused.
    auto *response = dynamic_cast<CZRIModifyServices *>(update->GetResponse());
    if (response == nullptr)
        return;
    SServiceFlags failed = response->GetFailedServices();
    std::string text = FormatServiceError(failed);
    IErrorCallback *errors = m_errorCallback;
    // An empty text means there is no refused service to report, so no message box appears.
    // Otherwise the summary and the number of refused services go along as details.
    if (!text.empty() && errors != nullptr)
        errors->ShowMessageWithMore(text, failed.errorSummary, static_cast<int>(failed.Count()));
}

void CApplicationController::OnSwitchboardEvent(const CCallUpdateEvent &event)
{
    switch (event.GetUpdateType()) {
    case CCallUpdateEvent::kAdded:
        OnCallAdded(event.GetCallId(), event.GetCallState(), event.GetRemoteName(), event.GetRemoteNumber(),
                    event.GetPersonality());
        break;
    case CCallUpdateEvent::kUpdated:
        OnCallUpdated(event.GetCallId(), event.GetCallState(), event.GetRemoteName(), event.GetRemoteNumber(),
                      event.GetPersonality(), event.IsLocalAlerting());
        break;
    case CCallUpdateEvent::kRemoved:
        OnCallRemoved(event.GetCallId());
        break;
    case CCallUpdateEvent::kControlInfo:
        OnCallControlInfo(event.GetCallId(), event.GetControlFlags());
        break;
    case CCallUpdateEvent::kCleared:
        OnSwitchboardCleared();
        break;
    default:
        break;
    }
}

// Takes the shared configuration's lock for short spells only and lets it go before any request is
// sent to the server.
void CApplicationController::OnTelephonyModelEvent(const CTelephonyModelUpdated &event)
{
    CServiceConfig *config = CServiceConfig::GetInstance();
    switch (event.GetUpdateType()) {
    case CTelephonyModelUpdated::kProfile: {
        {
            CSingleLock lock(&config->GetLock());
            CServiceTelephonyConfig &telephony = config->GetTelephonyConfig();
            telephony.SetCallLogsEnabled(event.IsCallLogsAvailable());
            telephony.SetVoiceMessagingEnabled(event.IsVoiceMessagingEnabled());
            telephony.SetThreeWayCallEnabled(event.IsThreeWayCallEnabled());
            telephony.SetNWayCallEnabled(event.IsNWayCallEnabled());
        }
        ModifyUserServices();
        // While the services link is down the clients hear nothing here; SetServicesSessionState
        // announces the same availability when the link comes up.
        if (m_sessionController.GetSessionModel().GetZRIState() == CSessionModel::keLinkUp)
            AnnounceCallLogsState();
        // The configuration's lock is taken inside the toolbar lock here. Keep that order: calling
        // NotifyToolbar while holding the configuration's lock could deadlock with this thread.
        NotifyToolbar([&](IToolbarController &toolbar) {
            {
                CSingleLock lock(&config->GetLock());
                CServiceTelephonyConfig &telephony = config->GetTelephonyConfig();
                telephony.SetHasVoiceMessages(event.HasVoiceMessages());
                telephony.SetVoiceMessagingAvailable(event.IsVoiceMessagingEnabled());
            }
            toolbar.VoiceMailUpdated(event.HasVoiceMessages(), event.IsVoiceMessagingEnabled());
        });
        break;
    }
    case CTelephonyModelUpdated::kIndications:
        m_serviceController.RequestUserServices(event.IsCallForwardingAlways(), event.IsExpressProfile(),
                                                event.IsDoNotDisturb(), event.IsRemoteOffice(),
                                                event.IsSimultaneousRing());
        break;
    // This event tells only whether messages wait. Whether voice messaging is available at all
    // comes from what the last profile event stored.
    case CTelephonyModelUpdated::kMessageWaiting:
        NotifyToolbar([&](IToolbarController &toolbar) {
            bool available = false;
            {
                CSingleLock lock(&config->GetLock());
                CServiceTelephonyConfig &telephony = config->GetTelephonyConfig();
                telephony.SetHasVoiceMessages(event.HasVoiceMessages());
                available = telephony.GetVoiceMessagingAvailable();
            }
            toolbar.VoiceMailUpdated(event.HasVoiceMessages(), available);
        });
        break;
    default:
        break;
    }
}

void CApplicationController::OnCallRemoved(const std::string &callId)
{
    if (ITelephonyCallback *telephony = m_telephonyCallback)
        telephony->OnCallRemoved(callId);
    // The second argument says whether no call is left. The count is taken when the notice is
    // made, not when the event was created, so a call added meanwhile is taken into account.
    NotifyToolbar([&](IToolbarController &toolbar) { toolbar.TelephonyRemoveCall(callId, m_callController.GetCallCount() == 0); });
}

void CApplicationController::OnCallControlInfo(const std::string &callId, int controls)
{
    NotifyToolbar([&](IToolbarController &toolbar) { toolbar.TelephonyCallControlInfo(callId, static_cast<DWORD>(controls)); });
}

void CApplicationController::OnSwitchboardCleared()
{
    NotifyToolbar([&](IToolbarController &toolbar) { toolbar.TelephonyClearSwitchboard(); });
}

// Directory notifications.

void CApplicationController::OnSpeedDialsUnavailable()
{
    {
        CServiceConfig *config = CServiceConfig::GetInstance();
        CSingleLock lock(&config->GetLock());
        // Both states change under one hold of the lock, so no reader sees only one of them
        // changed. The request to the server goes out after the lock is free.
        config->GetSpeedDialConfig().SetFirstState('D');
        config->GetSpeedDialConfig().SetSecondState('D');
    }
    ModifyUserServices();
}

// Starts a search and returns whether it was taken, without waiting for the result. That arrives
// on the search thread through one of the OnDirectoryResult methods, with the same requester
// number, which lets the toolbar match the page to the client that asked.
bool CApplicationController::RequestDirectory(int directory, LONG requester, const std::u16string &text)
{
    const int timeout = GetOptionsConfig().GetGeneralConfig().GetDirectorySearchTimeout();
    return m_contactController->StartSearch(text, directory, static_cast<DWORD>(timeout), requester);
}

// Directory pages, on the contact search thread. The page is rendered outside the automation
// object's lock (a large directory takes a while); a detach meanwhile only drops the announcement.

void CApplicationController::OnDirectoryResultUtf8(int kind, const std::u16string &xml, LONG requester)
{
    // The test spares rendering a page for nobody. It is not a guarantee, as the toolbar can leave
    // during the rendering; the notice itself takes the toolbar lock again.
    if (IsToolbarAttached())
        ShowDirectoryPage(CDirectoryPages::Render(kind, Profile(), requester, xml), requester);
}

void CApplicationController::OnDirectoryResultPieces(int kind, std::span<const std::string_view> xml,
                                                     LONG requester)
{
    if (IsToolbarAttached())
        ShowDirectoryPage(CDirectoryPages::Render(kind, Profile(), requester, xml), requester);
}

void CApplicationController::OnDirectoryResult(int kind, const std::string &xml, LONG requester)
{
    if (IsToolbarAttached())
        ShowDirectoryPage(CDirectoryPages::Render(kind, Profile(), requester, xml), requester);
}

std::string CApplicationController::Profile() { return GetOptionsConfig().GetAccountsConfig().GetUsername(); }

// The answer can be out of date as soon as the lock is released. Use it to skip work, not as
// permission to call the toolbar; that goes through NotifyToolbar.
bool CApplicationController::IsToolbarAttached()
{
    CSingleLock lock(&m_toolbarLock);
    return m_toolbar != nullptr;
}

void CApplicationController::ShowDirectoryPage(const std::string &path, LONG requester)
{
    // An empty path means no page was written, so there is nothing to open.
    if (!path.empty())
        NotifyToolbar([&](IToolbarController &toolbar) { toolbar.ShowHTML(path, requester); });
}

// Services.

bool CApplicationController::ModifyUserServices() { return m_serviceController.ModifyUserService(); }

void CApplicationController::ApplyServiceConfig() { OnServiceConfigChanged(CServiceConfig::GetInstance()); }

void CApplicationController::SendClientsChange()
{
    ModifyUserServices();
    // The server answers a change with its success alone (a refused service is read back and told
    // then): the clients learn the change from here, as they learn the services dialog's.
    ApplyServiceConfig();
}

// No lock is taken here. The receivers get a pointer to the live configuration, not a copy, and
// must take its lock themselves before reading it.
void CApplicationController::OnServiceConfigChanged(CServiceConfig *config)
{
    if (IDataCallback *data = m_dataCallback)
        data->OnServiceConfigData(config);
    NotifyToolbar([&](IToolbarController &toolbar) { toolbar.AllServicesChanged(config); });
}

// Worker threads.

bool CApplicationController::StartWorkerLocked(std::function<void()> body)
{
    // The caller must hold the thread lock: this flag and the list below rely on it. Because
    // StopWorkerThreads sets the flag under the same lock, no thread can be added after its final
    // wait has found the list empty.
    if (m_stopping)
        return false;
    // Threads that have ended are let go here, so the list stays as short as what runs.
    std::erase_if(m_threads, [](HANDLE thread) {
        // A zero time-out only asks: a thread's handle becomes signalled when the thread has
        // ended, so running threads are kept and nobody waits here.
        if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0)
            return false;
        CloseHandle(thread);
        return true;
    });
    // A failed start adds nothing to the list and returns false, so a caller must not wait for a
    // signal the body would have given.
    HANDLE thread = StartThread(std::move(body));
    if (thread == nullptr)
        return false;
    m_threads.push_back(thread);
    return true;
}

// Takes the whole list out under the lock and waits without it, because a worker may itself need
// the lock to start another thread. That new thread lands in the emptied list, so the loop goes
// round until it finds nothing. Never call this from a worker: it would wait for itself.
void CApplicationController::WaitForWorkerThreads()
{
    for (;;) {
        std::vector<HANDLE> threads;
        {
            CSingleLock lock(&m_threadLock);
            threads.swap(m_threads);
        }
        if (threads.empty())
            return;
        for (HANDLE thread : threads) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
    }
}

void CApplicationController::StopWorkerThreads()
{
    {
        CSingleLock lock(&m_threadLock);
        // The flag is set before the events, so a worker woken by them already sees it and leaves
        // without starting a login.
        m_stopping = true;
    }
    SetEvent(m_loginEvent);
    SetEvent(m_stopEvent);
    WaitForWorkerThreads();
}

void CApplicationController::StartLoginThread(bool delayed)
{
    // No value means no wait at all, which differs from a delay of 0: a delayed thread also checks
    // after its wait whether it is still wanted.
    StartLoginThreadAfter(delayed ? std::optional<DWORD>(GetRetryInterval()) : std::nullopt);
}

void CApplicationController::StartLoginThreadAfter(std::optional<DWORD> delay)
{
    CSingleLock lock(&m_threadLock);
    // Checked under the thread lock, so a shutdown cannot slip in between this test and the start
    // of the thread.
    if (m_stopping || m_loginsStopped)
        return;
    // An immediate login raises the number too, so it cancels any delayed one. For example, a
    // thread waiting with number 4 is woken or times out after a new start has made the count 5,
    // sees the difference and ends.
    const std::uint64_t generation = ++m_loginGeneration;
    // Wakes the delayed threads waiting now; one that has not begun to wait yet sees that it is
    // no longer the newest when its wait ends.
    PulseEvent(m_loginEvent);
    StartWorkerLocked([this, delay, generation] { RunLoginThread(delay, generation); });
}

void CApplicationController::RunLoginThread(std::optional<DWORD> delay, std::uint64_t generation)
{
    if (delay) {
        // True means an event ended the wait, false that the whole delay passed. Only an
        // undisturbed wait leads to a login, and only if this is still the newest request and no
        // login runs already. An immediate login skips these checks; LoginNow refuses it if
        // another is under way.
        const bool released = m_clock->Wait({m_loginEvent, m_stopEvent}, *delay);
        if (released || m_stopping || m_loginsStopped || generation != m_loginGeneration || m_loginInProgress)
            return;
    }
    // Caught here so that a failed login ends as a log entry instead of an exception leaving the
    // thread's body.
    try {
        LoginNow();
    } catch (const std::exception &error) {
        LogEntry(LOG_ERROR, kClass, "StartLoginThread", error.what());
    } catch (...) {
        LogEntry(LOG_ERROR, kClass, "StartLoginThread", "Login failed with an unknown exception.");
    }
}

// Returns false when no thread was started; done is then never signalled and must not be waited
// for. A caller that passes an event has to keep it open until it is signalled. Stopped logins do
// not refuse a disconnect, because Shutdown needs one after stopping them.
bool CApplicationController::StartDisconnectThread(HANDLE done)
{
    CSingleLock lock(&m_threadLock);
    if (m_stopping)
        return false;
    // A login that starts before the thread runs must wait for this disconnect, not register
    // on the connection about to close.
    m_socketAdapter.BeginDisconnect();
    return StartWorkerLocked([this, done] {
        LogEntry(LOG_WARNING, kClass, "DisconnectFromServer", "DisconnectFromServer");
        // The event is set only after this has returned, so whoever waits on it knows the
        // disconnect is over.
        m_socketAdapter.Disconnect();
        if (done != nullptr)
            SetEvent(done);
    });
}

// Login and logout.

void CApplicationController::Login()
{
    // The main window can hold logins back; ConnectAndLogin asks again, because delayed and
    // automatic logins do not come through here.
    IApplicationCallback *application = m_applicationCallback;
    if (application != nullptr && application->IsDisconnectSuppressed())
        return;
    // The user's own login takes the setting as it stands now, off as well as on, unlike the
    // places that only raise the flag.
    m_autoReconnect = GetOptionsConfig().GetGeneralConfig().GetAutoReconnect();
    StartLoginThread(false);
}

// Runs on a login thread. It checks the settings, then connects and sends the registration. The
// failure to report is kept in a local variable and told only after the inner block has released
// the in-progress flag.
void CApplicationController::LoginNow()
{
    ErrorReport failure = nullptr;
    {
        bool idle = false;
        // The exchange lets exactly one thread in. The loser returns before the clearing object
        // below exists, so it cannot reset the winner's flag.
        if (!m_loginInProgress.compare_exchange_strong(idle, true))
            return;
        struct SClear {
            std::atomic<bool> &flag;
            // Clears the flag on every way out of the block: early returns, the normal end and
            // exceptions.
            ~SClear() { flag = false; }
        } clear{m_loginInProgress};

        // A session still registered (a logout the time rule ignored, a second click) is not
        // registered again on its own link, which the server never answers and which would end
        // in the login time-out: the login is refused at once and the clients hear the state.
        if (m_sessionController.GetSessionModel().GetKTPState() == CSessionModel::keLinkUp) {
            LogEntry(LOG_INFO, kClass, "Login", "Already logged in: no login is started.");
            AnnounceSessionState();
            return;
        }
        const COptionsConfig options = GetOptionsConfig();
        const std::string userName = options.GetAccountsConfig().GetUsername();
        // Taken from the stored, encrypted field; the plain field in the options is not used for
        // logging in.
        const std::string password = CSecurityManager::Decrypt(options.GetAccountsConfig().GetStoredPassword());
        const COptionsConnectionConfig &connection = options.GetConnectionConfig();
        const std::string portText = PortText(connection);
        const long port = PortNumber(portText);
        // A missing name or password opens page 1, an unusable address or port page 2. Ports from
        // 1024 to 65535 pass: "443" is refused for being below 1024, and a text without a number
        // is refused because it gives 0.
        if (userName.empty() || password.empty())
            AskForSettings(1);
        else if (connection.GetHostAddress().empty() || portText.empty() || port < 1024 || port > 65535)
            AskForSettings(2);
        else
            failure = ConnectAndLogin(userName, password);
    }
    // The message may start the next login at once (Retry, a trusted certificate): this one has
    // ended, so that login is not taken for a second one while this runs.
    IErrorCallback *errors = m_errorCallback;
    if (failure != nullptr && errors != nullptr)
        (errors->*failure)();
}

// The request for the dialog is a toggle, so asking for it while the dialog is open would close
// it. The page is chosen in either case, then the window is told that credentials are needed.
void CApplicationController::AskForSettings(int page)
{
    // An options dialog the user already has open stays open.
    if (!m_optionsDialogVisible)
        RequestOptionDialog();
    if (IApplicationCallback *application = m_applicationCallback) {
        application->ShowOptionsPage(page);
        application->SetCredentialsRequired(true);
    }
}

// Returns what to report, or null when there is nothing to report yet. Null also covers a
// suppressed or stopped attempt, so it does not mean the user is signed in: the server's verdict
// arrives later as a session change.
CApplicationController::ErrorReport CApplicationController::ConnectAndLogin(const std::string &userName,
                                                                           const std::string &password)
{
    IApplicationCallback *application = m_applicationCallback;
    if (application != nullptr && application->IsDisconnectSuppressed())
        return nullptr;
    COptionsConfig options;
    {
        CSingleLock lock(&m_optionsLock);
        options = m_options;
        // Only this thread (it holds the login-in-progress flag) touches the socket's copy.
        m_socketOptions = m_options;
    }
    const COptionsConnectionConfig &connection = options.GetConnectionConfig();
    const std::string host = connection.GetHostAddress();
    const std::string portText = PortText(connection);
    const bool secure = connection.GetUseSecureConn();
    {
        // A logout after this login is the user's new wish, not a repeat of the last one.
        std::lock_guard lock(m_logoutLock);
        m_lastLogout.reset();
    }
    SetSessionState(SP_ATTEMPTING_LOGIN);

    // "Continue once" holds for this attempt only: the next connection asks the user again.
    int answer = kCertificateNotAsked;
    if (secure) {
        // The answer is taken first and reset only if it still reads "once". If the user gives
        // another answer between the two steps, the exchange fails and that newer answer is kept.
        answer = m_certificateAnswer;
        int once = kCertificateContinueOnce;
        m_certificateAnswer.compare_exchange_strong(once, kCertificateNotAsked);
        m_socketAdapter.SetSslExceptionAction(answer);
    } else {
        // A plain connection uses no certificate, so an answer left over from an earlier secure
        // attempt is dropped.
        m_certificateAnswer = kCertificateNotAsked;
    }

    const ULONGLONG started = m_clock->Now();
    const bool connected = m_socketAdapter.EstablishServerConnection(host, portText);
    // The adapter holds its own copy of the answer, which has to be withdrawn as well or it would
    // accept the next connection too.
    if (answer == kCertificateContinueOnce)
        m_socketAdapter.SetSslExceptionAction(kCertificateNotAsked);
    if (!connected) {
        // Attempts stay at least the login interval apart; the pause ends early when the
        // controller stops, and then nothing is reported.
        const long long seconds = LoginInterval() / 1000 - static_cast<long long>((m_clock->Now() - started) / 1000);
        if (seconds > 0)
            m_clock->Wait({m_stopEvent}, static_cast<DWORD>(seconds * 1000));
        if (m_stopping || m_loginsStopped)
            return nullptr;
        // Announced only after the pause, so the clients show an attempt in progress until the
        // next one may start.
        SetSessionState(SP_LOG_IN_ERROR);
        // The certificate error is consulted only for a secure connection, so a code left in the
        // adapter cannot mislabel the failure of a plain one.
        if (secure && m_socketAdapter.GetCertificateError() > 0)
            return &IErrorCallback::OnCertificateError;
        return &IErrorCallback::OnServiceUnavailable;
    }
    // Started before the registration is sent, so an answer that comes at once finds the timer
    // running and can stop it. Started afterwards, it could outlive a successful login and
    // disconnect it.
    if (ITimerCallback *timers = m_timerCallback)
        timers->StartDisconnectTimer(GetConfigData().GetLoginTimeout());
    m_sessionController.Login(userName, password);
    return nullptr;
}

void CApplicationController::Logout()
{
    // The login that asks the question would otherwise wait for a person.
    if (IErrorCallback *errors = m_errorCallback)
        errors->EndCertificateQuestion();
    bool repeated = false;
    {
        // One lock covers the comparison and the update, so of two logouts arriving together only
        // the first counts as new.
        std::lock_guard lock(m_logoutLock);
        const ULONGLONG now = m_clock->Now();
        // With an interval of 5000 ms, a second logout 4.9 s after the first counts 4 whole
        // seconds and is ignored; at 5.0 s it is sent. An ignored one does not move the time, so
        // repeated clicks cannot extend the block. A login attempt clears the time altogether.
        repeated =
            m_lastLogout && static_cast<long long>((now - *m_lastLogout) / 1000) < LoginInterval() / 1000;
        if (!repeated)
            m_lastLogout = now;
    }
    if (repeated) {
        // The clients hear which state the ignored logout left them in.
        LogEntry(LOG_INFO, kClass, "Logout", "A repeated logout within the login interval is ignored.");
        AnnounceSessionState();
        return;
    }
    // Sent after the logout lock is released, so the session controller's work does not hold up
    // another caller.
    m_sessionController.LogoutAll();
}

void CApplicationController::RequestOptionDialog()
{
    // Shows the dialog if it is closed and closes it if it is open, so a caller that wants one
    // particular state has to check the flag first.
    const bool visible = Toggle(m_optionsDialogVisible);
    if (IApplicationCallback *application = m_applicationCallback)
        application->ShowOptionsDialog(visible);
    // The flag already has this value from the toggle; the call is made for the notice to the
    // toolbar.
    SetOptionsDialogVisible(visible);
}

void CApplicationController::RequestServicesDialog()
{
    // Works as a toggle like the options dialog; OnKTPDisconnected uses it to close the open
    // dialog.
    const bool visible = Toggle(m_servicesDialogVisible);
    if (IApplicationCallback *application = m_applicationCallback)
        application->ShowServicesDialog(visible);
    SetServicesDialogVisible(visible);
}

// The clients' directory, call and service operations.

bool CApplicationController::RequestCallHistory(LONG requester)
{
    // Without call logs no search is started and the client gets false at once.
    return IsCallLogsEnabled() && RequestDirectory(kCallHistoryDirectory, requester);
}

bool CApplicationController::RequestGroupDirectory(LONG requester)
{
    return RequestDirectory(kGroupDirectory, requester);
}

bool CApplicationController::RequestPersonalDirectory(LONG requester)
{
    return RequestDirectory(kPersonalDirectory, requester);
}

bool CApplicationController::RequestSpeedDials(LONG requester)
{
    return RequestDirectory(kSpeedDialDirectory, requester);
}

bool CApplicationController::RequestSearch(const std::u16string &text, LONG requester)
{
    // Refused before the history is touched, so an empty search does not enter the list of recent
    // searches.
    if (text.empty())
        return false;
    const bool taken = RequestDirectory(kSearchDirectory, requester, text);
    // The text is remembered even when the search was not taken, and the toolbar is then told to
    // reread the list.
    m_dataController.AddSearchKey(text);
    NotifyToolbar([](IToolbarController &toolbar) { toolbar.RefreshSearchMRUList(); });
    return taken;
}

// Appends to the caller's list without clearing it, and leaves out empty entries, so the receiver
// needs no null test.
void CApplicationController::GetCurrentCalls(std::list<std::shared_ptr<CCallNode>> &calls)
{
    for (std::shared_ptr<CCallNode> &call : m_callController.GetCalls())
        if (call)
            calls.push_back(std::move(call));
}

bool CApplicationController::ToggleCFA() { return ToggleService(SERVICE_MODIFIED_CFA); }
bool CApplicationController::ToggleCFB() { return ToggleService(SERVICE_MODIFIED_CFB); }
bool CApplicationController::ToggleCFNA() { return ToggleService(SERVICE_MODIFIED_CFNA); }
bool CApplicationController::ToggleDND() { return ToggleService(SERVICE_MODIFIED_DND); }
bool CApplicationController::ToggleRemoteOffice() { return ToggleService(SERVICE_MODIFIED_RO); }
bool CApplicationController::ToggleSimRing() { return ToggleService(SERVICE_MODIFIED_SR); }
bool CApplicationController::ToggleCLIDBlocking() { return ToggleService(SERVICE_MODIFIED_CLIDB); }

bool CApplicationController::ToggleAnywhere()
{
    // Anywhere has no single switch here: its locations are switched one at a time by
    // ToggleAnywhereLocation. This opens the page where they are listed, or returns false when the
    // dialog is already open.
    if (m_servicesDialogVisible)
        return false;
    ShowServicePage(SERVICE_PAGE_VY);
    return true;
}

bool CApplicationController::ToggleService(std::uint32_t bit)
{
    // The dialog edits these records in place: a toggle now would be lost or sent half-edited.
    if (m_servicesDialogVisible)
        return false;
    // Compares the bit member of each row; the result points into the constant table and stays
    // valid for the whole method.
    const SServiceToggle *toggle = std::ranges::find(kServiceToggles, bit, &SServiceToggle::bit);
    CServiceConfig *config = CServiceConfig::GetInstance();
    bool switched = false;
    {
        // The check, the switch and the modified mark share one hold of the lock, so the record
        // cannot become incomplete between the check and the switch, and no other thread sees it
        // changed but not yet marked.
        CSingleLock lock(&config->GetLock());
        switched = toggle->canToggle == nullptr || toggle->canToggle(*config);
        if (switched) {
            CServiceBaseConfig &record = toggle->record(*config);
            record.SetActive(!record.IsActive());
            config->SetModified(toggle->bit);
        }
    }
    // Sending and announcing wait until the lock is free, because NotifyToolbar must not be
    // entered while the configuration's lock is held.
    if (switched) {
        SendClientsChange();
        return true;
    }
    // The record lacks what switching needs, so the user is taken to its page and the clients are
    // told 0, which keeps them from showing the service as switched. True is still returned: false
    // means only that the open dialog prevented the toggle.
    ShowServicePage(toggle->page);
    NotifyToolbar([&](IToolbarController &toolbar) { toolbar.ServiceConfigChanged(toggle->serviceId, 0); });
    return true;
}

void CApplicationController::ShowServicePage(int page)
{
    // Opens the dialog only when it is closed, as the request is a toggle. The page is selected
    // afterwards, once the window has been asked to show the dialog.
    if (!m_servicesDialogVisible)
        RequestServicesDialog();
    if (IApplicationCallback *application = m_applicationCallback)
        application->ShowServicePage(page);
}

bool CApplicationController::ChangeTarvexProfile(int profile)
{
    // The dialog edits the profiles in place and sends them itself when closed with OK.
    if (m_servicesDialogVisible)
        return false;
    CServiceConfig *config = CServiceConfig::GetInstance();
    // Remembers the profile that needs completing, so that the dialog is opened after the lock is
    // released.
    const SExpressProfile *incomplete = nullptr;
    {
        CSingleLock lock(&config->GetLock());
        config->SetModified(SERVICE_MODIFIED_TPX);
        CServiceTPXConfig &tpx = config->GetTPXConfig();
        if (profile == CServiceTPXConfig::PROFILE_NONE) {
            tpx.SetSelectedProfile(profile);
        } else if (profile >= CServiceTPXConfig::PROFILE_IN_OFFICE && profile <= CServiceTPXConfig::PROFILE_UNAVAILABLE) {
            // Profiles 1 to 4 map to elements 0 to 3; the range test above keeps the index inside
            // the table.
            const SExpressProfile &express = kExpressProfiles[profile - 1];
            if (express.isValid(tpx)) {
                tpx.SetSelectedProfile(profile);
                // Marked in addition to the general bit: the selection and the chosen profile's
                // own settings are tracked separately.
                config->SetModified(express.bit);
            } else {
                incomplete = &express;
            }
        }
    }
    // An incomplete profile sends nothing now; its express profile bit goes with the next change.
    if (incomplete != nullptr)
        ShowServicePage(incomplete->page);
    else
        SendClientsChange();
    return true;
}

bool CApplicationController::ToggleAnywhereLocation(const std::string &phoneNumber)
{
    // The dialog's Anywhere page holds its own copy of the locations: its OK would save that
    // copy over this change.
    if (m_servicesDialogVisible)
        return false;
    CServiceConfig *config = CServiceConfig::GetInstance();
    {
        CSingleLock lock(&config->GetLock());
        config->SetModified(SERVICE_MODIFIED_VY);
        config->GetVYConfig().ToggleLocationActive(phoneNumber);
    }
    // Called after the lock is released, like the other changes, since it also notifies the
    // toolbar.
    SendClientsChange();
    return true;
}

void CApplicationController::GetAnywhereLocations(CServiceVYConfig::LocationMap &locations)
{
    CServiceConfig *config = CServiceConfig::GetInstance();
    CSingleLock lock(&config->GetLock());
    // Copied under the lock, so the caller can walk the map while the dialog or the server changes
    // the shared one.
    locations = config->GetVYConfig().GetLocations();
}

// Dials without asking to be told when the number has been saved, so the toolbar's list is not
// refreshed on this path.
void CApplicationController::Dial(const std::string &number) { Dial(number, nullptr); }

void CApplicationController::Dial(const std::string &number, std::function<void()> saved)
{
    // The number goes out at once; its save in the dial history may wait for the settings store,
    // which another process of the user can hold for longer than any client call may wait.
    m_dataController.AddDialedNumberLater(number, std::move(saved));
    // The history receives the number as it was given. The dial-out prefix and extension length go
    // to the adapter separately, so a number dialled again from the history gets the settings in
    // force at that time.
    m_telephonyAdapter.Dial(GetDialOutPrefix(), GetVCardExtnLength(), number);
}

void CApplicationController::DialNumber(const std::string &number)
{
    // The refresh is handed over as the save's follow-up, because a toolbar rereading the list
    // right now could miss the number that is still waiting to be saved.
    Dial(number, [this] { NotifyToolbar([](IToolbarController &toolbar) { toolbar.RefreshDialMRUList(); }); });
}

void CApplicationController::AnswerCall(const std::string &callId) { m_telephonyAdapter.Answer(callId); }

void CApplicationController::EndCall(const std::string &callId) { m_telephonyAdapter.Release(callId); }

void CApplicationController::HoldCall(const std::string &callId) { m_telephonyAdapter.Hold(callId); }

void CApplicationController::UnholdCall(const std::string &callId) { m_telephonyAdapter.Retrieve(callId); }

void CApplicationController::XRefConsulted(const std::string &callId, const std::string &secondCallId)
{
    m_telephonyAdapter.TransferConsulted(callId, secondCallId);
}

void CApplicationController::TransferBlind(const std::string &callId, const std::string &number)
{
    m_telephonyAdapter.Transfer(GetDialOutPrefix(), GetVCardExtnLength(), callId, number);
}

void CApplicationController::TransferToVoiceMail(const std::string &callId)
{
    m_telephonyAdapter.TransferToVoiceMail(callId);
}

void CApplicationController::StartConference(const std::string &callId) { m_telephonyAdapter.Conference(callId); }

void CApplicationController::EndConference() { m_telephonyAdapter.ReleaseConference(); }

void CApplicationController::SpeedDial8(const std::string &code) { Dial(code); }

void CApplicationController::SpeedDial100(const std::string &code)
{
    // Puts the code from the contact controller in front: if that is "#" and the entry is "07",
    // "#07" is dialled. The speed-dial directory that ProcessZRISessionUpdate requests supplies
    // the code.
    Dial(m_contactController->GetSpeedDialCode() + code);
}

void CApplicationController::GetActiveCallHistory(int position, std::u16string &callId)
{
    std::string id;
    m_telephonyAdapter.GetActiveCallHistoryEntry(id, position);
    callId = Utf8ToUtf16(id);
}

void CApplicationController::RequestFullUpdate()
{
    const int zriState = m_sessionController.GetSessionModel().GetZRIState();
    bool hasVoiceMessages = false;
    bool voiceMessagingAvailable = false;
    bool callLogs = false;
    CServiceConfig *config = CServiceConfig::GetInstance();
    {
        // Read before the toolbar lock is taken. The three flags come from one hold of the
        // configuration's lock, so they belong together.
        CSingleLock lock(&config->GetLock());
        const CServiceTelephonyConfig &telephony = config->GetTelephonyConfig();
        hasVoiceMessages = telephony.HasVoiceMessages();
        voiceMessagingAvailable = telephony.GetVoiceMessagingAvailable();
        callLogs = telephony.IsCallLogsEnabled();
    }
    // One hold of the lock: a client attached meanwhile gets the whole state or none of it.
    NotifyToolbar([&](IToolbarController &toolbar) {
        // Unlike the values gathered above, the session state and the two dialog flags are read at
        // the moment of telling.
        toolbar.SessionStateChanged(m_sessionState);
        toolbar.ServicesStateChanged(zriState);
        toolbar.OptionsDialogVisible(m_optionsDialogVisible);
        toolbar.ServicesDialogVisible(m_servicesDialogVisible);
        toolbar.AllServicesChanged(config);
        toolbar.ServiceConfigChanged(SERVICE_ID_CALL_HISTORY, callLogs ? kServiceActive : kServiceInactive);
        toolbar.VoiceMailUpdated(hasVoiceMessages, voiceMessagingAvailable);
    });
}

bool CApplicationController::RemovesCallLog(bool deleteAll, const std::string &missedIds,
                                            const std::string &receivedIds, const std::string &placedIds)
{
    return m_contactController->ClearCallLogs(deleteAll, missedIds, receivedIds, placedIds);
}

void CApplicationController::GetCallLogsLocalized(std::string &text) { text = GetCallLogsLocalizedText(); }

void CApplicationController::GetUserName(std::u16string &userName)
{
    userName = Utf8ToUtf16(GetOptionsConfig().GetAccountsConfig().GetUsername());
}

void CApplicationController::GetSearchMRUList(std::list<std::u16string> &list)
{
    const std::vector<std::u16string> keys = m_dataController.GetSearchKeys();
    list.assign(keys.begin(), keys.end());
}

void CApplicationController::GetDialMRUList(std::list<std::string> &list)
{
    const std::vector<std::string> numbers = m_dataController.GetDialedNumbers();
    list.assign(numbers.begin(), numbers.end());
}

void CApplicationController::GetConferenceCallsIDs(std::list<std::string> &callIds)
{
    std::vector<std::string> ids;
    m_callController.GetConferenceCalls(ids);
    callIds.assign(ids.begin(), ids.end());
}

// Timers and the network.

void CApplicationController::OnKeepAliveTimer() { m_sessionController.RequestServerStatus(); }

void CApplicationController::TestConnection()
{
    // There is no point in testing a connection that has no registered session on it.
    if (m_sessionState != SP_LOGGED_IN)
        return;
    CSingleLock lock(&m_threadLock);
    bool idle = false;
    // The running flag is tried last, so a refusal because of stopping does not leave it set.
    // While one test runs, further requests are dropped.
    if (m_stopping || m_loginsStopped || !m_linkTestRunning.compare_exchange_strong(idle, true))
        return;
    if (!StartWorkerLocked([this] {
            RunLinkTest();
            // Cleared when the test ends, and below when no thread could be started; otherwise no
            // later test would ever run.
            m_linkTestRunning = false;
        }))
        m_linkTestRunning = false;
}

void CApplicationController::RunLinkTest()
{
    // Filled by the request and passed on to the wait and to the drop, so all three steps concern
    // the same request.
    CSocketManager::SAnswerMark mark;
    if (!m_sessionController.RequestServerAnswer(mark)) {
        LogEntry(LOG_INFO, kClass, "TestConnection", "No request to test the connection with: the keep-alive watches it.");
        return;
    }
    // Ends early when the answer comes, and when the connection ends (a shutdown closes it).
    if (m_socketManager.WaitForAnswer(mark, kLinkTestDeadlineMs))
        return;
    LogEntry(LOG_WARNING, kClass, "TestConnection",
             "The server did not answer within " + std::to_string(kLinkTestDeadlineMs / 1000) +
                 " s: the connection is taken for lost.");
    m_socketManager.DropUnansweringConnection(mark);
}

// Fires when a login got no answer within the time ConnectAndLogin set. The disconnect is finished
// before the time-out is marked, so a login started in response does not meet the old connection.
void CApplicationController::OnDisconnectTimer()
{
    HANDLE closed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    // A platform wait: the user-interface thread keeps serving what workers send it meanwhile.
    if (StartDisconnectThread(closed))
        WaitForSingleObject(closed, INFINITE);
    CloseHandle(closed);
    m_sessionController.MarkLoginTimeout();
}

void CApplicationController::OnNetworkChanged()
{
    // No network detection thread runs in this process: a network that is back starts a login.
    StartLoginThread(false);
}

// Session changes.

void CApplicationController::ProcessSessionUpdate(CSessionModelUpdated *event)
{
    switch (event->GetUpdateType()) {
    case CSessionModel::kKTPStateChanged:
        ProcessKTPSessionUpdate(event);
        break;
    case CSessionModel::kZRIStateChanged:
        ProcessZRISessionUpdate(event);
        break;
    case CSessionModel::kServerVersionChanged:
        OnServerVersion(event->GetServerVersion());
        break;
    default:
        LogEntry(LOG_WARNING, kClass, "ProcessSessionUpdate",
                 "Unhandled command: " + std::to_string(event->GetUpdateType()));
        break;
    }
}

void CApplicationController::ProcessKTPSessionUpdate(CSessionModelUpdated *event)
{
    // Events from another source are ignored, so a change is not handled twice or under the wrong
    // meaning.
    if (event->GetSource() != CSessionModel::kKTPStateSource)
        return;
    switch (event->GetState()) {
    case CSessionModel::keLinkUp:
        OnKTPConnected();
        return;
    case CSessionModel::keLinkLoggedOut:
        OnKTPDisconnected();
        return;
    case CSessionModel::keLinkLoggingIn:
        SetSessionState(SP_ATTEMPTING_LOGIN);
        return;
    case CSessionModel::keLinkFailed:
        break;
    default:
        return;
    }
    if (ITimerCallback *timers = m_timerCallback) {
        timers->StopDisconnectTimer();
        m_sessionController.GetSessionModel().SetZRIState(CSessionModel::keLinkFailed);
    }
    IErrorCallback *errors = m_errorCallback;
    if (errors == nullptr)
        return;
    const int reason = event->GetReason();
    // Set before OnKTPDisconnected, which leaves a login error standing but would turn any other
    // signed-in or attempting state into "not logged in" and hide the failure.
    SetSessionState(SP_LOG_IN_ERROR);
    LogEntry(LOG_INFO, kClass, "ProcessKTPSessionUpdate", "Error ID: " + std::to_string(reason));
    // Called before the message, as the message may start a new login. The disconnect is announced
    // by then, so that login waits for it instead of using the closing connection.
    OnKTPDisconnected();
    // A failure without a reason has been shown as a state change and needs no message.
    if (reason == CSessionController::kReasonNone)
        return;
    for (const SFailureMessage &failure : kFailureMessages) {
        if (failure.reason == reason) {
            (errors->*failure.message)();
            return;
        }
    }
    if (reason == kReasonSignedInElsewhere) {
        // Registered once for the process; the same text yields the same message number in the
        // window that listens for it. The message is posted, so this thread does not wait for the
        // user to close the box.
        static const UINT fireErrorMessage = RegisterWindowMessage("WM_FIRE_ERROR_MESSAGE");
        PostMessage(GetMainWindowHandle(), fireErrorMessage, 0, 0);
    } else if (reason == CSessionController::kReasonLogInAgain) {
        LogInAgainAsTheServerAsks(*errors);
    } else {
        LogEntry(LOG_WARNING, kClass, "ProcessKTPSessionUpdate", "Unhandled error ID: " + std::to_string(reason));
    }
}

// Three outcomes: stop and tell the user, log in after a delay, or log in at once. The pacing
// object decides from the time of each request, which keeps a server that asks again and again
// from causing an endless run of logins.
void CApplicationController::LogInAgainAsTheServerAsks(IErrorCallback &errors)
{
    const CForcedLoginPacing::SStep step = m_forcedLogins.OnRequest(m_clock->Now());
    const std::string request = "The server asked for a new login (" + std::to_string(step.request) +
                                " in a row, each within a minute of the last login)";
    if (step.stop) {
        LogEntry(LOG_WARNING, kClass, "ProcessKTPSessionUpdate",
                 request + ": no login is started until the user logs in again.");
        errors.OnRepeatedLoginRequests();
    } else if (step.delay > 0) {
        LogEntry(LOG_WARNING, kClass, "ProcessKTPSessionUpdate",
                 request + ": the login starts in " + std::to_string(step.delay / 1000) + " s.");
        // The delay is in milliseconds; the log divides it, so 30000 reads as 30 s. A login the
        // user starts meanwhile replaces this one.
        StartLoginThreadAfter(step.delay);
    } else {
        StartLoginThread(false);
    }
}

void CApplicationController::OnKTPConnected()
{
    SetSessionState(SP_LOGGED_IN);
    const CConfigData config = GetConfigData();
    // Applied again at each login, as the configuration and the options may have changed since
    // Initialize.
    m_callController.SetAutoAnswer(config.GetAutoAnswerLA());
    m_contactController->ConfigureDirectories(GetOptionsConfig(), this);
    // Begins the second stage; when the services link is up, ProcessZRISessionUpdate continues
    // from there.
    m_sessionController.LoginToServices();
    ITimerCallback *timers = m_timerCallback;
    // Zero or a negative value means no keep-alive timer.
    if (config.GetKeepAlive() > 0) {
        if (timers != nullptr)
            timers->StartKeepAliveTimer(config.GetKeepAlive());
        else
            LogEntry(LOG_WARNING, kClass, "OnKTPConnected", "No Timer Callback set.");
    }
    if (timers != nullptr) {
        // Every supported system reports its network state: the offline tick always runs.
        timers->StartOfflineTimer(kOfflineTimerInterval);
        // The server has answered, so the time-out that ConnectAndLogin started must not fire and
        // close the new session.
        timers->StopDisconnectTimer();
    }
}

// Used for a logout as well as for a failed login, so it has to cope with a session that never
// came up and with timers that were never started.
void CApplicationController::OnKTPDisconnected()
{
    const int state = m_sessionState;
    // A login error is kept as it is, and a state that is already "not logged in" is not announced
    // a second time.
    if (state != SP_NOT_LOGGED_IN && state != SP_LOG_IN_ERROR)
        SetSessionState(SP_NOT_LOGGED_IN);
    ITimerCallback *timers = m_timerCallback;
    if (timers != nullptr)
        timers->StopDisconnectTimer();
    m_callController.Reset();
    // Never closed here: this runs on the reader thread, which the close waits for.
    StartDisconnectThread();
    if (timers != nullptr) {
        timers->StopKeepAliveTimer();
        timers->StopOfflineTimer();
    }
    // The dialog is open, so this toggle closes it: its settings belong to the session that has
    // ended.
    if (m_servicesDialogVisible)
        RequestServicesDialog();
}

// Gives the protocol managers the server's version before handing them to the controllers, so none
// of these receives a manager still set for an earlier server.
void CApplicationController::OnServerVersion(const std::string &version)
{
    m_socketManager.SetServerVersion(version);
    m_ktpManager.SetServerVersion(version);
    m_sessionController.SetKTPManager(&m_ktpManager);
    m_callController.SetKTPManager(&m_ktpManager);
    // A text this short is not parsed for a major version: the steps below are skipped and the
    // service controllers keep the manager they had.
    if (version.size() < 2)
        return;
    const int major = CUtils::GetMajorVersion(version);
    if (ISessionCallback *session = m_sessionCallback)
        session->OnServerVersion(kServerVersionCode, version);
    // Major version 11 sets the flag for every account here; from 12 on, the profile event alone
    // decides.
    if (major < kFirstVersionWithVoiceMessagingFlag) {
        {
            CServiceConfig *config = CServiceConfig::GetInstance();
            CSingleLock lock(&config->GetLock());
            config->GetTelephonyConfig().SetVoiceMessagingEnabled(true);
        }
        AnnounceCallLogsState();
    }
    m_zriManager.SetServerVersion(version, GetConfigData().GetGroupDirectoryOnly());
    m_serviceController.SetZRIManager(&m_zriManager);
    m_contactController->SetZRIManager(&m_zriManager);
    m_callController.SetZRIManager(&m_zriManager);
    m_sessionController.SetZRIManager(&m_zriManager);
}

void CApplicationController::ProcessZRISessionUpdate(CSessionModelUpdated *event)
{
    // Only the link coming up matters here; other states of the services link are not passed on by
    // this method.
    if (event->GetState() != CSessionModel::keLinkUp)
        return;
    SetServicesSessionState(CSessionModel::keLinkUp);
    RequestDirectory(kSpeedDialDirectory, kNoRequester); // for the speed-dial code: no client asked
    const COptionsConfig options = GetOptionsConfig();
    const std::string language = event->GetLanguageCode();
    // Does nothing unless the user wants the language to follow the server and the server's
    // language differs from the current one, so the message does not appear at every login.
    if (!options.GetGeneralConfig().GetLangSync() || language == options.GetGeneralConfig().GetLangExt())
        return;
    {
        // Changes the live options only, not the snapshot compared above. The new language reaches
        // the settings store with the next save of these options, at the latest the one in
        // Shutdown.
        CSingleLock lock(&m_optionsLock);
        m_options.GetGeneralConfig().SetLangExt(language);
    }
    if (IErrorCallback *errors = m_errorCallback)
        errors->OnLanguageChanged(language);
}
