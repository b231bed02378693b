#include "server_process/QX_Vst_Ent_SPApp.h"

#include "server_process/QXSPCommandLineInfo.h"
#include "server_process/QX_Vst_Ent_SPDlg.h"
#include "server_process/QX_Vst_Ent_SPModule.h"
#include "server_process/contract/IQXSP.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"
#include "server_process/contract/QXSPTypes.h"

#include "core/Logger.h"
#include "platform/com/BusFaultLog.h"
#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/image/Gdiplus.h"
#include "platform/ole/ControlContainer.h"
#include "platform/sync/QuitSignals.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/ui/PowerEvents.h"
#include "platform/win/Bstr.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <strings.h>

namespace {

struct SCallAction {
    const char *name;
    HRESULT (*call)(IQXSP *object, BSTR number);
};

// An empty call id lets the controller choose the call to transfer.
constexpr SCallAction kCallActions[] = {
    {"Dial", [](IQXSP *object, BSTR number) { return object->DialNumber(number); }},
    {"BlndTransfer",
     [](IQXSP *object, BSTR number) {
         BSTR noCall = SysAllocString(u"");
         const HRESULT hr = object->TransferBlind(noCall, number);
         SysFreeString(noCall);
         return hr;
     }},
    {"SpeedDial8", [](IQXSP *object, BSTR number) { return object->SpeedDial8(number); }},
    {"SpeedDial100", [](IQXSP *object, BSTR number) { return object->SpeedDial100(number); }},
};

// A request that another process sent malformed, refused by the bus layer, goes to the log.
void LogBusFault(const std::string &line) { LogEntry(LOG_ERROR, "CQX_Vst_Ent_SPApp", "OnBusRequest", line); }

// The power watch's loss of the system bus, and its return.
void LogPowerWatch(const std::string &line) { LogEntry(LOG_WARNING, "CQX_Vst_Ent_SPApp", "PowerEvents", line); }

const SCallAction *FindCallAction(const std::string &text)
{
    for (const SCallAction &action : kCallActions)
        if (strcasecmp(text.c_str(), action.name) == 0)
            return &action;
    return nullptr;
}

} // namespace

CQX_Vst_Ent_SPApp::CQX_Vst_Ent_SPApp() : m_pMainDlg(nullptr), m_gdiplusToken(0) {}

CQX_Vst_Ent_SPApp::~CQX_Vst_Ent_SPApp() = default;

CQX_Vst_Ent_SPApp &CQX_Vst_Ent_SPApp::Instance()
{
    static CQX_Vst_Ent_SPApp application;
    return application;
}


void CQX_Vst_Ent_SPApp::ForwardCallUrl(std::string callUrl)
{
    const std::size_t question = callUrl.find('?');
    if (question == std::string::npos)
        return;
    std::string number = callUrl.substr(0, question);
    for (std::size_t at; (at = number.find("%20")) != std::string::npos;)
        number.replace(at, 3, " ");
    const SCallAction *action = FindCallAction(callUrl.substr(question + 1));
    if (!action)
        return;
    CComPtr<IQXSP> object;
    if (FAILED(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_ALL, IID_IQXSP,
                                reinterpret_cast<void **>(&object))) ||
        !object)
        return;
    BSTR text = Utf8ToBstr(number);
    action->call(object, text);
    SysFreeString(text);
}

namespace {

// The user-interface thread, which ends its loop when the last client has gone.
DWORD g_uiThread = 0;

// The last client has gone, or none can reach the program any more.
void QuitWhenIdle()
{
    PostThreadTask(g_uiThread, [] { PostQuitMessage(0); });
}

void QuitOnSignal(int signal)
{
    LogEntry(LOG_INFO, "CQX_Vst_Ent_SPApp", "OnQuitSignal",
             std::string("The session ends the program (") + strsignal(signal) + "): logging out.");
    QuitWhenIdle();
}

// The program file, as the registry's LocalServer32 names it.
std::string ModulePath()
{
    std::error_code error;
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

} // namespace

BOOL CQX_Vst_Ent_SPApp::InitInstance()
{
    CoInitialize(nullptr);
    RegisterQXSPTypes(); // a "TT:" run calls the object through its proxy
    EnableLocalServers();
    SetBusFaultLog(&LogBusFault);
    AfxEnableControlContainer(); // the main dialog hosts the popup control
    // A failed start is not looked at: the popups' images then simply fail to load.
    const Gdiplus::GdiplusStartupInput gdiplusInput;
    if (Gdiplus::GdiplusStartup(&m_gdiplusToken, &gdiplusInput, nullptr) != Gdiplus::Ok)
        m_gdiplusToken = 0;

    CQXSPCommandLineInfo info;
    std::vector<const char *> argv;
    for (const std::string &argument : m_arguments)
        argv.push_back(argument.c_str());
    ParseCommandLine(static_cast<int>(argv.size()), argv.data(), info);

    // Nothing is served and no window made, so Run ends at once.
    if (info.m_bCallUrl) {
        ForwardCallUrl(info.m_strCallUrl);
        return TRUE;
    }

    CQX_Vst_Ent_SPModule &module = CQX_Vst_Ent_SPModule::Instance();
    if (FAILED(module.RegisterClassObjects()))
        return FALSE;
    m_classObjectsRegistered = true;

    if (info.m_bRunEmbedded || info.m_bRunAutomated) {
        g_uiThread = GetCurrentThreadId();
        SetServerProcessIdleCallback(&QuitWhenIdle);
        return CreateMainDialog();
    }
    // The user's classes: product code never writes the machine hive.
    if (info.m_nShellCommand == CCommandLineInfo::AppUnregister)
        module.UnregisterServer(ModulePath(), true);
    else if (info.m_nShellCommand == CCommandLineInfo::AppRegister)
        module.RegisterServer(ModulePath(), true);
    return FALSE;
}

BOOL CQX_Vst_Ent_SPApp::CreateMainDialog()
{
    auto dialog = std::make_unique<CQX_Vst_Ent_SPDlg>();
    dialog->m_pApp = this;
    if (!dialog->Create()) {
        m_exitCode = dialog->StartupExitCode();
        return FALSE;
    }
    m_pMainDlg = dialog.release();
    m_powerEvents = std::make_unique<CPowerEventWatch>("", &LogPowerWatch);
    m_quitSignals = std::make_unique<CQuitSignalWatch>(&QuitOnSignal);
    return TRUE;
}

int CQX_Vst_Ent_SPApp::Run()
{
    if (m_pMainDlg)
        RunMessageLoop();
    return ExitInstance();
}

int CQX_Vst_Ent_SPApp::ExitInstance()
{
    m_powerEvents.reset();
    if (m_pMainDlg) {
        m_pMainDlg->DestroyWindow();
        delete m_pMainDlg;
        m_pMainDlg = nullptr;
    }
    if (m_gdiplusToken != 0)
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
    m_gdiplusToken = 0;
    if (m_classObjectsRegistered)
        CQX_Vst_Ent_SPModule::Instance().RevokeClassObjects();
    m_classObjectsRegistered = false;
    m_quitSignals.reset();
    return m_exitCode;
}
