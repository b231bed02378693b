#pragma once
// The spine of the server process: owns the protocol managers, the socket manager, every
// sub-controller and adapter, the working options and the password-change page; wires them at
// start-up; logs in and out on worker threads; and turns the changes of the models into calls on
// the main window's callbacks and on the automation object's IToolbarController.
//
// Threads: the user-interface thread (the automation object's requests, the timers, the option
// changes), login threads (one per StartLoginThread), disconnect threads, the socket reader (the
// server's documents) and the contact search threads all call in. The options and the
// application settings sit under one lock and are handed out as copies; the session state, the
// flags, the certificate answer and the callback pointers are atomic, and the session state is
// told under a lock of its own, so that the state told last is the state held. Every worker
// thread is kept until it has ended; destruction stops them, waits for them and closes the
// connection before any part that a handler uses goes away.

#include "connection/KTPManager.h"
#include "connection/NetworkDetectionThread.h"
#include "connection/SocketManager.h"
#include "control/CallController.h"
#include "control/ChangePasswordPage.h"
#include "control/CredentialsController.h"
#include "control/ForcedLoginPacing.h"
#include "control/LoginClock.h"
#include "control/ServiceController.h"
#include "control/SessionController.h"
#include "control/SocketAdapter.h"
#include "control/TelephonyAdapter.h"
#include "control/TimerEventCallback.h"
#include "control/ToolbarOperationsProvider.h"
#include "control/ApplicationDataController.h"
#include "core/ConfigData.h"
#include "core/Observer.h"
#include "core/OptionsConfig.h"
#include "core/ServiceFlags.h"
#include "dataprotocol/ZRIManager.h"
#include "directories/ContactController.h"
#include "directories/ContactNotificationSink.h"
#include "directories/DiallingSettings.h"
#include "platform/sync/CriticalSection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CCallUpdateEvent;
class CQXContact;
class CServiceConfig;
class CTelephonyModelUpdated;
class CSessionModelUpdated;
class IApplicationCallback;
class IDataCallback;
class IErrorCallback;
class ISessionCallback;
class ITelephonyCallback;
class ITimerCallback;
class IToolbarController;

