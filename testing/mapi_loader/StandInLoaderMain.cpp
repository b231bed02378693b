// The MAPI contact loader stand-in program: started by COM with the embedding switch, it serves
// the loader and contact classes on the session bus from the process's multithreaded apartment
// (so a CancelScan is served while LoadContacts runs) and ends when its last client is gone.

#include "testing/mapi_loader/StandInContactLoader.h"

#include "mapi_loader/QXOutlookContact.h"

#include "directories/mapi_loader/QXMapiControllerLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/sync/Waitable.h"

namespace {

HANDLE g_idle;

void Idle() { SetEvent(g_idle); }

int Serve()
{
    g_idle = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CComModule module({{CLSID_QXMapiContactLoader, &CreateStandInContactLoader, false, nullptr},
                       {CLSID_QXOutlookContact, &CreateObject<CQXOutlookContact>, false, nullptr}},
                      &QXMapiControllerLib());
    SetServerProcessIdleCallback(&Idle);
    if (FAILED(module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE)))
        return 1;
    WaitForSingleObject(g_idle, INFINITE);
    module.RevokeClassObjects();
    module.Term();
    CloseHandle(g_idle);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    RegisterQXMapiControllerTypes();
    EnableLocalServers();
    const int result = argc > 1 && IsEmbeddingSwitch(argv[1]) ? Serve() : 2;
    CoUninitialize();
    return result;
}
