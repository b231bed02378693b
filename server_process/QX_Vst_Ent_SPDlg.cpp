#include "server_process/QX_Vst_Ent_SPDlg.h"

#include "server_process/FireEventsMsg.h"

#include "connection/SocketBase.h"
#include "control/SPApplicationController.h"
#include "core/ApplicationDataModel.h"
#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "core/ResourceLoader.h"
#include "core/Utils.h"

#include "platform/image/Image.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryNoWait.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/Controls.h"
#include "platform/ui/DataExchange.h"
#include "platform/ui/MainWindow.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/RegisteredMessages.h"

namespace {

constexpr const char *kClass = "CVeldDlg";
constexpr const char *kLanguageBaseName = "QX_Vistrel_SP";
constexpr int kDialMenuString = 174;
constexpr COLORREF kStripBackground = 0xA7A7A7;
constexpr COLORREF kStripText = 0xFFFFFF;
// The pause before the controller goes, so that what its last threads posted is handled.
constexpr DWORD kFinalPause = 100;

// Office versions whose hyperlink warning is turned off, where the user has them.
constexpr const char *kOfficeCommonKeys[] = {
    "Software\\Microsoft\\Office\\12.0\\Common",
    "Software\\Microsoft\\Office\\14.0\\Common",
};

const SDialogTemplate kTemplate{
    CQX_Vst_Ent_SPDlg::IDD,
    "Veld",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    {0, 0, 320, 200},
    "MS Shell Dlg",
    8,
    {{"Button", 1000, "Login", WS_TABSTOP | BS_PUSHBUTTON, {7, 30, 57, 44}},
     {"Button", 1001, "Logout", WS_TABSTOP | BS_PUSHBUTTON, {62, 30, 112, 44}},
     {"Button", 1003, "Options", WS_TABSTOP | BS_PUSHBUTTON, {117, 30, 167, 44}},
     {"Button", 1004, "Services", WS_TABSTOP | BS_PUSHBUTTON, {172, 30, 222, 44}},
     {"Button", 1010, "Test1", WS_TABSTOP | BS_PUSHBUTTON, {7, 170, 57, 184}},
     {"Button", 1011, "Test2", WS_TABSTOP | BS_PUSHBUTTON, {62, 170, 112, 184}},
     {"Button", -1, "Session", BS_GROUPBOX, {7, 50, 313, 80}},
     {"Static", CMainDialog::kSessionStateId, "None", SS_LEFT, {14, 62, 300, 72}},
     {"Static", CQX_Vst_Ent_SPDlg::kStripId, "Tarvex Express", SS_LEFT, {0, 0, 320, 22}},
     {"Static", 1021, "Static", SS_LEFT, {7, 90, 300, 100}}}};

void DisableOfficeHyperlinkWarnings()
{
    for (const char *path : kOfficeCommonKeys) {
        HKEY common = nullptr;
        if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &common) != ERROR_SUCCESS)
            continue;
        RegCloseKey(common);
        HKEY security = nullptr;
        if (RegCreateKeyEx(HKEY_CURRENT_USER, (std::string(path) + "\\Security").c_str(), 0, nullptr,
                           REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &security, nullptr) != ERROR_SUCCESS)
            continue;
        const DWORD disable = 1;
        RegSetValueEx(security, "DisableHyperlinkWarning", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&disable),
                      sizeof disable);
        RegCloseKey(security);
    }
}

// Another process of the user may hold the settings past their busy time-out: the entry is then
// missing until the next start, which the log says.
void AddBrowserDialEntry()
{
    const std::string caption = ResourceLoader::GetString(kDialMenuString);
    if (!(caption.empty() ? AddIEDialMenuExtension() : AddIEMenuExtension(caption)))
        LogEntry(LOG_ERROR, kClass, "OnAppStartup",
                 "The browser's Dial menu entry could not be written: the user's settings were busy or could not "
                 "be written.");
}

// A wait that serves the messages other threads send to this one meanwhile.
void PauseServingSentMessages(DWORD milliseconds)
{
    HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, milliseconds);
    CloseHandle(never);
}

} // namespace

CQX_Vst_Ent_SPDlg::CQX_Vst_Ent_SPDlg(CWnd *parent) : CMainDialog(IDD, parent)
{
    RegisterDialogTemplate(AfxGetResourceHandle(), &kTemplate);
    m_hIcon = LoadIcon(AfxGetInstanceHandle(), MAKEINTRESOURCE(kIconId));
    m_popupClickLock = 0;
    OnMessage(FireEventMessage(),
              [this](WPARAM wParam, LPARAM lParam) { return OnFireEventMessage(wParam, lParam); });
    OnMessage(WM_QUERYDRAGICON, [this](WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); });
    OnMessage(WM_DESTROY, [this](WPARAM, LPARAM) {
        OnDestroy();
        return LRESULT(0);
    });
}

CQX_Vst_Ent_SPDlg::~CQX_Vst_Ent_SPDlg()
{
    // While the whole object still exists: the destruction order needs every part.
    if (m_hWnd != nullptr)
        DestroyWindow();
}

UINT CQX_Vst_Ent_SPDlg::FireEventMessage()
{
    static const UINT message = RegisterWindowMessage("sm_uiFireEventMessage");
    return message;
}

