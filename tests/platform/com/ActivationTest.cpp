/*
 * Checks how COM activation finds a class and when it stops finding it. Classes come from a
 * module's table in the same process, from a library named in the registry, or through
 * local-server hooks that the tests install themselves. The usual course is to register, create
 * and use an object, then revoke or unregister and see the same creation refused. The hooks are
 * shared by the whole process, so the fixture that uses them clears them after each test. The last
 * test stands outside the fixtures because it needs a thread on which COM has not been
 * initialised.
 */
#include "tests/platform/com/ComTestHelpers.h"

#include "testing/support/StateRootFixture.h"

#include <atomic>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace com_test;

class ActivationTest : public testing_support::StateRootTest {
protected:
    // Being a member of the base fixture, it is built before the members of a derived fixture and
    // destroyed after them, so their COM objects are released while it still exists.
    CComThread m_com;
};

TEST_F(ActivationTest, ClassTableAndClassFactories)
{
    // The flag is the only difference between the two entries, which share one creation function.
    // With false each request makes a new object (a and b differ), with true all requests get the
    // same one (c and d are equal).
    CComModule module({{CLSID_TestObject, &CreateTestObject, false, nullptr},
                       {CLSID_TestSingleton, &CreateTestObject, true, nullptr}});
    ASSERT_EQ(module.RegisterClassObjects(CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE), S_OK);

    CComPtr<ITestObject> a, b, c, d;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, ITestObject::Iid, reinterpret_cast<void **>(&a)), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, ITestObject::Iid, reinterpret_cast<void **>(&b)), S_OK);
    EXPECT_NE(a.p(), b.p());
    ASSERT_EQ(CoCreateInstance(CLSID_TestSingleton, nullptr, CLSCTX_ALL, ITestObject::Iid, reinterpret_cast<void **>(&c)), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_TestSingleton, nullptr, CLSCTX_ALL, ITestObject::Iid, reinterpret_cast<void **>(&d)), S_OK);
    EXPECT_EQ(c.p(), d.p());

    // Any object will do as the outer one. The factory is asked directly and must refuse with
    // CLASS_E_NOAGGREGATION.
    CComPtr<IUnknown> outer;
    CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&outer));
    CComPtr<IUnknown> aggregated;
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(module.GetClassObject(CLSID_TestObject, IClassFactory::Iid, reinterpret_cast<void **>(&factory)), S_OK);
    EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void **>(&aggregated)), CLASS_E_NOAGGREGATION);
    // A module answers only for the classes in its own table, so an id missing from the table is
    // refused even though the creation function could serve it.
    EXPECT_EQ(module.GetClassObject(CLSID_TestLocalObject, IClassFactory::Iid, reinterpret_cast<void **>(&factory)),
              CLASS_E_CLASSNOTAVAILABLE);

    // The creation that succeeded at the start of the test now fails, which shows that the
    // module's registration alone had made the class available.
    EXPECT_EQ(module.RevokeClassObjects(), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, ITestObject::Iid, reinterpret_cast<void **>(&a)),
              REGDB_E_CLASSNOTREG);
}

