#include "tests/platform/com/ComTestHelpers.h"

#include "platform/com/Apartment.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"

#include <gtest/gtest.h>

namespace {

using namespace com_test;

// A thread with a single-threaded apartment that owns one test object, registers it in the
// Global Interface Table and runs its message loop until stopped.
class COwnerThread {
public:
    COwnerThread()
    {
        m_ready = CreateEvent(nullptr, TRUE, FALSE, nullptr);
        m_thread = StartThread([this] { Run(); });
        WaitForSingleObject(m_ready, INFINITE);
    }
    ~COwnerThread()
    {
        Stop();
        CloseHandle(m_thread);
        CloseHandle(m_ready);
    }
    void Stop()
    {
        if (m_apartment)
            m_apartment->Post({[] { PostQuitMessage(0); }, {}});
        WaitForSingleObject(m_thread, INFINITE);
    }
    DWORD Cookie() const { return m_cookie; }
    DWORD ThreadId() const { return m_threadId; }

private:
    void Run()
    {
        CoInitialize(nullptr);
        m_threadId = GetCurrentThreadId();
        m_apartment = CApartment::Current();
        CComPtr<ITestObject> object;
        CreateTestObject(ITestObject::Iid, reinterpret_cast<void **>(&object));
        CComPtr<IGlobalInterfaceTable> table;
        CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IGlobalInterfaceTable::Iid,
                         reinterpret_cast<void **>(&table));
        table->RegisterInterfaceInGlobal(object, ITestObject::Iid, &m_cookie);
        SetEvent(m_ready);
        RunMessageLoop();
        table->RevokeInterfaceFromGlobal(m_cookie);
        object.Release();
        CoUninitialize();
    }

    HANDLE m_ready = nullptr;
    HANDLE m_thread = nullptr;
    DWORD m_cookie = 0;
    DWORD m_threadId = 0;
    std::shared_ptr<CApartment> m_apartment;
};

CComPtr<IGlobalInterfaceTable> Git()
{
    CComPtr<IGlobalInterfaceTable> table;
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IGlobalInterfaceTable::Iid,
                     reinterpret_cast<void **>(&table));
    return table;
}

TEST(ApartmentTest, GitObjectCalledFromAnotherThreadRunsOnItsOwner)
{
    RegisterTestTypes();
    CComThread com;
    COwnerThread owner;
    CComPtr<ITestObject> proxy;
    ASSERT_EQ(Git()->GetInterfaceFromGlobal(owner.Cookie(), ITestObject::Iid, reinterpret_cast<void **>(&proxy)), S_OK);
    LONG thread = 0;
    ASSERT_EQ(proxy->ThreadId(&thread), S_OK);
    EXPECT_EQ(static_cast<DWORD>(thread), owner.ThreadId());
    EXPECT_NE(static_cast<DWORD>(thread), GetCurrentThreadId());
    BSTR head = nullptr, tail = nullptr, text = Utf8ToBstr("left right");
    ASSERT_EQ(proxy->Split(text, &head, &tail), S_OK); // an [out] and the [out, retval]
    EXPECT_EQ(BstrToUtf8(head), "left");
    EXPECT_EQ(BstrToUtf8(tail), "right");
    SysFreeString(head);
    SysFreeString(tail);
    SysFreeString(text);

    // A call from a thread that never initialised COM goes the same way.
    LONG fromPlainThread = 0;
    HANDLE plain = StartThread([&] { proxy->ThreadId(&fromPlainThread); });
    WaitForSingleObject(plain, INFINITE);
    CloseHandle(plain);
    EXPECT_EQ(static_cast<DWORD>(fromPlainThread), owner.ThreadId());

    owner.Stop();
    EXPECT_EQ(proxy->ThreadId(&thread), RPC_E_DISCONNECTED); // fails at once, does not hang
}

TEST(ApartmentTest, MarshalledPointerReachesItsOwnerAndTheOwnerGetsTheObjectItself)
{
    RegisterTestTypes();
    CComThread com;
    CComPtr<ITestObject> object;
    ASSERT_EQ(CreateTestObject(ITestObject::Iid, reinterpret_cast<void **>(&object)), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(Git()->RegisterInterfaceInGlobal(object, ITestObject::Iid, &cookie), S_OK);
    CComPtr<ITestObject> same;
    ASSERT_EQ(Git()->GetInterfaceFromGlobal(cookie, ITestObject::Iid, reinterpret_cast<void **>(&same)), S_OK);
    EXPECT_EQ(same.p(), object.p());
    EXPECT_EQ(Git()->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(Git()->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);

    IStream *stream = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(ITestObject::Iid, object, &stream), S_OK);
    LONG thread = 0;
    HRESULT hr = E_FAIL;
    // The calling thread's call is queued to this (owner) thread, which serves it while it
    // waits for the caller to end.
    HANDLE caller = StartThread([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        CComPtr<ITestObject> proxy;
        hr = CoGetInterfaceAndReleaseStream(stream, ITestObject::Iid, reinterpret_cast<void **>(&proxy));
        if (SUCCEEDED(hr))
            hr = proxy->ThreadId(&thread);
        proxy.Release();
        CoUninitialize();
    });
    while (WaitForSingleObject(caller, 5) == WAIT_TIMEOUT)
        CApartment::Current()->ServeQueued();
    CApartment::Current()->ServeQueued();
    CloseHandle(caller);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(static_cast<DWORD>(thread), GetCurrentThreadId());
}

} // namespace
