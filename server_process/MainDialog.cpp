/*
 * Drives the main window of the server process, which stands between the application controller
 * and the user. The controller's callbacks come in through the callback methods; those that touch
 * popups or dialogs are mostly passed on as window messages or tasks to the thread that owns the
 * window. Popups belong to m_popupManager and travel in messages as a pointer with a serial
 * number. Error boxes are counted while open, and that count holds back the login time-out,
 * Reconnect and Shutdown. The controller has to be handed over with TakeController before most
 * methods do anything; without it they return early.
 */
#include "server_process/MainDialog.h"

#include "server_process/WebPopUrl.h"

#include "control/ApplicationController.h"
#include "core/FileUtils.h"
#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "core/ServiceConfig.h"
#include "dialogs/CustomMessageBox.h"
#include "dialogs/OptionsVstEntDialog.h"
#include "dialogs/ServicesVstEntDialog.h"
#include "server_process/SSlErroInfoDialog.h"

#include "connection/NetworkDetectionThread.h"

#include "platform/ole/ControlContainer.h"
#include "platform/registry/HiveFaultLog.h"
#include "platform/sync/Process.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/Focus.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/RegisteredMessages.h"
#include "platform/ui/TextMetric.h"

#include <cstdlib>
#include <iterator>

namespace {

constexpr const char *kClass = "MainDialog";
constexpr int kLoggedIn = CApplicationController::SP_LOGGED_IN;
constexpr int kCaptionString = 10100;
constexpr int kHelpMissingString = 153;
constexpr int kHelpReinstallString = 154;
constexpr int kMoreString = 10130;
constexpr int kLanguageChangesString = 189;
constexpr int kAppliedAtRestartString = 191;
constexpr int kAfterProfileSyncString = 278;
constexpr const char *kHelpScript = "runHelp.bat";
// The voice-messaging greeting-only service: the services dialog shows every service but this.
constexpr std::size_t kGreetingOnlyService = 15;

// What the state static shows for each session state; any other state is "UNKNOWN".
struct SSessionStateName {
    int state;
    const char *name;
};
constexpr SSessionStateName kSessionStateNames[] = {
    {CApplicationController::SP_NOT_LOGGED_IN, "NOT_LOGGED_IN"},
    {CApplicationController::SP_ATTEMPTING_LOGIN, "ATTEMPTING_LOGIN"},
    {CApplicationController::SP_LOGGED_IN, "LOGGED_IN"},
    {CApplicationController::SP_ATTEMPTING_LOGOUT, "ATTEMPTING_LOGOUT"},
    {CApplicationController::SP_LOG_IN_ERROR, "LOG_IN_ERROR"},
};

const char *SessionStateName(int state)
{
    for (const SSessionStateName &entry : kSessionStateNames)
        if (entry.state == state)
            return entry.name;
    return "UNKNOWN";
}

// Call states that keep a popup open: alerting (1, 7, 8) and, for an update, held (3). A call of
// personality 0 first rings here as "local alerting" (8): that first ring shows its popup too.
constexpr int kAlerting = 1;
constexpr int kRemotelyAlerting = 7;
constexpr int kLocallyAlerting = 8;
constexpr int kHeld = 3;
constexpr int kOutgoing = 1;
constexpr int kTerminating = 2; // the personality of a call that can go to voice mail

bool IsRinging(int state)
{
    return state == kAlerting || state == kRemotelyAlerting || state == kLocallyAlerting;
}

// The popup's buttons as the log names them, by index.
const char *PopupButtonName(int index)
{
    static constexpr const char *kNames[] = {"Voice Mail", "Web Pop", "V Card", "End Call", "Close", "ButtonsNum"};
    // An index outside 0 to 5 gives "None" instead of reading past the table; 3, for example,
    // gives "End Call".
    return index >= 0 && index < static_cast<int>(std::size(kNames)) ? kNames[index] : "None";
}

// Power events: the system goes to sleep (the dialogs are taken for hidden) or wakes up.
enum class EPowerAction { Suspend, Resume };
struct SPowerEvent {
    WPARAM event;
    EPowerAction action;
};
// OnPowerBroadcast takes the first entry whose number matches. An event that is not listed here is
// ignored.
constexpr SPowerEvent kPowerEvents[] = {
    {0, EPowerAction::Suspend},  // query suspend
    {4, EPowerAction::Suspend},  // suspend
    {5, EPowerAction::Suspend},  // standby
    {10, EPowerAction::Suspend}, // power status change
    {1, EPowerAction::Resume},   // query standby
    {6, EPowerAction::Resume},   // resume critical
    {7, EPowerAction::Resume},   // resume suspend
    {8, EPowerAction::Resume},   // resume standby
    {18, EPowerAction::Resume},  // resume automatic
};

} // namespace

// The automation object's view of the owned controller.
class CMainDialog::CControllerAccess : public IApplicationControllerAccess {
public:
    explicit CControllerAccess(CApplicationController &controller) : m_controller(controller) {}
    IToolbarOperationsProvider *GetToolbarOperationsProvider() override { return &m_controller; }
    void SetToolbarController(IToolbarController *controller) override
    {
        m_controller.SetToolbarController(controller);
    }

private:
    // Held by reference, not owned: DeleteController drops this object before it deletes the
    // controller.
    CApplicationController &m_controller;
};

// The system gives every program that registers the same string the same message number, so the
// text is the contract with the senders. The number is known only at run time, hence a function
// that keeps it after the first call.
UINT CMainDialog::ShowOptionsDialogMessage()
{
    static const UINT message = RegisterWindowMessage("ShowOptionsDialog");
    return message;
}

UINT CMainDialog::FireErrorMessage()
{
    static const UINT message = RegisterWindowMessage("WM_FIRE_ERROR_MESSAGE");
    return message;
}