TEST_F(ActivationTest, InprocServerLoadedFromTheRegistry)
{
    // The library registers itself, as an installer runs DllRegisterServer.
    void *library = dlopen(QX_COM_TEST_INPROC, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    auto canUnloadNow = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllCanUnloadNow"));
    ASSERT_TRUE(registerServer && canUnloadNow);
    ASSERT_EQ(registerServer(), S_OK);

    CComPtr<ITestObject> object;
    ASSERT_EQ(CoCreateInstance(CLSID_TestInprocObject, nullptr, CLSCTX_INPROC_SERVER, ITestObject::Iid,
                               reinterpret_cast<void **>(&object)),
              S_OK);
    LONG sum = 0;
    EXPECT_EQ(object->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);
    // S_FALSE means that the library is still needed. The one live object causes it, as the S_OK
    // right after its release shows.
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    object.Release();
    EXPECT_EQ(canUnloadNow(), S_OK);

    auto unregisterServer = reinterpret_cast<HRESULT (*)()>(dlsym(library, "DllUnregisterServer"));
    ASSERT_EQ(unregisterServer(), S_OK);
    // The library is still mapped here, so the refusal comes from the missing registration and not
    // from missing code.
    EXPECT_EQ(CoCreateInstance(CLSID_TestInprocObject, nullptr, CLSCTX_INPROC_SERVER, ITestObject::Iid,
                               reinterpret_cast<void **>(&object)),
              REGDB_E_CLASSNOTREG);
    dlclose(library);
}

// Local-server hooks of the test's own, over a class object it registers itself; they go when the
// test ends.
class LocalServerHooksTest : public ActivationTest {
protected:
    void SetUp() override
    {
        ActivationTest::SetUp();
        ASSERT_EQ(m_module.GetClassObject(CLSID_TestLocalObject, IID_IUnknown, reinterpret_cast<void **>(&m_factory)),
                  S_OK);
    }
    void TearDown() override
    {
        // The setters change state of the whole process. Clearing it here keeps the functions of
        // one test from being called in the next.
        SetLocalServerActivator(nullptr);
        SetLocalServerHooks({});
        ActivationTest::TearDown();
    }
    HRESULT Register(DWORD &cookie)
    {
        // The local-server context is what brings the announcement hook into play. The HRESULT is
        // passed on, so a test can see a refusal by that hook.
        return CoRegisterClassObject(CLSID_TestLocalObject, m_factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    }

    // Declared before m_factory, and so destroyed after it: the class object is released while its
    // module still exists.
    CComModule m_module{{{CLSID_TestLocalObject, &CreateTestObject, false, nullptr}}};
    CComPtr<IUnknown> m_factory;
};

// Every client installs local-server activation when it starts, on whichever thread, while other
// threads of the process may already create and register classes through it.
TEST_F(LocalServerHooksTest, ActivationInstalledWhileAnotherThreadUsesIt)
{
    // Static, so that the lambdas below can reach them without capturing anything, and atomic,
    // because the hooks may be called on more than one thread.
    static std::atomic<int> activations{0}, announcements{0}, withdrawals{0};
    // Each installation puts in functions that do the same, so the counts do not depend on which
    // one a call happens to meet.
    const auto install = [] {
        SetLocalServerActivator([](REFCLSID, REFIID, void **) {
            ++activations;
            // No object is made. The distinct error comes back through CoCreateInstance and proves
            // that the activator was the one to answer.
            return CO_E_SERVER_EXEC_FAILURE;
        });
        SetLocalServerHooks({[](REFCLSID, IUnknown *, DWORD) {
                                 ++announcements;
                                 return S_OK;
                             },
                             [](REFCLSID) { ++withdrawals; }});
    };
    // Installed once before the thread starts, since the first round could otherwise run before
    // any activator is there.
    install();
    constexpr int kRounds = 200;
    {
        // Stopped and joined at the end of the block, also when an assertion below ends the test.
        std::jthread installer([install](std::stop_token stop) {
            while (!stop.stop_requested())
                install();
        });
        for (int round = 0; round < kRounds; ++round) {
            CComPtr<IUnknown> object;
            // Comes before the class is registered in this round, so no class object of this
            // process can answer and the request goes to the activator.
            EXPECT_EQ(CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                       reinterpret_cast<void **>(&object)),
                      CO_E_SERVER_EXEC_FAILURE);
            DWORD cookie = 0;
            ASSERT_EQ(Register(cookie), S_OK);
            EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
        }
    }
    // Exact counts, one of each per round: a call lost or made twice while the functions were
    // being replaced would show here as something other than 200.
    EXPECT_EQ(activations, kRounds);
    EXPECT_EQ(announcements, kRounds);
    EXPECT_EQ(withdrawals, kRounds);
}

// Another process may ask for an object as soon as the bus names a class, and a multithreaded
// server serves it at once: the class can be created by then. One the bus refused is not left
// registered.
TEST_F(LocalServerHooksTest, AClassIsAnnouncedOnlyOnceItCanBeCreated)
{
    // Static for the same reason as the counters above. The hook reads announcement at each call,
    // so the test can turn acceptance into refusal without installing it again.
    static bool creatableWhenAnnounced = false;
    static HRESULT announcement = S_OK;
    SetLocalServerHooks({[](REFCLSID clsid, IUnknown *, DWORD) {
                             CComPtr<IUnknown> found;
                             // Attach takes over the reference that the lookup returns, without
                             // adding one, so found releases it when the hook ends.
                             found.Attach(FindRegisteredClassObject(clsid, CLSCTX_LOCAL_SERVER));
                             creatableWhenAnnounced = found != nullptr;
                             return announcement;
                         },
                         nullptr});
    DWORD cookie = 0;
    ASSERT_EQ(Register(cookie), S_OK);
    EXPECT_TRUE(creatableWhenAnnounced);
    // No withdrawal hook is set in this test, and revoking must succeed without one.
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);

    announcement = CO_E_SERVER_EXEC_FAILURE;
    // The hook's own error reaches the caller, and the lookup below must then find nothing:
    // registration is undone when the announcement fails.
    EXPECT_EQ(Register(cookie), CO_E_SERVER_EXEC_FAILURE);
    CComPtr<IUnknown> left;
    left.Attach(FindRegisteredClassObject(CLSID_TestLocalObject, CLSCTX_LOCAL_SERVER));
    EXPECT_EQ(left.p(), nullptr);
}

// A plain TEST, because the fixtures above hold a CComThread and the first call here must meet a
// thread without COM.
TEST(ActivationWithoutComTest, NeedsAnInitialisedThread)
{
    CComPtr<IUnknown> object;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&object)),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // A refused change of mode does not count as an initialisation, whereas the repeated call in
    // the same mode, answered by S_FALSE, does. That makes two to balance, hence the two calls of
    // CoUninitialize.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
    CoUninitialize();
    CoUninitialize();
}

} // namespace
