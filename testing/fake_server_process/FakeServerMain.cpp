// qx-fake-sp: the fake server process (CFakeQXSP) as a program. Started by COM with the embedding
// switch as the LocalServer32 of QXSPProxy, it serves the one fake object from its main thread's
// apartment and ends when its last client has gone. Tests drive it through IFakeQXSPControl.

#include "testing/fake_server_process/FakeQXSP.h"

#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/ui/MessageLoop.h"

namespace {

std::shared_ptr<CApartment> g_apartment;

void EndLoop()
{
    g_apartment->Post({[] { PostQuitMessage(0); }, {}});
}

int Serve()
{
    testing_fake_sp::NoteFakeStart();
    CComModule module({{CLSID_QXSPProxy, &testing_fake_sp::CreateFakeQXSP, true, nullptr}});
    SetServerProcessIdleCallback(&EndLoop);
    if (FAILED(module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE)))
        return 1;
    RunMessageLoop();
    // Objects released while the module winds down make the process idle again: nothing to end.
    SetServerProcessIdleCallback(nullptr);
    module.RevokeClassObjects();
    module.Term();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    CoInitialize(nullptr);
    g_apartment = CApartment::Current();
    RegisterFakeQXSPTypes();
    EnableLocalServers();
    const int result = argc > 1 && IsEmbeddingSwitch(argv[1]) ? Serve() : 2;
    g_apartment.reset();
    CoUninitialize();
    return result;
}