// m_shutdownEvent is auto-reset and starts unsignalled, so one wait in Shutdown uses up one signal
// and the loop there has to test the count of open boxes again. The handlers below are registered
// while no controller exists yet, which is why each path tests for one when it runs.
CMainDialog::CMainDialog(UINT templateId, CWnd *parent)
    : CDialog(templateId, parent), m_shutdownEvent(CreateEvent(nullptr, FALSE, FALSE, nullptr))
{
    std::string baseDirectory;
    int capBytes = 0;
    int level = LOG_INFO;
    bool trafficLog = false;
    GetBaseDirectoryAndLogSettings(CApplicationController::kProductKeyName, baseDirectory, capBytes, level,
                                   trafficLog);
    SetBaseDirectory(baseDirectory);
    SetLogOptions(level, capBytes);

    OnMessage(WM_SESSIONSTATE, [this](WPARAM wParam, LPARAM lParam) { return OnSessionStateMessage(wParam, lParam); });
    OnMessage(WM_SHOWPOPUP, [this](WPARAM wParam, LPARAM lParam) { return OnShowPopupMessage(wParam, lParam); });
    OnMessage(WM_CLOSEPOPUP, [this](WPARAM wParam, LPARAM lParam) { return OnClosePopupMessage(wParam, lParam); });
    OnMessage(WM_SHUTDOWNDONE, [this](WPARAM wParam, LPARAM lParam) { return OnShutdownMessage(wParam, lParam); });
    OnMessage(WM_POWERBROADCAST, [this](WPARAM wParam, LPARAM lParam) { return OnPowerBroadcast(wParam, lParam); });
    OnMessage(WM_TIMER, [this](WPARAM wParam, LPARAM) {
        DispatchTimer(wParam);
        return LRESULT(0);
    });
    OnMessage(WM_HELP, [this](WPARAM, LPARAM) {
        ShowHelp();
        return LRESULT(TRUE);
    });
    OnMessage(ShowOptionsDialogMessage(),
              [this](WPARAM wParam, LPARAM lParam) { return OnShowOptionsDialog(wParam, lParam); });
    OnMessage(FireErrorMessage(), [this](WPARAM wParam, LPARAM lParam) { return OnFireErrorMessage(wParam, lParam); });
    // The control hands over its numbers by pointer. A click with any of the four missing is
    // dropped, because OnPopupClick needs the values themselves.
    OnControlEvent(CPopupalertctl1::kControlId, CPopupalertctl1::kClickEvent,
                   [this](const std::string &popupId, short *button, short *shift, float *x, float *y) {
                       if (button && shift && x && y)
                           OnPopupClick(popupId, *button, *shift, *x, *y);
                   });

    using Operation = void (IToolbarOperationsProvider::*)();
    const struct {
        UINT id;
        Operation operation;
    } buttons[] = {
        {1000, &IToolbarOperationsProvider::Login},
        {1001, &IToolbarOperationsProvider::Logout},
        {1003, &IToolbarOperationsProvider::RequestOptionDialog},
        {1004, &IToolbarOperationsProvider::RequestServicesDialog},
    };
    // The member pointer is copied into each handler, since the table is gone once the constructor
    // returns. The controller is looked up at the click, not here: it arrives later through
    // TakeController and may be gone again by then.
    for (const auto &button : buttons)
        OnCommand(button.id, [this, operation = button.operation] {
            if (m_pController)
                (m_pController.get()->*operation)();
        });
}

// The controller is deleted here in the body, while the members its callbacks reach still exist;
// left to the member destructors, the moment would depend on the order of declaration.
CMainDialog::~CMainDialog()
{
    DeleteController();
    CloseHandle(m_shutdownEvent);
}

IApplicationControllerAccess *CMainDialog::GetApplicationController()
{
    if (m_accessStandIn != nullptr)
        return m_accessStandIn;
    return m_controllerAccess.get();
}

// Read under the lock with which Shutdown sets the flag and ShowGuardedBox tests it.
bool CMainDialog::IsShuttingDown()
{
    CSingleLock lock(&m_shutdownLock);
    return m_shuttingDown;
}

// The controller must not be null: it is dereferenced at once for the automation object's view.
// The view and the timer sink are raw references to it, so both are set only after the move.
void CMainDialog::TakeController(std::unique_ptr<CApplicationController> controller)
{
    m_pController = std::move(controller);
    m_controllerAccess = std::make_unique<CControllerAccess>(*m_pController);
    m_pTimerSink = m_pController.get();
}

// The reverse of TakeController: the timer sink and the automation view point into the controller
// and go first, so a timer tick that comes later finds a null sink. A second call does nothing.
void CMainDialog::DeleteController()
{
    m_pTimerSink = nullptr;
    m_controllerAccess.reset();
    m_pController.reset();
}

// The task is captured by reference, and the callers' lambdas capture their own locals the same
// way. This works only because the task has finished when RunOnWindowThread returns; a posted task
// would read dead stack variables.
void CMainDialog::OnWindowThread(const std::function<void()> &task)
{
    RunOnWindowThread(m_hWnd, [&task] {
        task();
        return LRESULT(0);
    });
}

// Message hooks.

LRESULT CMainDialog::OnShutdownMessage(WPARAM, LPARAM) { return 0; }

// The pointer may be stale by the time the message is handled, and a newer popup may even have the
// same address. It is therefore used only when the manager still holds it under this serial.
LRESULT CMainDialog::OnShowPopupMessage(WPARAM serial, LPARAM lParam)
{
    auto *popup = reinterpret_cast<CCallPopup *>(lParam);
    if (popup == nullptr || !m_popupManager.Contains(popup, serial))
        return 0;
    if (popup->Create())
        popup->Show();
    else
        m_popupManager.Take(popup, serial); // a popup that cannot be shown is not kept
    return 0;
}

