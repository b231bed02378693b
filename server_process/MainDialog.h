#pragma once
// The base of the server's hidden main window: the one window of the process, which owns the
// application controller and answers it (and the two dialogs) through the eight callback
// interfaces. It keeps the session state display, the controller's timers, the options and
// reconnect handling, the power events and the handshake between an open error message and the
// shutdown. The concrete window (CQX_Vst_Ent_SPDlg) builds the controller and the dialogs at
// start-up and takes them apart at its destruction.
//
// Threads: the window lives on the user-interface thread, where its messages, timers and the
// automation object's calls run. The controller's worker threads (login, disconnect, the socket
// reader) call the callbacks: a session state is posted, the options request is sent, and what
// touches a dialog runs on the window's thread as a sent message. Timers may be armed from any
// thread. Every wait of the window's thread serves the messages that other threads send it.
//
// Session states are numbered in the order the controller tells them. The user's session states
// arrive posted and the services link-up's state sent, and a sent call overtakes the messages
// still queued (the window's thread may be waiting in a call to a client meanwhile): the services
// dialog takes a state only when it is not older than the last it took, so an "attempting login"
// handled late never follows the link-up's "logged in".

#include "server_process/ApplicationControllerAccess.h"
#include "server_process/CallPopupManager.h"
#include "server_process/ErrorMessages.h"
#include "server_process/ProxyFileCompare.h"

#include "control/ApplicationCallback.h"
#include "control/DataCallback.h"
#include "control/ErrorCallback.h"
#include "control/OptionsConfigCallback.h"
#include "control/ServiceConfigCallback.h"
#include "control/SessionCallback.h"
#include "control/TelephonyCallback.h"
#include "control/TimerCallback.h"

#include "platform/sync/CriticalSection.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ModalRun.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class CApplicationController;
class COptionsVstEntDialog;
class CServicesVstEntDialog;
class CStringTable;
class ITimerEventCallback;

