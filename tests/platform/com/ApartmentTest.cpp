#include "tests/platform/com/ComTestHelpers.h"

#include "platform/com/Apartment.h"
#include "platform/sync/Waitable.h"
#include "platform/ui/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>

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

// A test object of this thread's apartment, registered in the Global Interface Table.
void CreateInGit(CComPtr<ITestObject> &object, DWORD &cookie)
{
    ASSERT_EQ(CreateTestObject(ITestObject::Iid, reinterpret_cast<void **>(&object)), S_OK);
    ASSERT_EQ(Git()->RegisterInterfaceInGlobal(object, ITestObject::Iid, &cookie), S_OK);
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

// The caller of a call into another apartment of the process waits for that call alone: it does
// not read the bus meanwhile (the wait hook, where a caller of another process's object reads its
// reply), so the reply to a call that the owner makes meanwhile wakes the owner only. It still
// serves its own apartment: the owner's call back into it (Relay asks the caller's object) runs.
TEST(ApartmentTest, ACallerWaitsForACallInTheProcessWithoutReadingTheBus)
{
    RegisterTestTypes();
    CComThread com;
    COwnerThread owner;
    static std::atomic<int> hooked{0};
    CApartment::SetWaitHook([](int, int, int) {
        ++hooked;
        return CApartment::kHookCannotWait;
    });
    CComPtr<ITestObject> proxy, peer;
    ASSERT_EQ(
        Git()->GetInterfaceFromGlobal(owner.Cookie(), ITestObject::Iid, reinterpret_cast<void **>(&proxy)),
        S_OK);
    ASSERT_EQ(CreateTestObject(ITestObject::Iid, reinterpret_cast<void **>(&peer)), S_OK);
    BSTR answer = nullptr;
    EXPECT_EQ(proxy->Relay(peer, &answer), S_OK);
    EXPECT_EQ(BstrToUtf8(answer), "ping");
    SysFreeString(answer);
    EXPECT_EQ(hooked.load(), 0);
    CApartment::SetWaitHook(nullptr);
}

TEST(ApartmentTest, MarshalledPointerReachesItsOwnerAndTheOwnerGetsTheObjectItself)
{
    RegisterTestTypes();
    CComThread com;
    CComPtr<ITestObject> object;
    DWORD cookie = 0;
    ASSERT_NO_FATAL_FAILURE(CreateInGit(object, cookie));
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

// A thread that the apartment's thread waits for may call into the apartment meanwhile: the call
// runs on the waiting thread, and the wait then reports the handle that was signalled.
TEST(ApartmentTest, CoWaitForMultipleHandlesServesTheApartmentWhileItWaits)
{
    RegisterTestTypes();
    CComThread com;
    CComPtr<ITestObject> object;
    DWORD cookie = 0;
    ASSERT_NO_FATAL_FAILURE(CreateInGit(object, cookie));
    HANDLE idle = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    LONG thread = 0;
    HRESULT called = E_FAIL;
    HANDLE caller = StartThread([&] {
        CoInitialize(nullptr);
        CComPtr<ITestObject> proxy;
        called = Git()->GetInterfaceFromGlobal(cookie, ITestObject::Iid, reinterpret_cast<void **>(&proxy));
        if (SUCCEEDED(called))
            called = proxy->ThreadId(&thread);
        proxy.Release();
        CoUninitialize();
    });
    const HANDLE handles[] = {idle, caller};
    DWORD index = 99;
    EXPECT_EQ(CoWaitForMultipleHandles(0, INFINITE, 2, handles, &index), S_OK);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(called, S_OK);
    EXPECT_EQ(static_cast<DWORD>(thread), GetCurrentThreadId());
    EXPECT_EQ(Git()->RevokeInterfaceFromGlobal(cookie), S_OK);
    CloseHandle(caller);
    CloseHandle(idle);
}

TEST(ApartmentTest, CoWaitForMultipleHandlesReportsTheFirstSignalledHandleTimeOutAndBadArguments)
{
    struct SCase {
        const char *name;
        bool apartment;         // the waiting thread is in a single-threaded apartment
        DWORD flags;
        std::vector<bool> set;  // which events are signalled before the wait
        HRESULT result;
        DWORD index;
    };
    const SCase cases[] = {
        {"second of three", true, 0, {false, true, false}, S_OK, 1},
        {"first of two set", true, 0, {true, true}, S_OK, 0},
        {"none set", true, 0, {false, false}, RPC_S_CALLPENDING, 99},
        {"no apartment", false, 0, {false, false, true}, S_OK, 2},
        {"no apartment, none set", false, 0, {false}, RPC_S_CALLPENDING, 99},
        {"wait for all", true, 1, {true}, E_INVALIDARG, 99},
        {"no handles", true, 0, {}, E_INVALIDARG, 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HRESULT result = E_UNEXPECTED;
        DWORD index = 99;
        HANDLE thread = StartThread([&] {
            if (c.apartment)
                CoInitialize(nullptr);
            std::vector<HANDLE> events;
            for (bool set : c.set)
                events.push_back(CreateEvent(nullptr, FALSE, set, nullptr));
            result = CoWaitForMultipleHandles(c.flags, 0, static_cast<ULONG>(events.size()), events.data(), &index);
            // An auto-reset event is taken by the wait that reports it, and only that one.
            for (std::size_t i = 0; i < events.size(); ++i) {
                const bool taken = result == S_OK && i == index;
                EXPECT_EQ(WaitForSingleObject(events[i], 0) == WAIT_OBJECT_0, c.set[i] && !taken) << i;
                CloseHandle(events[i]);
            }
            if (c.apartment)
                CoUninitialize();
        });
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(index, c.index);
    }
}

} // namespace