BOOL CQX_Vst_Ent_SPDlg::Create()
{
    {
        std::lock_guard lock(m_postLock);
        m_posting = true;
    }
    if (CDialog::Create(IDD, nullptr) && m_startupExitCode == 0)
        return TRUE;
    if (m_hWnd != nullptr)
        DestroyWindow();
    StopPosting();
    return FALSE;
}

void CQX_Vst_Ent_SPDlg::DoDataExchange(CDataExchange *dx)
{
    CMainDialog::DoDataExchange(dx);
    DDX_Control(dx, kStripId, m_strip);
}

BOOL CQX_Vst_Ent_SPDlg::OnInitDialog()
{
    CMainDialog::OnInitDialog();
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);
    m_strip.SetBkColor(kStripBackground);
    m_strip.SetTextColor(kStripText);
    SetMainWindowHandle(m_hWnd);
    OnAppStartup();
    return TRUE;
}

std::unique_ptr<CApplicationController> CQX_Vst_Ent_SPDlg::MakeApplicationController()
{
    return std::make_unique<CSPApplicationController>();
}

void CQX_Vst_Ent_SPDlg::OnAppStartup()
{
    if (!StartWinsock()) {
        OnSocketsCreationFailed();
        m_startupExitCode = kSocketsFailedExitCode;
        return;
    }
    TakeController(MakeApplicationController());
    CApplicationController &controller = *GetController();
    controller.InitializeLogging();
    LoadLanguage();
    {
        // No client waits for these: while another process writes the user's hive they are not
        // made (and the log says so) rather than hold up the start.
        platform::registry::CRegistryNoWait noWait;
        DisableOfficeHyperlinkWarnings();
        AddBrowserDialEntry();
    }
    LogEntry(LOG_INFO, kClass, "OnAppStartup", GetOSDescription());

    controller.SetSessionCallback(this);
    controller.SetTimerCallback(this);
    controller.SetDataCallback(this);
    controller.SetApplicationCallback(this);
    controller.SetTelephonyCallback(this);
    controller.SetErrorCallback(this);
    // The controller owns the password dialog and binds it in Initialize.
    auto passwordPage = std::make_unique<COptionsChangePasswordPage>();
    COptionsChangePasswordPage *passwordDialog = passwordPage.get();
    controller.SetChangePasswordPage(std::move(passwordPage));
    controller.Initialize();
    // The settings are read now: a hive that could not be read is named to the user.
    ShowHiveFaults();

    const COptionsConfig options = controller.GetOptionsConfig();
    m_optionsDialog.Create(this);
    m_optionsDialog.SetOptionsConfigCallback(this);
    m_optionsDialog.SetChangePasswordPage(passwordDialog);
    m_pOptionsDlg = &m_optionsDialog;
    m_optionsDialog.InitPages(options);

    m_servicesDialog.Create(this);
    m_servicesDialog.SetServiceConfigCallback(this);
    m_pServicesDlg = &m_servicesDialog;
    m_servicesDialog.InitPages(0);

    GetPopupManager().LoadButtonImages(this);

    if (options.GetGeneralConfig().GetAutoLoginStartup())
        controller.StartLoginThread(false);
}

void CQX_Vst_Ent_SPDlg::LoadLanguage()
{
    // The language file replaces the texts of the string table; the dialog templates stay this
    // module's own, so the resource handle is left as it is.
    m_languageModule = ResourceLoader::LoadLanguage(GetBinFilePath(kLanguageBaseName), GetLanguageCode());
}

BOOL CQX_Vst_Ent_SPDlg::PostFireEvent(CQXSPProxy *object, IFireEventsMsg *message)
{
    {
        std::lock_guard lock(m_postLock);
        if (m_posting && PostMessage(FireEventMessage(), reinterpret_cast<WPARAM>(object),
                                     reinterpret_cast<LPARAM>(message)))
            return TRUE;
    }
    delete message;
    return FALSE;
}

LRESULT CQX_Vst_Ent_SPDlg::OnFireEventMessage(WPARAM wParam, LPARAM lParam)
{
    auto *message = reinterpret_cast<IFireEventsMsg *>(lParam);
    if (auto *object = reinterpret_cast<CQXSPProxy *>(wParam); object && message)
        message->Fire(object);
    else
        delete message;
    return 0;
}

void CQX_Vst_Ent_SPDlg::StopPosting()
{
    {
        std::lock_guard lock(m_postLock);
        m_posting = false;
    }
    // No post can come after this: what is queued is all there is.
    MSG queued;
    while (m_hWnd != nullptr && PeekMessage(&queued, m_hWnd, FireEventMessage(), FireEventMessage(), PM_REMOVE))
        delete reinterpret_cast<IFireEventsMsg *>(queued.lParam);
}

void CQX_Vst_Ent_SPDlg::OnDestroy()
{
    if (IApplicationControllerAccess *access = GetApplicationController())
        access->SetToolbarController(nullptr);
    StopPosting();
    if (CApplicationController *controller = GetController())
        controller->Shutdown();
    if (m_optionsDialog.m_hWnd != nullptr)
        m_optionsDialog.DestroyWindow();
    if (m_servicesDialog.m_hWnd != nullptr)
        m_servicesDialog.DestroyWindow();
    if (m_languageModule != nullptr) {
        ResourceLoader::FreeModule();
        m_languageModule = nullptr;
    }
    if (GetController() != nullptr) {
        PauseServingSentMessages(kFinalPause);
        DeleteController();
    }
    if (GetMainWindowHandle() == m_hWnd)
        SetMainWindowHandle(nullptr);
}
