/*
 * Runs the loader program: the command line picks registration, removal or serving, and the
 * outcome becomes the exit status. Registration covers the application id's script here and the
 * classes through m_module. Serving registers the class objects and pumps messages on the calling
 * thread, whose id is kept in g_serverThread so that the idle callback can post the quit to it.
 */
#include "mapi_loader/QXMapiControllerModule.h"

#include "mapi_loader/QXMapiContactLoader.h"
#include "mapi_loader/QXMapiProcessor.h"
#include "mapi_loader/QXOutlookContact.h"

#include "directories/mapi_loader/QXMapiControllerLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/com/Registrar.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"
#include "platform/win/Library.h"

#include <cstdio>
#include <strings.h>

namespace {

enum class EAction { Serve, Register, Unregister };

struct SSwitch {
    const char *name;
    EAction action;
    bool perUser;
};

constexpr SSwitch kSwitches[] = {
    {"RegServer", EAction::Register, false},
    {"UnregServer", EAction::Unregister, false},
    {"RegServerPerUser", EAction::Register, true},
    {"UnregServerPerUser", EAction::Unregister, true},
    {"Embedding", EAction::Serve, false},
};

// A real entry rather than null, because FindSwitch returns null for an unknown switch and Run
// treats that as an error.
constexpr SSwitch kNoSwitch{"", EAction::Serve, false};

// The first switch of the command line, and the switch as written (empty when there is none).
const SSwitch *FindSwitch(int argc, char **argv, std::string &written)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] != '-' && argv[i][0] != '/')
            continue;
        written = argv[i];
        for (const SSwitch &known : kSwitches)
            if (strcasecmp(argv[i] + 1, known.name) == 0)
                return &known;
        // The first switch decides even when it is unknown: "-foo -RegServer" fails instead of
        // registering.
        return nullptr;
    }
    return &kNoSwitch;
}

// The server thread, whose loop ends when the last client has gone.
DWORD g_serverThread = 0;

void QuitWhenIdle()
{
    // PostQuitMessage ends the loop of the thread that calls it, so the call is handed to the
    // server thread, whichever thread reports idle.
    PostThreadTask(g_serverThread, [] { PostQuitMessage(0); });
}

std::string ProgramPath()
{
    char path[4096] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that does not fit returns the full buffer size; the result is then empty rather than
    // a cut-off path.
    return length < sizeof path ? std::string(path, length) : std::string();
}

std::map<std::string, std::string> Replacements()
{
    return {{"APPID", GuidToString(APPID_QXMapiController)}};
}

HRESULT RunAppIdScript(const std::string &program, bool registering, bool perUser)
{
    auto replacements = Replacements();
    // Added for this script alone; the class registration gets the program path as an argument of
    // its own.
    replacements["MODULE"] = program;
    return RegistrarRun(QXMapiControllerRegistrarScript(IDR_QXMAPICONTROLLER), replacements, registering, perUser);
}

} // namespace

CQXMapiControllerModule::CQXMapiControllerModule()
    : m_module({{CLSID_QXMapiProcessor, &CreateObject<CQXMapiProcessor>, false,
                 QXMapiControllerRegistrarScript(IDR_QXMAPIPROCESSOR)},
                {CLSID_QXMapiContactLoader, &CreateObject<CQXMapiContactLoader>, false,
                 QXMapiControllerRegistrarScript(IDR_QXMAPICONTACTLOADER)},
                {CLSID_QXOutlookContact, &CreateObject<CQXOutlookContact>, false,
                 QXMapiControllerRegistrarScript(IDR_QXOUTLOOKCONTACT)}},
               &QXMapiControllerLib())
{
    RegisterQXMapiControllerTypes();
}

int CQXMapiControllerModule::Run(int argc, char **argv)
{
    std::string written;
    const SSwitch *found = FindSwitch(argc, argv, written);
    // Still the answer when found is null, the unknown switch.
    HRESULT hr = E_INVALIDARG;
    if (found && found->action == EAction::Register)
        hr = RegisterServer(found->perUser);
    else if (found && found->action == EAction::Unregister)
        hr = UnregisterServer(found->perUser);
    else if (found)
        hr = RunServer();
    if (SUCCEEDED(hr))
        return 0;
    // An exit status keeps only 8 bits of an HRESULT, and a failure ending in 00 would read as
    // success: the status says only that it failed, the text says how.
    std::fprintf(stderr, "QXMapiController: %s%sfailed with 0x%08X\n", written.c_str(), written.empty() ? "" : " ",
                 static_cast<unsigned>(hr));
    return 1;
}

HRESULT CQXMapiControllerModule::RegisterServer(bool perUser)
{
    const std::string program = ProgramPath();
    const HRESULT hr = RunAppIdScript(program, true, perUser);
    // The classes are written only once the application id's script has succeeded.
    return FAILED(hr) ? hr : m_module.RegisterServer(program, Replacements(), perUser);
}

HRESULT CQXMapiControllerModule::UnregisterServer(bool perUser)
{
    const std::string program = ProgramPath();
    const HRESULT hr = m_module.UnregisterServer(program, Replacements(), perUser);
    // Runs even when removing the classes failed, so one failure does not keep the other entries
    // in place; the first failure is returned.
    const HRESULT appId = RunAppIdScript(program, false, perUser);
    return FAILED(hr) ? hr : appId;
}

HRESULT CQXMapiControllerModule::RunServer()
{
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr))
        return hr;
    EnableLocalServers();
    // Set before the callback that reads it is installed.
    g_serverThread = GetCurrentThreadId();
    SetServerProcessIdleCallback(&QuitWhenIdle);
    hr = m_module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE);
    if (SUCCEEDED(hr))
        RunMessageLoop();
    // Reached after a failed registration too, so the clean-up is the same on both paths. The
    // module is terminated while COM is still initialised, and a registration failure takes
    // precedence over one from revoking.
    const HRESULT revoked = m_module.RevokeClassObjects();
    m_module.Term();
    CoUninitialize();
    return FAILED(hr) ? hr : revoked;
}
