// A local server of the COM layer's test object (a singleton: every client shares one object),
// started by COM with the embedding switch; it ends when its last client is gone. When the
// environment names a FIFO in QX_COM_TEST_HOLD_FIFO, it registers only once a byte arrives
// through it, so a test decides when the activation can end. Started with -HoldClient it is a
// client instead: it creates the object, writes the server's process id on its standard output
// and keeps the object until it is killed; with -FireClient TEXT, a client that fires the event
// TEXT on the object and ends (0 when every sink handled it); with -SinkClient, a client that
// only receives the object's events (SinkClient.h); with -EchoClient N, a client that has the
// object echo a text of N characters and ends (0 when the echo came back whole); with
// -ShortConnections N, N short client connections one after the other (ShortConnections.h).

#include "tests/platform/com/support/ShortConnections.h"
#include "tests/platform/com/support/SinkClient.h"
#include "tests/platform/com/support/TestInterface.h"

#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/ui/MessageLoop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::shared_ptr<CApartment> g_mainApartment;

void EndLoop()
{
    g_mainApartment->Post({[] { PostQuitMessage(0); }, {}});
}

// Waits for the test's byte when it asked for it.
void WaitForTheTest()
{
    const char *fifo = std::getenv("QX_COM_TEST_HOLD_FIFO");
    if (!fifo)
        return;
    const int fd = open(fifo, O_RDONLY);
    if (fd < 0)
        return;
    char byte = 0;
    [[maybe_unused]] const auto got = read(fd, &byte, 1);
    close(fd);
}

int Serve()
{
    WaitForTheTest();
    CComModule module({{CLSID_TestLocalObject, &CreateTestObject, true, nullptr}}, &TestTypeLibrary());
    SetServerProcessIdleCallback(&EndLoop);
    if (FAILED(module.RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE)))
        return 1;
    RunMessageLoop();
    module.RevokeClassObjects();
    module.Term();
    return 0;
}

int HoldClient()
{
    CComPtr<ITestObject> object;
    if (FAILED(CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_LOCAL_SERVER, ITestObject::Iid,
                                reinterpret_cast<void **>(&object))))
        return 1;
    LONG pid = 0;
    object->ProcessId(&pid);
    std::printf("%d\n", static_cast<int>(pid));
    std::fflush(stdout);
    while (true)
        pause();
}

int EchoClient(const char *length)
{
    CComPtr<ITestObject> object;
    if (FAILED(CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_LOCAL_SERVER, ITestObject::Iid,
                                reinterpret_cast<void **>(&object))))
        return 1;
    const std::u16string text(std::strtoul(length, nullptr, 10), u'e');
    BSTR sent = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    BSTR echo = nullptr;
    const HRESULT hr = object->Echo(sent, &echo);
    const bool whole = hr == S_OK && BstrView(echo) == text;
    SysFreeString(sent);
    SysFreeString(echo);
    return whole ? 0 : 1;
}

int FireClient(const char *text)
{
    CComPtr<ITestObject> object;
    if (FAILED(CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_LOCAL_SERVER, ITestObject::Iid,
                                reinterpret_cast<void **>(&object))))
        return 1;
    BSTR event = Utf8ToBstr(text);
    const HRESULT hr = object->Fire(event);
    SysFreeString(event);
    return hr == S_OK ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    CoInitialize(nullptr);
    g_mainApartment = CApartment::Current();
    RegisterTestTypes();
    EnableLocalServers();
    int result = 2;
    if (argc > 1 && IsEmbeddingSwitch(argv[1]))
        result = Serve();
    else if (argc > 1 && std::strcmp(argv[1], "-HoldClient") == 0)
        result = HoldClient();
    else if (argc > 2 && std::strcmp(argv[1], "-FireClient") == 0)
        result = FireClient(argv[2]);
    else if (argc > 1 && std::strcmp(argv[1], "-SinkClient") == 0)
        result = RunSinkClient();
    else if (argc > 2 && std::strcmp(argv[1], "-EchoClient") == 0)
        result = EchoClient(argv[2]);
    else if (argc > 2 && std::strcmp(argv[1], "-ShortConnections") == 0)
        result = RunShortConnections(static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)));
    CoUninitialize();
    return result;
}