// Take moves the popup out of the manager, so a second close with the same pointer and serial gets
// null and does nothing.
LRESULT CMainDialog::OnClosePopupMessage(WPARAM serial, LPARAM lParam)
{
    // Deleted on return, which destroys the control's window.
    if (std::unique_ptr<CCallPopup> popup = m_popupManager.Take(reinterpret_cast<CCallPopup *>(lParam), serial))
        popup->Close();
    return 0;
}

// Finds the popup by its call id, works out which button lies under the point and acts on it. Web
// Pop and V Card leave the popup open; the other actions end with SendClosePopup, which deletes
// it, so nothing may touch popup after that call.
void CMainDialog::OnPopupClick(const std::string &popupId, short button, short /*shift*/, float x, float y)
{
    constexpr short kPrimaryButton = 1;
    // The button value is a bit mask: 1 and 3 include the primary button and pass, 2 does not.
    // While m_popupClickLock is not zero, every click is dropped.
    if (m_popupClickLock != 0 || (button & kPrimaryButton) == 0)
        return;
    ::SetForegroundWindow(::GetDesktopWindow());
    std::uint64_t serial = 0;
    CCallPopup *popup = m_popupManager.FindByCallId(popupId, &serial);
    if (popup == nullptr)
        return;
    const int index = popup->HitTest(static_cast<int>(x), static_cast<int>(y));
    // -1 means that no button was hit. It must get past this test, because a click on the body
    // answers the call in the default branch.
    if (index != -1 && !popup->IsButtonEnabled(index)) {
        LogEntry(LOG_DEBUG, kClass, "OnPopupClick", std::string(PopupButtonName(index)) + " button is disabled. Returning");
        return;
    }
    CApplicationController *controller = m_pController.get();
    switch (index) {
    case CCallPopupManager::kVoiceMail:
        // Voice messaging may be unavailable although the button was enabled. The click then falls
        // through to AnswerCall below.
        if (controller != nullptr && controller->IsVoiceMessagingAvailable()) {
            controller->TransferToVoiceMail(popupId);
            SendClosePopup(popup, serial);
            return;
        }
        break; // answered, as a click on the body
    case CCallPopupManager::kWebPop:
        LaunchWebPop(popup);
        return;
    case CCallPopupManager::kVCard: {
        LogEntry(LOG_DEBUG, kClass, "OnPopupClick", "VCard. Calling popup->GetContact");
        // A copy, so the contact does not depend on the popup while the card is being opened.
        CQXContact contact = popup->GetContact();
        LogEntry(LOG_DEBUG, kClass, "OnPopupClick", "VCard. Got oContact. Now calling OpenVCard");
        if (controller != nullptr)
            controller->OpenContactForNumber("", contact);
        return;
    }
    case CCallPopupManager::kEndCall:
        LogEntry(LOG_DEBUG, kClass, "OnPopupClick", "End Call Clicked");
        if (controller != nullptr)
            controller->EndCall(popupId);
        // The popup closes even when there is no controller to end the call.
        SendClosePopup(popup, serial);
        return;
    case CCallPopupManager::kClose:
        SendClosePopup(popup, serial);
        return;
    default:
        break;
    }
    // Reached by a click on the body (-1), by a hit on no known button, and by Voice Mail when the
    // service is not available.
    if (controller != nullptr)
        controller->AnswerCall(popupId);
    SendClosePopup(popup, serial);
}

// Fills the address from the options with the caller's data and opens it. The popup is only read
// and stays open.
void CMainDialog::LaunchWebPop(CCallPopup *popup)
{
    if (popup == nullptr || !m_pController)
        return;
    const COptionsConfig options = m_pController->GetOptionsConfig();
    const CQXContact contact = popup->GetContact();
    CWebPopUrl url(options.GetWebPopConfig().GetWebPopURL());
    url.SetRemoteName(contact.GetAttribute("FullName"));
    url.SetRemotePhone(contact.GetAttribute("DefaultPhone"));
    url.SetUserProfile(popup->GetUserProfile());
    url.SetUser(options.GetAccountsConfig().GetUsername());
    // Only personality 1 counts as outgoing; 0, 2 and any other value are reported as "Incoming".
    url.SetCallType(popup->GetPersonality() == kOutgoing ? "Outgoing" : "Incoming");
    url.Launch();
}

// SendMessage returns only after the window's thread has handled the message, so the popup is
// already deleted when this returns. Callers on any thread must treat the pointer as dead from
// then on.
void CMainDialog::SendClosePopup(CCallPopup *popup, std::uint64_t serial)
{
    ::SendMessage(m_hWnd, WM_CLOSEPOPUP, static_cast<WPARAM>(serial), reinterpret_cast<LPARAM>(popup));
}

// A call without a popup is normal here, for example one that was never ringing or whose popup the
// user has closed; then nothing is sent.
void CMainDialog::ClosePopupOfCall(const std::string &callId)
{
    std::uint64_t serial = 0;
    if (CCallPopup *popup = m_popupManager.FindByCallId(callId, &serial))
        SendClosePopup(popup, serial);
}

// ITelephonyCallback

void CMainDialog::OnCallAdded(std::string callId, int callState, CQXContact *contact, int personality,
                              SUserProfile *profile)
{
    AddCallPopup(callId, callState, contact, personality, profile, false);
}

