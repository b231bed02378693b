// The Outlook stand-in program: started by COM with the embedding switch, it serves Outlook's
// application class on the session bus and ends when its last client is gone.

#include "hosts/outlook/OutlookApplication.h"

#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/outlook/OutlookObjectModel.h"
#include "platform/ui/MessageLoop.h"

namespace {

std::shared_ptr<CApartment> g_mainApartment;

void EndLoop()
{
    g_mainApartment->Post({[] { PostQuitMessage(0); }, {}});
}

int Serve()
{
    CComModule module({{CLSID_OutlookApplication, &CreateOutlookApplication, true, nullptr}});
    SetServerProcessIdleCallback(&EndLoop);
    if (FAILED(module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE)))
        return 1;
    RunMessageLoop();
    module.RevokeClassObjects();
    module.Term();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    CoInitialize(nullptr);
    g_mainApartment = CApartment::Current();
    RegisterOutlookTypes();
    EnableLocalServers();
    const int result = argc > 1 && IsEmbeddingSwitch(argv[1]) ? Serve() : 2;
    CoUninitialize();
    return result;
}