class CApplicationController : public IObserver,
                               public ITimerEventCallback,
                               public INetworkEventCallback,
                               public IToolbarOperationsProvider,
                               public IContactNotificationSink,
                               public IDiallingSettings {
public:
    // The session states, as the automation contract numbers them (ESPSessionState).
    enum ESessionState {
        SP_NOT_LOGGED_IN = 0,
        SP_ATTEMPTING_LOGIN = 1,
        SP_LOGGED_IN = 2,
        SP_ATTEMPTING_LOGOUT = 3,
        SP_ATTEMPTING_RELOGIN = 4,
        SP_LOG_IN_ERROR = 5,
    };
    // The identity this client gives the server in the registration and with every call action.
    static constexpr const char *kApplicationId = "QX";
    // Where the settings store finds the product and the server program.
    static constexpr const char *kProductKeyName = "QX Vistrel";
    static constexpr const char *kServerFileName = "QX_Vistrel_SP.exe";
    // How long the link test after a wake-up waits for the server's answer before the connection
    // is taken for lost (TestConnection).
    static constexpr DWORD kLinkTestDeadlineMs = 5000;
    // The answers to an untrusted server certificate (the socket manager's).
    enum { kCertificateRefuse = 0, kCertificateContinueOnce = 1, kCertificateTrust = 2, kCertificateNotAsked = 3 };

    // `contacts`: the contact controller to own (a plain one when null); `clock`: the time of the
    // login rules (the machine's monotonic clock when null).
    explicit CApplicationController(std::unique_ptr<CContactController> contacts = nullptr,
                                    std::unique_ptr<ILoginClock> clock = nullptr);
    // Stops and waits for every worker thread, closes the connection, detaches from the models.
    ~CApplicationController() override;
    CApplicationController(const CApplicationController &) = delete;
    CApplicationController &operator=(const CApplicationController &) = delete;

    // Virtual operations, in the order the subclass relies on.
    void Update(int subjectId, IStateChangedEvent *event) override;
    // A call was added to the switchboard; the subclass reports it.
    virtual void OnCallAdded(const std::string & /*callId*/, int /*callState*/, const std::u16string & /*name*/,
                             const std::string & /*number*/, int /*personality*/)
    {
    }
    // The services this client offers; the subclass sets them.
    virtual void GetEnabledServices(SServiceFlags & /*flags*/) {}
    // Opens the caller's contact in Outlook; the subclass does it.
    virtual void OpenContactForNumber(const std::string & /*countryCode*/, CQXContact & /*contact*/) {}
    virtual bool IsOutlookDirectoryReady();
    virtual void OnCallUpdated(const std::string &callId, int callState, const std::u16string &name,
                               const std::string &number, int personality, bool localAlerting);
    virtual std::string GetSpPort();
    virtual bool IsDefaultMode();
    // Null detaches the automation object.
    virtual void SetToolbarController(IToolbarController *controller);

    // The main window's callbacks, set before Initialize (not owned; null allowed).
    void SetSessionCallback(ISessionCallback *callback) { m_sessionCallback = callback; }
    void SetErrorCallback(IErrorCallback *callback) { m_errorCallback = callback; }
    void SetDataCallback(IDataCallback *callback) { m_dataCallback = callback; }
    void SetTimerCallback(ITimerCallback *callback) { m_timerCallback = callback; }
    void SetApplicationCallback(IApplicationCallback *callback) { m_applicationCallback = callback; }
    void SetTelephonyCallback(ITelephonyCallback *callback) { m_telephonyCallback = callback; }
    // The password-change dialog, owned from now on; handed to the session controller by
    // Initialize.
    void SetChangePasswordPage(std::unique_ptr<IChangePasswordPage> page);

    // Reads the installation folder and the log settings and opens the log files; before
    // Initialize.
    void InitializeLogging();
    // The wiring at start-up; once, after the callbacks are set.
    void Initialize();

    // Applying options: the plain account and proxy passwords into their stored forms, then the
    // options saved and the directories configured from them. False when the save did not land:
    // the directories then stay as the stored options configured them.
    bool EncryptStoredPasswords(COptionsConfig &options);

    COptionsConfig GetOptionsConfig() const;
    CConfigData GetConfigData() const;
    int GetRetryInterval() const;
    bool IsAutoReconnect() const { return m_autoReconnect; }
    void SetAutoReconnect(bool on) { m_autoReconnect = on; }
    int GetSessionState() const { return m_sessionState; }
    // Stores the state and tells the main window and the automation object.
    void SetSessionState(int state);
    // Tells them the state held, storing nothing: a request refused at once (a login while
    // registered, a logout the time rule ignores) leaves the clients a clear state. Announcements
    // are told one at a time, each with the state held when it is told: what they are told last
    // is the state held, whichever threads stored states meanwhile.
    void AnnounceSessionState();
    void SetServicesSessionState(int state);
    void AnnounceCallLogsState();
    // Sends the services marked in the modification mask; nothing when it is 0.
    bool ModifyUserServices();
    void ApplyServiceConfig();
    // Tells the main window and the automation object of the whole service configuration.
    void OnServiceConfigChanged(CServiceConfig *config);
    void SetOptionsDialogVisible(bool visible);
    void SetServicesDialogVisible(bool visible);
    bool IsOptionsDialogVisible() const { return m_optionsDialogVisible; }
    bool IsServicesDialogVisible() const { return m_servicesDialogVisible; }
    // The user's answer to an untrusted certificate, for the next login.
    void SetSslExceptionAction(int action) { m_certificateAnswer = action; }
    int GetSslExceptionAction() const { return m_certificateAnswer; }
    bool IsCallLogsEnabled();
    bool IsVoiceMessagingAvailable();

    // Login and logout.
    // Releases any delayed login thread still waiting, then starts a login thread that logs in
    // at once or after the retry interval. Nothing once the controller stops.
    void StartLoginThread(bool delayed);
    // The settings check and the login attempt; on a login thread. A second login while one
    // runs ends at once. A connection that could not be made is reported once this login has
    // ended, so that a login the user's answer starts (Retry, a trusted certificate) runs.
    void LoginNow();
    // The error message for a connection that could not be made; null otherwise.
    using ErrorReport = void (IErrorCallback::*)();
    ErrorReport ConnectAndLogin(const std::string &userName, const std::string &password);
    // Waits for every login and disconnect thread started so far.
    void WaitForWorkerThreads();

    // Call reports (from Update).
    void OnCallRemoved(const std::string &callId);
    void OnCallControlInfo(const std::string &callId, int controls);
    void OnSwitchboardCleared();

    // Session changes (from Update).
    void ProcessSessionUpdate(CSessionModelUpdated *event);
    void ProcessKTPSessionUpdate(CSessionModelUpdated *event);
    void ProcessZRISessionUpdate(CSessionModelUpdated *event);
    void OnKTPConnected();
    void OnKTPDisconnected();
    void OnServerVersion(const std::string &version);

    // After the system woke up: while logged in, asks the server for an answer on a worker thread
    // and, when none comes within kLinkTestDeadlineMs, ends the connection as a lost one (the
    // network may have dropped it meanwhile without a word), which logs in again as after any
    // lost connection or tells the user. Nothing while a test runs or the controller stops.
    void TestConnection();

    // ITimerEventCallback
    void OnKeepAliveTimer() override;
    void OnDisconnectTimer() override;
    // INetworkEventCallback
    void OnNetworkChanged() override;

    // IToolbarOperationsProvider.
    // Unless an error message holds logins back: the auto-reconnect flag from the options and an
    // immediate login thread.
    void Login() override;
    // Logs out of both protocols unless the last accepted logout is more recent than the login
    // interval.
    void Logout() override;
    void RequestOptionDialog() override;
    void RequestServicesDialog() override;
    // The directory requests: false when the contact controller refuses the search (too many
    // wait). The call history only while the call logs are enabled (false otherwise).
    bool RequestCallHistory(LONG requester) override;
    bool RequestGroupDirectory(LONG requester) override;
    bool RequestPersonalDirectory(LONG requester) override;
    bool RequestSpeedDials(LONG requester) override;
    // An empty text is refused; else the search, the text into the search history and the clients
    // told to refresh it.
    bool RequestSearch(const std::u16string &text, LONG requester) override;
    void GetOptionsConfig(COptionsConfig &config) override;
    void GetCurrentCalls(std::list<std::shared_ptr<CCallNode>> &calls) override;
    // The service toggles do nothing while the services dialog is open (it edits the same
    // records) and answer false. A service that lacks what it needs to be switched on opens the
    // dialog on its page instead and tells the clients, so that they reset their toggle. A change
    // sent (here, with the express profile and the Anywhere location) is told to every client.
    bool ToggleCFA() override;
    bool ToggleCFB() override;
    bool ToggleCFNA() override;
    bool ToggleDND() override;
    bool ToggleRemoteOffice() override;
    bool ToggleSimRing() override;
    // Switches nothing: the services dialog on the Anywhere page.
    bool ToggleAnywhere() override;
    bool ToggleCLIDBlocking() override;
    // Like the toggles, nothing (false) while the services dialog is open. An express profile whose
    // settings are incomplete opens its page; the express profile bit then stays in the mask and
    // goes with the next change sent.
    bool ChangeTarvexProfile(int profile) override;
    // Dial, then the clients told to refresh the dialled-number history.
    void DialNumber(const std::string &number) override;
    void AnswerCall(const std::string &callId) override;
    void EndCall(const std::string &callId) override;
    void HoldCall(const std::string &callId) override;
    void UnholdCall(const std::string &callId) override;
    void XRefConsulted(const std::string &callId, const std::string &secondCallId) override;
    // The number with the dialling rules.
    void TransferBlind(const std::string &callId, const std::string &number) override;
    void TransferToVoiceMail(const std::string &callId) override;
    void StartConference(const std::string &callId) override;
    void EndConference() override;
    // The code is dialled as it stands.
    void SpeedDial8(const std::string &code) override;
    // The speed-dial prefix of the server's last speed-dial answer (none before it), then the code.
    void SpeedDial100(const std::string &code) override;
    void GetActiveCallHistory(int position, std::u16string &callId) override;
    // Nothing while no automation object is attached.
    void RequestFullUpdate() override;
    bool RemovesCallLog(bool deleteAll, const std::string &missedIds, const std::string &receivedIds,
                        const std::string &placedIds) override;
    void GetCallLogsLocalized(std::string &text) override;
    void GetAnywhereLocations(CServiceVYConfig::LocationMap &locations) override;
    // Like the toggles, nothing (false) while the services dialog is open: its Anywhere page would
    // save its own copy of the locations over the change. An unknown number changes no location.
    bool ToggleAnywhereLocation(const std::string &phoneNumber) override;
    void GetUserName(std::u16string &userName) override;
    void GetSearchMRUList(std::list<std::u16string> &list) override;
    void GetDialMRUList(std::list<std::string> &list) override;
    void GetConferenceCallsIDs(std::list<std::string> &callIds) override;
    // Dialled with the dialling rules; the number goes into the dialled-number history on the
    // history's writer thread (`saved` runs there once it is saved or its failure logged), so a
    // busy settings store never holds the dial or the clients' calls.
    void Dial(const std::string &number);
    void Dial(const std::string &number, std::function<void()> saved);
    // Before destruction, once: no login starts from here on; logs out, disconnects, waits for
    // every login and disconnect thread, saves the options (without the user name or password
    // the user chose not to keep) and closes the log last, so every step above is logged.
    void Shutdown() override;

    // IContactNotificationSink. A directory result becomes its directory's page for its requester
    // in the user's profile folder (UTF-8 from the wide document, windows-1252 or the language's
    // code page from the narrow one), announced to the clients with the requester; nothing while
    // no automation object is attached.
    void OnDirectoryResultUtf8(int kind, const std::u16string &xml, LONG requester) override;
    void OnDirectoryResultPieces(int kind, std::span<const std::string_view> xml, LONG requester) override;
    void OnDirectoryResult(int kind, const std::string &xml, LONG requester) override;
    // The server cannot read the speed dials: both lists are marked unavailable and sent.
    void OnSpeedDialsUnavailable() override;

    // IDiallingSettings, for the call history.
    std::string GetNationalPrefix() override;
    std::string GetDialOutPrefix() override;
    int GetVCardExtnLength() override;

    // The owned parts, for the main window and for tests.
    CSessionController &GetSessionController() { return m_sessionController; }
    CCallController &GetCallController() { return m_callController; }
    CServiceController &GetServiceController() { return m_serviceController; }
    CContactController &GetContactController() { return *m_contactController; }
    CSocketManager &GetSocketManager() { return m_socketManager; }
    CZRIManager &GetZRIManager() { return m_zriManager; }
    CSocketAdapter &GetSocketAdapter() { return m_socketAdapter; }

protected:
    // Stops and waits for every thread that calls into the controller (workers, the reader, the
    // searches); once. A subclass's destructor calls it first, so no thread makes a virtual call
    // while the object is being taken apart.
    void StopActivity();
    // The mode word: 0 in the server process's controller.
    void SetMode(int mode) { m_mode = mode; }
    // Calls `notify` with the attached automation object, if any, under the lock that
    // SetToolbarController takes, so a detached object is never called afterwards. The lock is
    // held only while the object posts its event.
    template <class Notify> void NotifyToolbar(Notify notify)
    {
        CSingleLock lock(&m_toolbarLock);
        if (m_toolbar != nullptr)
            notify(*m_toolbar);
    }
    ITelephonyCallback *TelephonyCallback() const { return m_telephonyCallback; }

private:
    void OnServiceModelEvent(IStateChangedEvent *event);
    void OnSwitchboardEvent(const CCallUpdateEvent &event);
    void OnTelephonyModelEvent(const CTelephonyModelUpdated &event);
    bool IsToolbarAttached();
    // Announces a directory page written at `path` for its requester; nothing for "" (no page).
    void ShowDirectoryPage(const std::string &path, LONG requester);
    // The user's profile, whose folder holds the pages.
    std::string Profile();
    // A search of the directory with the options' search time-out, for the requester; false when
    // the contact controller refuses it.
    bool RequestDirectory(int directory, LONG requester, const std::u16string &text = std::u16string());
    // The toggle of the service of that mask bit (core/ServiceConfig.h).
    bool ToggleService(std::uint32_t bit);
    // The services dialog made visible (when it is not) on that page.
    void ShowServicePage(int page);
    // A change a client made in the service configuration: sent, and the configuration told to
    // the main window and the clients as it now stands.
    void SendClientsChange();
    // The options dialog on the page that lacks a setting, asking for credentials.
    void AskForSettings(int page);
    // StartLoginThread with the wait given: none logs in at once.
    void StartLoginThreadAfter(std::optional<DWORD> delay);
    // Runs one login thread.
    void RunLoginThread(std::optional<DWORD> delay, std::uint64_t generation);
    // The link test's thread (TestConnection).
    void RunLinkTest();
    // The server ended the session asking for a new login: a login, at once or paced
    // (control/ForcedLoginPacing.h), or the message that logging in has stopped.
    void LogInAgainAsTheServerAsks(IErrorCallback &errors);
    // Starts a thread that closes the connection (marked as closing at once); false once the
    // controller stops. `done` is signalled when it has closed.
    bool StartDisconnectThread(HANDLE done = nullptr);
    // Starts a worker thread and keeps it; false once the controller stops. The caller holds
    // m_threadLock.
    bool StartWorkerLocked(std::function<void()> body);
    void StopWorkerThreads();
    void DetachFromModels();
    int LoginInterval() const;

    // Owned parts, in the order of construction.
    CKTPManager m_ktpManager;
    CZRIManager m_zriManager;
    CSocketManager m_socketManager;
    CSessionController m_sessionController;
    CApplicationDataController m_dataController;
    CCallController m_callController;
    CServiceController m_serviceController;
    CConfigData m_configData; // guarded by m_optionsLock
    // The last accepted logout on m_clock's time, until a login begins after it (only repeated
    // logouts are held apart); guarded by m_logoutLock.
    std::optional<ULONGLONG> m_lastLogout;
    CSocketAdapter m_socketAdapter;
    CTelephonyAdapter m_telephonyAdapter;
    CCredentialsController m_credentialsController;
    COptionsConfig m_options; // guarded by m_optionsLock
    std::unique_ptr<CContactController> m_contactController;
    std::unique_ptr<IChangePasswordPage> m_changePasswordPage;

    std::unique_ptr<ILoginClock> m_clock;
    CForcedLoginPacing m_forcedLogins; // on m_clock's time
    CCriticalSection m_toolbarLock;
    IToolbarController *m_toolbar = nullptr; // guarded by m_toolbarLock
    // Held while the session state is read and told (AnnounceSessionState); taken before
    // m_toolbarLock.
    CCriticalSection m_sessionAnnounceLock;
    mutable CCriticalSection m_optionsLock;
    std::mutex m_logoutLock;
    // What the socket manager opens the connection with: refreshed from the working options by
    // the one login thread that holds the login-in-progress flag, just before it connects.
    COptionsConfig m_socketOptions;

    std::atomic<ISessionCallback *> m_sessionCallback{nullptr};
    std::atomic<IErrorCallback *> m_errorCallback{nullptr};
    std::atomic<IDataCallback *> m_dataCallback{nullptr};
    std::atomic<ITimerCallback *> m_timerCallback{nullptr};
    std::atomic<IApplicationCallback *> m_applicationCallback{nullptr};
    std::atomic<ITelephonyCallback *> m_telephonyCallback{nullptr};

    std::atomic<int> m_certificateAnswer{kCertificateNotAsked};
    std::atomic<bool> m_loginInProgress{false};
    std::atomic<bool> m_optionsDialogVisible{false};
    std::atomic<bool> m_servicesDialogVisible{false};
    std::atomic<bool> m_autoReconnect{false};
    std::atomic<int> m_sessionState{SP_NOT_LOGGED_IN};
    std::atomic<int> m_mode{0};

    // A delayed login thread logs in only while its generation is the newest; the login event
    // (manual reset) wakes the ones waiting when a newer one starts, and for good on stopping.
    HANDLE m_loginEvent = nullptr;
    HANDLE m_stopEvent = nullptr; // manual reset; set when the controller stops
    std::atomic<std::uint64_t> m_loginGeneration{0};
    CCriticalSection m_threadLock; // guards m_threads and the change of m_stopping
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_linkTestRunning{false};
    std::atomic<bool> m_loginsStopped{false}; // set by Shutdown under m_threadLock
    std::vector<HANDLE> m_threads; // every worker thread not yet reaped
    bool m_initialized = false;
    bool m_activityStopped = false; // the destroying thread's
};