// Shows the popup of a ringing call, or closes the popup of one that no longer rings. With
// byOptions false, as OnCallAdded passes it, the popup is created with voice mail, web pop and V
// card all off; with true, the options and the call decide on each.
void CMainDialog::AddCallPopup(const std::string &callId, int callState, const CQXContact *contact, int personality,
                               const SUserProfile *profile, bool byOptions)
{
    if (!m_pController)
        return;
    const COptionsConfig options = m_pController->GetOptionsConfig();
    if (!options.GetGeneralConfig().GetUseToast())
        return;
    std::uint64_t olderSerial = 0;
    CCallPopup *older = m_popupManager.FindByCallId(callId, &olderSerial);
    // Held counts as not ringing here: state 3 closes an older popup, while OnCallUpdated would
    // keep it.
    if (!IsRinging(callState)) {
        if (older != nullptr)
            SendClosePopup(older, olderSerial);
        return;
    }
    bool voiceMail = false;
    bool webPop = false;
    bool vCard = false;
    if (byOptions) {
        const COptionsOLConfig &outlook = options.GetOLConfig();
        voiceMail = m_pController->IsVoiceMessagingAvailable() && personality == kTerminating;
        webPop = !options.GetWebPopConfig().GetWebPopURL().empty();
        // The null test has to come before the attribute is read, since a call may arrive without
        // a contact.
        vCard = outlook.GetOlIntegration() && contact != nullptr && !contact->GetAttribute("DefaultPhone").empty() &&
                outlook.GetOutlookOptions().GetPreferredCLIDLookup();
    }
    // The unique_ptr owns the popup until it is released to the manager, so the return below
    // simply discards it. The older popup, if there is one, is left open in that case.
    std::unique_ptr<CCallPopup> popup(m_popupManager.CreatePopup(personality, contact ? *contact : CQXContact(),
                                                                 callId, voiceMail, webPop, vCard, profile));
    // While the Outlook contacts still load, the caller may yet be found there: no popup.
    if (byOptions && !m_pController->IsOutlookDirectoryReady())
        return;
    // One popup per call: a repeated ring replaces the older popup instead of stacking a second.
    if (older != nullptr)
        SendClosePopup(older, olderSerial);
    // The serial is read while this method still owns the popup. Once Add has run, a close can
    // delete it before WM_SHOWPOPUP is handled; OnShowPopupMessage then finds the pair unknown and
    // ignores it.
    const std::uint64_t serial = popup->GetSerial();
    CCallPopup *shown = popup.release();
    m_popupManager.Add(shown);
    ::SendMessage(m_hWnd, WM_SHOWPOPUP, static_cast<WPARAM>(serial), reinterpret_cast<LPARAM>(shown));
}

// An update never opens a popup, it only closes one. States 1, 3, 7 and 8 leave it open; a state
// such as 2 closes it.
void CMainDialog::OnCallUpdated(std::string callId, int callState, BSTR, std::string)
{
    if (!IsRinging(callState) && callState != kHeld)
        ClosePopupOfCall(callId);
}

void CMainDialog::OnCallRemoved(std::string callId) { ClosePopupOfCall(callId); }

// Runs at a login while a check is pending. It sets up the proxy, the updater path and the current
// version, then starts the fetch, which goes on by itself through the socket's notifications.
void CMainDialog::CheckForUpdate()
{
    if (!m_updateCheckPending || !m_pController)
        return;
    const CConfigData config = m_pController->GetConfigData();
    // Version and revision are joined with a dot: version "2.1" with revision 7 becomes "2.1.7".
    const std::string current = config.GetVersion() + "." + std::to_string(config.GetRevision());
    // Ends whatever an earlier fetch left open before the proxy settings of the same object are
    // changed.
    m_updateFile.Close();

    // The proxy kinds of the options, in `proxyType` order.
    static constexpr struct {
        // The position in the table is the option's value, so the order must not change: 0 is
        // SOCKS4 and 3 is the HTTP proxy. Only the last two are given a user name and password.
        int type;
        bool authenticates;
    } kProxyKinds[] = {{CAsyncProxySocket::kSocks4, false},
                       {CAsyncProxySocket::kSocks4a, false},
                       {CAsyncProxySocket::kSocks5, true},
                       {CAsyncProxySocket::kHttp11, true}};
    const COptionsProxyConfig proxy = m_pController->GetOptionsConfig().GetProxyConfig();
    // -1 stands for a proxy that is switched off; it fails the range test below, just as an
    // unknown type such as 4 does, and both lead to a direct connection.
    const int kind = proxy.GetUseProxy() ? proxy.GetProxyType() : -1;
    if (kind >= 0 && kind < static_cast<int>(std::size(kProxyKinds))) {
        if (proxy.GetProxyServer().empty())
            return; // tried again at the next login
        // Text that does not start with a number gives port 0.
        const int port = std::atoi(proxy.GetProxyPort().c_str());
        if (kProxyKinds[kind].authenticates)
            m_updateFile.SetProxy(kProxyKinds[kind].type, proxy.GetProxyServer(), port, proxy.GetProxyUsername(),
                                  proxy.GetProxyPassword());
        else
            m_updateFile.SetProxy(kProxyKinds[kind].type, proxy.GetProxyServer(), port);
    } else {
        m_updateFile.SetProxy(CAsyncProxySocket::kNoProxy);
    }
    // The path and the version go in before OpenFile, because the answer is handled later, after
    // this method has returned.
    m_updateFile.SetUpdaterPath(config.GetInstallUpdaterPath());
    m_updateFile.SetCurrentVersion(current);
    m_updateFile.OpenFile(config.GetUpdateURL());
    // Cleared whatever OpenFile returned: once a fetch has been tried, later logins do not repeat
    // it unless the flag is set again.
    m_updateCheckPending = false;
}

// Handles what OnSessionStateChanged posted, on the window's thread: it stores the state, shows
// it, and passes it on to the dialogs.
LRESULT CMainDialog::OnSessionStateMessage(WPARAM state, LPARAM number)
{
    const int sessionState = static_cast<int>(state);
    m_sessionState = sessionState;
    SetDlgItemText(kSessionStateId, SessionStateName(sessionState));
    if (sessionState == kLoggedIn)
        CheckForUpdate();
    UpdateData(FALSE);
    if (m_pOptionsDlg != nullptr)
        m_pOptionsDlg->SetSessionState(sessionState);
    // The services dialog is not told of a login from here. That state can reach it through
    // OnServicesSessionState, which takes its numbers from the same counter.
    if (sessionState != kLoggedIn)
        TellServicesDialog(sessionState, static_cast<std::uint64_t>(number));
    return 0;
}

