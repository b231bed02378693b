// One contract per process, and each library's own declarations withdrawn when it is unloaded.
// This program does not link the contract: only the two client libraries bring it in.
#include "server_process/contract/IQXSP.h"
#include "tests/platform/com/support/TestInterface.h"

#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/sync/Waitable.h"
#include "testing/support/Exports.h"
#include "testing/support/MessagePump.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

struct SClient {
    const char *path;
    CLSID qxsp;
    CLSID test;
};
const SClient kClientA{QX_CONTRACT_CLIENT_A, MakeGuid(QX_CLIENT_A_QXSP_CLSID), MakeGuid(QX_CLIENT_A_TEST_CLSID)};
const SClient kClientB{QX_CONTRACT_CLIENT_B, MakeGuid(QX_CLIENT_B_QXSP_CLSID), MakeGuid(QX_CLIENT_B_TEST_CLSID)};

// The module that holds the declaration serving `iid` (null when none does).
HMODULE ServingModule(REFIID iid) { return ModuleOfAddress(FindInterfaceTable(iid)); }

bool IsLoaded(const char *path) { return GetModuleHandleA(path) != nullptr; }

class ContractSharingTest : public testing_support::StateRootTest {
protected:
    ContractSharingTest()
    {
        CoInitialize(nullptr);
        // Each library registers its classes in the user's classes, as an installer would.
        for (const SClient *client : {&kClientA, &kClientB}) {
            const HMODULE library = LoadLibraryA(client->path);
            auto registerServer = GetProcAddressAs<HRESULT (*)()>(library, "DllRegisterServer");
            EXPECT_TRUE(registerServer && registerServer() == S_OK) << client->path;
            FreeLibrary(library);
        }
    }
    ~ContractSharingTest() override { CoUninitialize(); }

    template <class I> CComPtr<I> Create(REFCLSID clsid)
    {
        CComPtr<I> object;
        EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, I::Iid, reinterpret_cast<void **>(&object)),
                  S_OK);
        return object;
    }

    // Calls `call` with `object` marshalled to another thread, serving this thread's apartment
    // meanwhile; returns what the call returned.
    template <class I, class Call> HRESULT CallFromAnotherThread(I *object, Call call)
    {
        IStream *stream = nullptr;
        HRESULT hr = CoMarshalInterThreadInterfaceInStream(I::Iid, object, &stream);
        if (FAILED(hr))
            return hr;
        std::atomic<bool> done{false};
        HANDLE caller = StartThread([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            CComPtr<I> proxy;
            hr = CoGetInterfaceAndReleaseStream(stream, I::Iid, reinterpret_cast<void **>(&proxy));
            if (SUCCEEDED(hr))
                hr = call(proxy.p());
            proxy.Release();
            CoUninitialize();
            done = true;
        });
        EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return done.load(); }));
        WaitForSingleObject(caller, INFINITE);
        CloseHandle(caller);
        CApartment::Current()->ServeQueued(); // the proxy's reference is released on this thread
        return hr;
    }
};

std::string UserNameOf(IQXSP *server)
{
    BSTR name = nullptr;
    const HRESULT hr = server->GetUserName(&name);
    const std::string text = SUCCEEDED(hr) ? BstrToUtf8(name) : "failed";
    SysFreeString(name);
    return text;
}

TEST_F(ContractSharingTest, UnloadingAClientLeavesTheSharedDeclarationsWorking)
{
    ASSERT_FALSE(IsLoaded(QX_CONTRACT_CLIENT_A));
    CComPtr<ITestObject> testA = Create<ITestObject>(kClientA.test);
    CComPtr<IQXSP> serverB = Create<IQXSP>(kClientB.qxsp);
    CComPtr<ITestObject> testB = Create<ITestObject>(kClientB.test);
    ASSERT_TRUE(testA && serverB && testB);
    RegisterTestTypes(); // the program's own declaration comes last
    const HMODULE a = GetModuleHandleA(QX_CONTRACT_CLIENT_A);
    const HMODULE b = GetModuleHandleA(QX_CONTRACT_CLIENT_B);
    const HMODULE contract = GetModuleHandleA(QX_CONTRACT_LIBRARY);
    ASSERT_TRUE(a && b && contract);
    EXPECT_EQ(ServingModule(ITestObject::Iid), a) << "the first library's declaration serves";
    EXPECT_EQ(ServingModule(IID_IQXSP), contract) << "the contract declares IQXSP, no client does";

    // A library in use stays.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(IsLoaded(QX_CONTRACT_CLIENT_A));

    testA.Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(QX_CONTRACT_CLIENT_A));
    EXPECT_TRUE(IsLoaded(QX_CONTRACT_CLIENT_B));
    EXPECT_EQ(ServingModule(ITestObject::Iid), b) << "the next library's identical declaration serves on";
    EXPECT_EQ(ServingModule(IID_IQXSP), contract);

    // Both declarations work, in this thread and marshalled to another.
    LONG sum = 0;
    EXPECT_EQ(testB->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);
    LONG remoteSum = 0;
    EXPECT_EQ(CallFromAnotherThread(testB.p(), [&](ITestObject *proxy) { return proxy->Add(20, 22, &remoteSum); }),
              S_OK);
    EXPECT_EQ(remoteSum, 42);
    std::string remoteName;
    EXPECT_EQ(CallFromAnotherThread(serverB.p(),
                                    [&](IQXSP *proxy) {
                                        remoteName = UserNameOf(proxy);
                                        return S_OK;
                                    }),
              S_OK);
    EXPECT_EQ(remoteName, "b");

    // With both clients gone the contract stays, and so do its declarations.
    serverB.Release();
    testB.Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(IsLoaded(QX_CONTRACT_CLIENT_B));
    EXPECT_EQ(ServingModule(ITestObject::Iid), ThisModuleHandle());
    EXPECT_EQ(GetModuleHandleA(QX_CONTRACT_LIBRARY), contract);
    const SInterfaceTable *qxsp = FindInterfaceTable(IID_IQXSP);
    ASSERT_NE(qxsp, nullptr);
    EXPECT_STREQ(qxsp->name, "IQXSP");

    // A new creation loads the library again.
    CComPtr<IQXSP> again = Create<IQXSP>(kClientA.qxsp);
    ASSERT_TRUE(again);
    EXPECT_EQ(UserNameOf(again), "a");
    EXPECT_EQ(ServingModule(ITestObject::Iid), ThisModuleHandle()) << "the program's declaration now comes first";
}

TEST_F(ContractSharingTest, AClientLibraryExportsItsList)
{
    testing_support::ExpectExportsMatchList(
        QX_CONTRACT_CLIENT_A, QX_SOURCE_DIR "/tests/server_process/contract_sharing/client/ContractClient.exports");
}

} // namespace