class CMainDialog : public CDialog,
                    public ITelephonyCallback,
                    public IApplicationCallback,
                    public IErrorCallback,
                    public ITimerCallback,
                    public IServiceConfigCallback,
                    public IDataCallback,
                    public ISessionCallback,
                    public IOptionsConfigCallback {
public:
    // The window's own messages.
    static constexpr UINT WM_SESSIONSTATE = WM_USER + 1;
    static constexpr UINT WM_SHOWPOPUP = WM_USER + 3;
    static constexpr UINT WM_CLOSEPOPUP = WM_USER + 4;
    static constexpr UINT WM_SHUTDOWNDONE = WM_USER + 5;
    // The registered ones: "ShowOptionsDialog" (sent) and "WM_FIRE_ERROR_MESSAGE" (posted).
    static UINT ShowOptionsDialogMessage();
    static UINT FireErrorMessage();

    // The controller's timers.
    static constexpr UINT_PTR kKeepAliveTimer = 1000;
    static constexpr UINT_PTR kDisconnectTimer = 1001;
    static constexpr UINT_PTR kFirstTypedTimer = 1002;
    static constexpr UINT_PTR kLastTypedTimer = 1006;
    static constexpr UINT_PTR kReconnectTimer = 1007;
    static constexpr UINT_PTR kOfflineTimer = 1008;

    // The static that names the session state.
    static constexpr int kSessionStateId = 1002;

    CMainDialog(UINT templateId, CWnd *parent);
    ~CMainDialog() override;

    // The automation object's way to the controller: null before start-up and after destruction.
    virtual IApplicationControllerAccess *GetApplicationController();
    // A stand-in that the automation object reaches in place of an own controller (not owned).
    void SetApplicationController(IApplicationControllerAccess *controller) { m_accessStandIn = controller; }
    // The controller the window owns, or null.
    CApplicationController *GetController() const { return m_pController.get(); }

    int GetSessionState() const { return m_sessionState; }
    bool IsReconnectWaitArmed() const { return m_reconnectWaitArmed; }
    // True once the controller's shutdown has begun.
    bool IsShuttingDown();

    // Message hooks.
    virtual LRESULT OnShutdownMessage(WPARAM wParam, LPARAM lParam);
    virtual void OnAppStartup() {}
    // WM_SHOWPOPUP / WM_CLOSEPOPUP: wParam the popup's serial, lParam the popup. Only a popup
    // still listed under that serial is shown or closed, so a late or second message does
    // nothing. A popup whose control cannot be made is unlisted and deleted.
    virtual LRESULT OnShowPopupMessage(WPARAM wParam, LPARAM lParam);
    virtual LRESULT OnClosePopupMessage(WPARAM wParam, LPARAM lParam);
    // The popup control's click (x and y in picture pixels): a button's action, or a click on
    // the body answers the call.
    virtual void OnPopupClick(const std::string &popupId, short button, short shift, float x, float y);
    // Opens the web screen pop of the popup's call.
    void LaunchWebPop(CCallPopup *popup);
    CCallPopupManager &GetPopupManager() { return m_popupManager; }

    // WM_SESSIONSTATE: wParam the state, lParam its number (0 for a state sent without one, which
    // counts as the newest).
    LRESULT OnSessionStateMessage(WPARAM state, LPARAM number);
    LRESULT OnShowOptionsDialog(WPARAM show, LPARAM);
    LRESULT OnPowerBroadcast(WPARAM event, LPARAM);
    LRESULT OnFireErrorMessage(WPARAM, LPARAM);
    virtual void DispatchTimer(UINT_PTR id);

    // ITelephonyCallback, on the controller's thread: the call's popup is prepared here and
    // shown or closed on the window's thread. This version's popups have every optional button
    // disabled; the concrete window enables them by the options.
    void OnCallAdded(std::string callId, int callState, CQXContact *contact, int personality,
                     SUserProfile *profile) override;
    // Closes the call's popup unless it still rings (1, 7) or is held (3).
    void OnCallUpdated(std::string callId, int callState, BSTR remoteName, std::string remoteNumber) override;
    void OnCallRemoved(std::string callId) override;

    // IApplicationCallback
    void ShowOptionsDialog(bool show) override;
    void ShowServicesDialog(bool show) override;
    void ShowServicePage(int serviceCode) override;
    void ShowOptionsPage(int page) override;
    // Called once by the controller's shutdown: no session or call reaches the window any more,
    // the automation object is detached, and an open error message is waited for.
    void Shutdown() override;
    void SetCredentialsRequired(bool required) override;
    // True while any error message is open.
    bool IsDisconnectSuppressed() override { return m_openErrorBoxes > 0; }

    // IErrorCallback: each message shows on the calling thread. Outside auto-reconnect mode the
    // login errors ask whether to retry; in it they show nothing and try again by themselves.
    void OnCertificateError() override;
    void EndCertificateQuestion() override;
    void OnServiceUnavailable() override;
    void OnUnknownError() override;
    void OnInvalidCredentials() override;
    void OnNetworkFailure() override;
    void OnAccountDisabled() override;
    void OnConnectionLost() override;
    void OnIncompatibleVersion() override;
    void OnIncompatibleVersionAlt() override;
    void OnSignedInElsewhere() override;
    void OnLoginTimeout() override;
    void OnRepeatedLoginRequests() override;
    void OnSettingsNotRead() override;
    void OnSocketsCreationFailed() override;
    // The server's profile changed the user-interface language: a notice naming the language.
    void OnLanguageChanged(std::string languageCode) override;
    // A message with a "More" link that unfolds the details; only the text when `count` (the
    // services that failed) is 2 or more.
    void ShowMessageWithMore(std::string &text, std::string &details, int count) override;

    // ITimerCallback
    void StartKeepAliveTimer(int interval) override { SetTimer(kKeepAliveTimer, interval); }
    void StopKeepAliveTimer() override { KillTimer(kKeepAliveTimer); }
    void StartOfflineTimer(int interval) override { SetTimer(kOfflineTimer, interval); }
    void StopOfflineTimer() override { KillTimer(kOfflineTimer); }
    void StartDisconnectTimer(int interval) override { SetTimer(kDisconnectTimer, interval); }
    void StopDisconnectTimer() override { KillTimer(kDisconnectTimer); }
    void StartTypedTimer(int type, int interval) override;
    // With auto-reconnect on and no network: arms the reconnect wait unless it is armed already.
    bool ArmReconnectTimer() override;

    // IServiceConfigCallback (ShowHelp serves the options dialog too)
    bool ModifyUserServices(CServiceConfig *config) override;
    void ApplyServiceConfig() override;
    void OnServicesDialogHidden() override;
    // Starts "runHelp.bat" of the bin folder, else says that the help is missing.
    void ShowHelp() override;

    // IDataCallback: only while logged in.
    void OnServiceConfigData(CServiceConfig *config) override;

    // ISessionCallback
    void OnSessionStateChanged(int state) override;
    void OnServicesSessionState(int state) override;
    void OnServerVersion(int code, std::string version) override;

    // IOptionsConfigCallback
    bool ApplyOptions(COptionsConfig *options) override;
    // Logs in again at once unless an error message is open or the network is down (then the
    // reconnect wait is armed); only when not logged in or after a login error.
    void Reconnect() override;
    void OnOptionsDialogHidden() override;

protected:
    // The controller, owned from now on; its timer side becomes the timer sink.
    void TakeController(std::unique_ptr<CApplicationController> controller);
    // Deletes the controller (its destructor waits for its threads).
    void DeleteController();
    // Shows an error message on the calling thread while logins and the login time-out are held
    // back; `cancelsReconnectWait` first ends an armed reconnect wait. The answer, or nothing when
    // the process began to shut down meanwhile: then the shutdown is told that the box closed and
    // the caller runs no follow-up. Boxes on several threads may be open at once.
    std::optional<int> ShowGuardedBox(const std::string &text, UINT type, bool cancelsReconnectWait);
    // The call-added rules of both windows: nothing with popups off; a call that no longer rings
    // closes its popup; otherwise a new popup replaces the call's older one. `byOptions` enables
    // the optional buttons by the options and shows nothing while Outlook contacts still load.
    void AddCallPopup(const std::string &callId, int callState, const CQXContact *contact, int personality,
                      const SUserProfile *profile, bool byOptions);
    // Runs `task` on the window's thread (at once when called there).
    void OnWindowThread(const std::function<void()> &task);
    // The silent update check, once per process at the first logged-in state that has a usable
    // proxy configuration: fetches the published version file and starts the updater when it is
    // newer.
    virtual void CheckForUpdate();

    COptionsVstEntDialog *m_pOptionsDlg = nullptr;   // embedded in the concrete window
    CServicesVstEntDialog *m_pServicesDlg = nullptr; // embedded in the concrete window
    ITimerEventCallback *m_pTimerSink = nullptr;
    CStringTable *m_languageModule = nullptr;
    bool m_updateCheckPending = true;
    CProxyFileCompare m_updateFile; // the update check's fetch
    // Nonzero: popup clicks are ignored.
    int m_popupClickLock = -1;

    // Tells the user of each registry hive that could not be read so far (its file and what is
    // wrong with it: the settings it holds were not read, and nothing in it was changed), and of
    // each write that failed but for one that only did not wait for another process
    // (HiveFaultsForTheUser).
    void ShowHiveFaults();

private:
    class CControllerAccess;
    // Has the window's thread close the call's popup, if it has one.
    void ClosePopupOfCall(const std::string &callId);
    void SendClosePopup(CCallPopup *popup, std::uint64_t serial);
    void KillReconnectWait();
    // Hands the state to the services dialog unless a newer one reached it first.
    void TellServicesDialog(int state, std::uint64_t number);
    std::optional<int> ShowErrorMessage(EErrorMessage message);
    // The message; Retry logs in at once, anything else does nothing.
    void ShowWithRetry(EErrorMessage message);
    // A login thread, unless the user edits the options in auto-reconnect mode.
    void RestartLogin(bool delayed);
    bool AutoReconnectOption() const;
    // The notice that applied options change the language, over the options dialog.
    void ShowLanguageNotice(const COptionsConfig &edited);
    void OnReconnectTick();
    // The system woke up: the connection is tested, and with auto-reconnect a lost session logs
    // in again.
    void OnResume();

    std::unique_ptr<CApplicationController> m_pController;
    CCallPopupManager m_popupManager;
    std::unique_ptr<CControllerAccess> m_controllerAccess;
    IApplicationControllerAccess *m_accessStandIn = nullptr;
    HANDLE m_shutdownEvent; // auto reset: an error box closed during the shutdown
    bool m_shuttingDown = false; // guarded by m_shutdownLock
    CCriticalSection m_shutdownLock;
    CModalRun m_certificateQuestion; // the question open on a login thread
    std::atomic<bool> m_shutdownDone{false};
    std::atomic<int> m_sessionState{0};
    std::atomic<std::uint64_t> m_sessionStateNumbers{0}; // the last number given to a session state
    std::uint64_t m_servicesStateNumber = 0; // of the last state the services dialog took; window's thread
    std::atomic<int> m_openErrorBoxes{0}; // changed under m_shutdownLock when a box closes
    std::atomic<bool> m_reconnectWaitArmed{false};
};