// Keeps the dialog from going back to an older state. Sent messages are handled ahead of posted
// ones: if state number 5 is still queued when number 6 is sent, 6 is shown first and 5 is then
// dropped because 5 < 6. Number 0 means unnumbered and skips the test.
void CMainDialog::TellServicesDialog(int state, std::uint64_t number)
{
    if (m_pServicesDlg == nullptr)
        return;
    if (number != 0) {
        if (number < m_servicesStateNumber)
            return; // overtaken by a newer state
        m_servicesStateNumber = number;
    }
    m_pServicesDlg->SetSessionState(state);
}

LRESULT CMainDialog::OnShowOptionsDialog(WPARAM show, LPARAM)
{
    if (m_pOptionsDlg == nullptr)
        return 0;
    if (show == 0) {
        m_pOptionsDlg->ShowDialog(SW_HIDE);
        return 0;
    }
    // Loaded again at each showing, so the dialog starts from the controller's current options and
    // not from what it showed last time.
    if (m_pController)
        m_pOptionsDlg->SetConfig(m_pController->GetOptionsConfig());
    // The user edits the options now: no automatic login meanwhile.
    KillReconnectWait();
    SetCredentialsRequired(false);
    m_pOptionsDlg->ShowDialog(SW_SHOW);
    return 0;
}

LRESULT CMainDialog::OnPowerBroadcast(WPARAM event, LPARAM)
{
    for (const SPowerEvent &entry : kPowerEvents) {
        if (entry.event != event)
            continue;
        if (entry.action == EPowerAction::Resume) {
            OnResume();
        } else {
            LogEntry(LOG_DEBUG, kClass, "OnPowerBroadcast", "system setting changed");
            // Only the controller's notes of what is visible change here; the dialogs themselves
            // are not told to hide.
            if (m_pController) {
                m_pController->SetOptionsDialogVisible(false);
                m_pController->SetServicesDialogVisible(false);
            }
        }
        break;
    }
    return 0;
}

void CMainDialog::OnResume()
{
    LogEntry(LOG_DEBUG, kClass, "OnPowerBroadcast", "system in resume status");
    if (!m_pController)
        return;
    // The network may have dropped the connection while the system slept, without a word.
    m_pController->TestConnection();
    if (!m_pController->GetOptionsConfig().GetGeneralConfig().GetAutoReconnect())
        return;
    LogEntry(LOG_DEBUG, kClass, "OnPowerBroadcast", "system in autoconnect");
    Reconnect();
}

// Lets a sender of the registered message bring up the signed-in-elsewhere box without access to
// this object.
LRESULT CMainDialog::OnFireErrorMessage(WPARAM, LPARAM)
{
    OnSignedInElsewhere();
    return 0;
}

// Timers.

void CMainDialog::DispatchTimer(UINT_PTR id)
{
    // Typed timers fire once: whatever its type, the timer gives the sink the same call and is
    // then killed.
    if (id >= kFirstTypedTimer && id <= kLastTypedTimer) {
        if (m_pTimerSink != nullptr)
            m_pTimerSink->OnReservedTimer();
        KillTimer(id);
        return;
    }
    switch (id) {
    // The keep-alive timer is not killed here and goes on ticking.
    case kKeepAliveTimer:
        if (m_pTimerSink != nullptr)
            m_pTimerSink->OnKeepAliveTimer();
        break;
    case kDisconnectTimer:
        // Killed before the sink is called, so a disconnect timer that the sink starts anew is not
        // stopped by this tick.
        KillTimer(kDisconnectTimer);
        // An open error message holds the time-out back.
        if (m_pTimerSink != nullptr && !IsDisconnectSuppressed())
            m_pTimerSink->OnDisconnectTimer();
        break;
    case kReconnectTimer:
        OnReconnectTick();
        break;
    // Makes the same call as the keep-alive tick, but only while the network is down.
    case kOfflineTimer:
        if (m_pTimerSink != nullptr && !IsNetworkAvailable())
            m_pTimerSink->OnKeepAliveTimer();
        break;
    default:
        break;
    }
}

// One tick of the reconnect wait. Offline, it sets the timer again with the current retry interval
// and leaves m_reconnectWaitArmed true, so ArmReconnectTimer cannot start a second wait. Online,
// it ends the wait and logs in.
void CMainDialog::OnReconnectTick()
{
    KillTimer(kReconnectTimer);
    if (!m_pController)
        return;
    if (!IsNetworkAvailable()) {
        SetTimer(kReconnectTimer, m_pController->GetRetryInterval());
        return;
    }
    m_reconnectWaitArmed = false;
    // Marks the coming login as automatic: OnServiceUnavailable, OnConnectionLost and
    // OnLoginTimeout then go on without asking the user.
    m_pController->SetAutoReconnect(true);
    m_pController->StartLoginThread(false);
}

// Type n runs as timer kDisconnectTimer + n. Type 0 would be the disconnect timer itself and is
// refused, as is any type beyond the last reserved id.
void CMainDialog::StartTypedTimer(int type, int interval)
{
    if (type >= 1 && type <= static_cast<int>(kLastTypedTimer - kDisconnectTimer))
        SetTimer(kDisconnectTimer + type, interval);
}

// Returns true only when this very call started the wait. It is false when the option is off, when
// the network is up, or when a wait is already running.
bool CMainDialog::ArmReconnectTimer()
{
    if (!m_pController || !m_pController->GetOptionsConfig().GetGeneralConfig().GetAutoReconnect() ||
        IsNetworkAvailable())
        return false;
    bool armed = false;
    // Test and set in one step: when two threads report a lost connection together, only one of
    // them sets the timer.
    if (!m_reconnectWaitArmed.compare_exchange_strong(armed, true))
        return false;
    SetTimer(kReconnectTimer, m_pController->GetRetryInterval());
    return true;
}

// The exchange lets only the caller that finds the wait armed kill the timer; a call without a
// wait has no effect.
void CMainDialog::KillReconnectWait()
{
    if (m_reconnectWaitArmed.exchange(false))
        KillTimer(kReconnectTimer);
}

// IApplicationCallback

void CMainDialog::ShowOptionsDialog(bool show)
{
    ::SendMessage(m_hWnd, ShowOptionsDialogMessage(), show ? 1 : 0, 0);
}

void CMainDialog::ShowServicesDialog(bool show)
{
    CServiceConfig *config = CServiceConfig::GetInstance();
    {
        // The lock ends with this block, before the change to the window's thread. Held any
        // longer, it would block for good if that thread needed the same lock to finish the task.
        CSingleLock lock(&config->GetLock());
        SServiceFlags flags;
        // The flags are set in full each time, also when the dialog is being hidden: every service
        // on, then number 15 off.
        flags.flags.fill(true);
        flags[kGreetingOnlyService] = false;
        config->SetServiceFlags(flags);
    }
    OnWindowThread([&] {
        if (m_pServicesDlg == nullptr)
            return;
        m_pServicesDlg->UpdateServiceConfig(config);
        m_pServicesDlg->ShowDialog(show ? SW_SHOW : SW_HIDE);
    });
}

// Without a dialog the request is lost; it is not kept for a dialog created later. ShowOptionsPage
// behaves the same way.
void CMainDialog::ShowServicePage(int serviceCode)
{
    OnWindowThread([&] {
        if (m_pServicesDlg != nullptr)
            m_pServicesDlg->SelectService(serviceCode);
    });
}

void CMainDialog::ShowOptionsPage(int page)
{
    OnWindowThread([&] {
        if (m_pOptionsDlg != nullptr)
            m_pOptionsDlg->SelectPage(page);
    });
}

void CMainDialog::SetCredentialsRequired(bool required)
{
    OnWindowThread([&] {
        if (m_pOptionsDlg != nullptr)
            m_pOptionsDlg->SetCredentialsRequired(required);
    });
}

// Stops the callbacks, then waits until no guarded error box is open. The exchange makes later or
// simultaneous calls return at once, without waiting for the first to finish.
void CMainDialog::Shutdown()
{
    if (m_shutdownDone.exchange(true))
        return;
    {
        // ShowGuardedBox lowers its count and tests this flag under the same lock. A box that
        // closed earlier is already off the count, and one that closes later signals the event, so
        // the wait below cannot miss the last box.
        CSingleLock lock(&m_shutdownLock);
        m_shuttingDown = true;
    }
    // The shutdown waits for the login threads: none may wait for a person.
    m_certificateQuestion.Close();
    if (m_pController) {
        // The callbacks are detached before the wait, so the controller does not bring new events
        // to this window while it is closing.
        m_pController->SetSessionCallback(nullptr);
        m_pController->SetTelephonyCallback(nullptr);
        m_pController->SetToolbarController(nullptr);
    }
    // Each box signals the event as it closes; the waits serve what the boxes' threads send.
    while (IsDisconnectSuppressed())
        WaitForSingleObject(m_shutdownEvent, INFINITE);
    SendMessage(WM_SHUTDOWNDONE);
}

// Shows a box that holds back the time-out and the shutdown while it is open. The result is empty
// when the shutdown began meanwhile; it then equals neither IDRETRY nor IDCANCEL, so the callers
// start nothing more.
std::optional<int> CMainDialog::ShowGuardedBox(const std::string &text, UINT type, bool cancelsReconnectWait)
{
    const std::string caption = ResourceLoader::GetString(kCaptionString);
    if (cancelsReconnectWait)
        KillReconnectWait();
    // Counted, not flagged: with boxes open on two threads, the first to close must not let the
    // login time-out act or the shutdown go on while the other is still open.
    ++m_openErrorBoxes;
    const int answer = ::MessageBox(m_hWnd, text.c_str(), caption.c_str(), type);
    // Taken only after the box has closed. Held while it was open, it would stop Shutdown from
    // setting its flag.
    CSingleLock lock(&m_shutdownLock);
    --m_openErrorBoxes;
    if (m_shuttingDown) {
        SetEvent(m_shutdownEvent);
        return std::nullopt;
    }
    return answer;
}

std::optional<int> CMainDialog::ShowErrorMessage(EErrorMessage message)
{
    const SErrorMessage &entry = ErrorMessageFor(message);
    return ShowGuardedBox(ErrorMessageText(entry), entry.style, entry.cancelsReconnectWait);
}

// An empty answer does not equal IDRETRY, so no login starts once the shutdown has begun.
void CMainDialog::ShowWithRetry(EErrorMessage message)
{
    if (ShowErrorMessage(message) == IDRETRY && m_pController)
        m_pController->StartLoginThread(false);
}

void CMainDialog::RestartLogin(bool delayed)
{
    // The user edits the options meanwhile; the dialog's reconnect logs in when done.
    if (m_pOptionsDlg != nullptr && ::IsWindowVisible(m_pOptionsDlg->m_hWnd) && m_pController->IsAutoReconnect())
        return;
    m_pController->StartLoginThread(delayed);
}

// Needs a controller; both callers test for one first.
bool CMainDialog::AutoReconnectOption() const
{
    return m_pController->GetOptionsConfig().GetGeneralConfig().GetAutoReconnect();
}

// IErrorCallback

void CMainDialog::EndCertificateQuestion() { m_certificateQuestion.End(); }

// Asks the user about the server's certificate and stores the answer in the controller as refuse,
// trust or continue once. The dialog object has to outlive the question, because the check box is
// read from it afterwards.
void CMainDialog::OnCertificateError()
{
    CSSlErroInfoDialog dialog(&m_certificateQuestion);
    // After the shutdown has begun the question is not asked: it ends as No at once.
    INT_PTR answer = IDCANCEL;
    if (m_certificateQuestion.Claim()) {
        answer = dialog.DoModal();
        m_certificateQuestion.Release();
    }
    // -1 is DoModal's sign that no dialog could be made. That is no answer from the user, so no
    // action is stored and no login starts.
    if (answer == -1) {
        LogEntry(LOG_ERROR, kClass, "OnCertificateError", "Dialog box could not be created!");
        return;
    }
    if (!m_pController)
        return;
    // Anything but OK counts as a refusal, including the IDCANCEL that stands when the question
    // could not be claimed. No new login is started.
    if (answer != IDOK) {
        m_pController->SetSslExceptionAction(CApplicationController::kCertificateRefuse);
        LogEntry(LOG_INFO, kClass, "OnCertificateError", "");
        return;
    }
    // A trusted certificate is pinned to this server by the connection, never trusted for others.
    if (dialog.m_bTrustPermanently) {
        m_pController->SetSslExceptionAction(CApplicationController::kCertificateTrust);
        LogEntry(LOG_INFO, kClass, "OnCertificateError",
                 "User clicked Yes and Permanenty trust this site is TRUE. Adding to windows cert store");
    } else {
        m_pController->SetSslExceptionAction(CApplicationController::kCertificateContinueOnce);
        LogEntry(LOG_INFO, kClass, "OnCertificateError", "User clicked Yes and Permanenty trust this site is FALSE.");
    }
    // Started last, so that the action is already stored when the new login needs it.
    m_pController->StartLoginThread(false);
}

// During an automatic reconnect no box appears: a delayed login follows if the option is on,
// otherwise nothing. In a login by hand the user decides: Retry logs in at once, Cancel leaves at
// most the reconnect wait, which starts only with the option on and the network down.
void CMainDialog::OnServiceUnavailable()
{
    if (!m_pController)
        return;
    const bool option = AutoReconnectOption();
    if (m_pController->IsAutoReconnect()) {
        if (option)
            RestartLogin(true);
        return;
    }
    const std::optional<int> answer = ShowErrorMessage(EErrorMessage::ServiceUnavailable);
    if (answer == IDCANCEL)
        ArmReconnectTimer();
    else if (answer == IDRETRY)
        RestartLogin(false);
}

void CMainDialog::OnUnknownError() { ShowWithRetry(EErrorMessage::UnknownError); }

void CMainDialog::OnInvalidCredentials() { ShowWithRetry(EErrorMessage::InvalidCredentials); }

void CMainDialog::OnNetworkFailure() { ShowErrorMessage(EErrorMessage::NetworkFailure); }

void CMainDialog::OnAccountDisabled() { ShowErrorMessage(EErrorMessage::AccountDisabled); }

// As in OnServiceUnavailable, the user is asked only when no automatic reconnect is under way.
// Retry here starts the login even if the options dialog is open.
void CMainDialog::OnConnectionLost()
{
    if (!m_pController)
        return;
    const bool option = AutoReconnectOption();
    if (m_pController->IsAutoReconnect()) {
        // With the network down the reconnect wait logs in once it is back.
        if (!ArmReconnectTimer() && option)
            m_pController->StartLoginThread(true);
        return;
    }
    const std::optional<int> answer = ShowErrorMessage(EErrorMessage::ConnectionLost);
    if (answer == IDCANCEL)
        ArmReconnectTimer();
    else if (answer == IDRETRY)
        m_pController->StartLoginThread(false);
}

void CMainDialog::OnIncompatibleVersion() { ShowErrorMessage(EErrorMessage::IncompatibleVersion); }

void CMainDialog::OnIncompatibleVersionAlt() { ShowErrorMessage(EErrorMessage::IncompatibleVersionAlt); }

void CMainDialog::OnSignedInElsewhere() { ShowErrorMessage(EErrorMessage::SignedInElsewhere); }

void CMainDialog::OnLoginTimeout()
{
    // An automatic login is tried again after a delay and without a box; the option itself is not
    // looked at here.
    if (m_pController && m_pController->IsAutoReconnect()) {
        m_pController->StartLoginThread(true);
        return;
    }
    ShowWithRetry(EErrorMessage::LoginTimeout);
}

void CMainDialog::OnRepeatedLoginRequests() { ShowErrorMessage(EErrorMessage::RepeatedLoginRequests); }

void CMainDialog::OnSettingsNotRead() { ShowErrorMessage(EErrorMessage::SettingsNotRead); }

void CMainDialog::OnSocketsCreationFailed()
{
    // Before the controller exists: nothing to hold back, nothing follows.
    const SErrorMessage &entry = ErrorMessageFor(EErrorMessage::SocketsCreationFailed);
    ::MessageBox(m_hWnd, ErrorMessageText(entry).c_str(), ResourceLoader::GetString(kCaptionString).c_str(),
                 entry.style);
}

// One box for each line, each waiting for the user. They are not counted as error boxes, so they
// hold back neither the login time-out nor the shutdown.
void CMainDialog::ShowHiveFaults()
{
    const std::string caption = ResourceLoader::GetString(kCaptionString);
    for (const std::string &line : platform::registry::HiveFaultsForTheUser())
        ::MessageBox(m_hWnd, line.c_str(), caption.c_str(), MB_OK | MB_ICONWARNING);
}

void CMainDialog::OnLanguageChanged(std::string languageCode)
{
    if (languageCode.empty() || !m_pController)
        return;
    const COptionsGeneralConfig general = m_pController->GetOptionsConfig().GetGeneralConfig();
    // The built-in names are tried first; the custom name is used only when its code is the one
    // that arrived. A code that matches neither shows no message.
    std::string name = LanguageDisplayName(languageCode, false);
    if (name.empty() && languageCode == general.GetLangCustomExt())
        name = general.GetLangCustomDisplayName();
    if (name.empty())
        return;
    const std::string caption = ResourceLoader::GetString(kCaptionString);
    const std::string text = ResourceLoader::GetString(kLanguageChangesString) + " " + name + " " +
                             ResourceLoader::GetString(kAfterProfileSyncString) +
                             ResourceLoader::GetString(kAppliedAtRestartString) + " " + caption + ".";
    ::MessageBox(m_hWnd, text.c_str(), caption.c_str(), MB_OK | MB_SYSTEMMODAL | MB_SETFOREGROUND | MB_TOPMOST);
}

// Takes the edited options rather than the controller's, so the notice names the language just
// chosen. An empty built-in name means a custom language, whose display name is decoded before it
// is shown.
void CMainDialog::ShowLanguageNotice(const COptionsConfig &edited)
{
    const COptionsGeneralConfig &general = edited.GetGeneralConfig();
    std::string name = LanguageDisplayName(general.GetLangExt(), true);
    if (name.empty())
        name = DecodeEscapedString(general.GetLangCustomDisplayName().c_str());
    const std::string caption = ResourceLoader::GetString(kCaptionString);
    const std::string text = ResourceLoader::GetString(kLanguageChangesString) + " " + name + "." +
                             ResourceLoader::GetString(kAppliedAtRestartString) + " " + caption + ".";
    ::MessageBox(m_pOptionsDlg != nullptr ? m_pOptionsDlg->m_hWnd : m_hWnd, text.c_str(), caption.c_str(),
                 MB_OK | MB_SETFOREGROUND);
}

void CMainDialog::ShowMessageWithMore(std::string &text, std::string &details, int count)
{
    // With several failures the details would mix them up: the text says to read the log.
    const bool more = count <= 1;
    // A count of 0 or 1 passes the label and the details on; from 2 upwards both are empty.
    CCustomMessageBox box(text, ResourceLoader::GetString(kCaptionString),
                          more ? ResourceLoader::GetString(kMoreString) : "", more ? details : "");
    box.DoModal();
}

// IServiceConfigCallback

bool CMainDialog::ModifyUserServices(CServiceConfig * /*config*/)
{
    return m_pController && m_pController->ModifyUserServices();
}

void CMainDialog::ApplyServiceConfig()
{
    if (m_pController)
        m_pController->ApplyServiceConfig();
}

void CMainDialog::OnServicesDialogHidden()
{
    if (m_pController)
        m_pController->SetServicesDialogVisible(false);
}

void CMainDialog::ShowHelp()
{
    const std::string script = GetBinFilePath(kHelpScript);
    // A script that is missing and one that cannot be started end in the same message. The script
    // runs with the program's bin folder as its working directory.
    if (CFileUtils::FileExists(script) && platform::StartDetachedProcess({script}, GetBinFilePath("")))
        return;
    const std::string text =
        ResourceLoader::GetString(kHelpMissingString) + "\n" + ResourceLoader::GetString(kHelpReinstallString);
    ::MessageBox(m_hWnd, text.c_str(), ResourceLoader::GetString(kCaptionString).c_str(),
                 MB_OK | MB_ICONINFORMATION | MB_SETFOREGROUND | MB_TOPMOST);
}

// IDataCallback

void CMainDialog::OnServiceConfigData(CServiceConfig *config)
{
    // Service data that arrives while the window's state is not logged in is dropped, not kept for
    // later.
    if (m_sessionState != kLoggedIn)
        return;
    OnWindowThread([&] {
        if (m_pServicesDlg != nullptr)
            m_pServicesDlg->UpdateServiceConfig(config);
    });
}

// ISessionCallback

void CMainDialog::OnSessionStateChanged(int state)
{
    // Posted, so the caller does not wait for the window. The number is drawn now, in the order of
    // the changes, because the message may be handled only after a later state has been sent.
    PostMessage(WM_SESSIONSTATE, static_cast<WPARAM>(state), static_cast<LPARAM>(++m_sessionStateNumbers));
}

void CMainDialog::OnServicesSessionState(int state)
{
    // Drawn before the change of thread, so it gives the order in which the states were reported
    // and not the order in which they arrive.
    const std::uint64_t number = ++m_sessionStateNumbers;
    OnWindowThread([&] { TellServicesDialog(state, number); });
}

void CMainDialog::OnServerVersion(int code, std::string version)
{
    if (m_pServicesDlg != nullptr)
        m_pServicesDlg->SetServerVersion(code, version);
}

// IOptionsConfigCallback

bool CMainDialog::ApplyOptions(COptionsConfig *options)
{
    if (!m_pController || options == nullptr)
        return false;
    // Read before anything else, while the controller still holds the options that are being
    // replaced; the edited ones are compared with it below.
    const std::string oldLanguage = m_pController->GetOptionsConfig().GetGeneralConfig().GetLangExt();
    // Works on the caller's own object. If it fails, the user sees the error and false is returned
    // before any language notice.
    if (!m_pController->EncryptStoredPasswords(*options)) {
        ShowErrorMessage(EErrorMessage::OptionsNotSaved);
        return false;
    }
    if (options->GetGeneralConfig().GetLangExt() != oldLanguage)
        ShowLanguageNotice(*options);
    return true;
}

void CMainDialog::Reconnect()
{
    // While an error box is open its answer decides what comes next, so no login is started behind
    // it.
    if (IsDisconnectSuppressed() || !m_pController)
        return;
    if (!IsNetworkAvailable()) {
        ArmReconnectTimer();
        return;
    }
    const int state = m_pController->GetSessionState();
    // Only a session that is logged out or has failed may start anew. One that is logged in, or
    // still logging in or out, is left alone.
    if (state != CApplicationController::SP_NOT_LOGGED_IN && state != CApplicationController::SP_LOG_IN_ERROR)
        return;
    m_reconnectWaitArmed = false;
    m_pController->SetAutoReconnect(true);
    m_pController->StartLoginThread(false);
}

void CMainDialog::OnOptionsDialogHidden()
{
    // Keeps the controller's note of what is visible in step when the dialog is hidden from its
    // own side.
    if (m_pController)
        m_pController->SetOptionsDialogVisible(false);
}
