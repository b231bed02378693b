#include "outlook_addin/OutlookAddinModule.h"
#include "outlook_addin/QXTBProxy2.h"
#include "outlook_addin/SPKeepAlive.h"

#include "testing/client_events/ClientProxyTesting.h"
#include "testing/client_events/RecordingEventTarget.h"
#include "testing/fake_server_process/FakeServerProgramFixture.h"
#include "testing/support/TaskState.h"

#include "platform/sync/Waitable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace olproxy_cross_process_test {

using testing_clients::CRecordingEventTarget;
using Lines = std::vector<std::string>;

using testing_clients::PumpPatiently;
using testing_support::ProcessEnded;

CComPtr<CQXTBProxy2> NewProxy() { return testing_clients::NewClientProxy<CQXTBProxy2>(); }

// The add-in's keep-alive thread: its own single-threaded apartment, holding the proxy taken from
// the global interface table, so each of its calls runs on the proxy's thread.
class CKeepAliveThread {
public:
    explicit CKeepAliveThread(IQXTBProxy2 *proxy)
    {
        CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                         IGlobalInterfaceTable::Iid, reinterpret_cast<void **>(&m_table));
        if (m_table)
            m_table->RegisterInterfaceInGlobal(proxy, IID_IQXTBProxy2, &m_cookie);
    }
    ~CKeepAliveThread()
    {
        if (m_table)
            m_table->RevokeInterfaceFromGlobal(m_cookie);
    }

    // One KeepSPAlive from the thread, serving the proxy's thread (this one) meanwhile.
    HRESULT Ping()
    {
        std::atomic<bool> done{false};
        std::atomic<HRESULT> result{E_FAIL};
        HANDLE thread = StartThread([&] {
            CoInitialize(nullptr);
            CComPtr<IQXTBProxy2> proxy;
            result = m_table ? m_table->GetInterfaceFromGlobal(m_cookie, IID_IQXTBProxy2,
                                                               reinterpret_cast<void **>(&proxy))
                             : E_FAIL;
            if (proxy)
                result = proxy->KeepSPAlive();
            proxy.Release();
            CoUninitialize();
            done = true;
        });
        EXPECT_TRUE(PumpPatiently([&] { return done.load(); }));
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return result;
    }

private:
    CComPtr<IGlobalInterfaceTable> m_table;
    DWORD m_cookie = 0;
};

// The add-in's type library and proxy class, as the library has them, for the keep-alive
// thread's pointer.
class QXTBProxy2CrossProcessTest : public testing_fake_sp::FakeServerProgramTest {
protected:
    void SetUp() override
    {
        FakeServerProgramTest::SetUp();
        OutlookAddinModule();
    }

    // A new proxy, connected, that hands the events to `target`.
    static void ConnectedProxy(CRecordingEventTarget &target, CComPtr<CQXTBProxy2> &proxy)
    {
        proxy = NewProxy();
        ASSERT_EQ(proxy->Connect(), S_OK);
        proxy->SetCallback(&target);
    }

    // Kills the running fake and lets go of the test's hold on it.
    void KillTheFake()
    {
        const LONG killed = m_control.ProcessId();
        ASSERT_EQ(kill(killed, SIGKILL), 0);
        ASSERT_TRUE(PumpPatiently([&] { return ProcessEnded(killed); }));
        m_control.Release();
    }
};

TEST_F(QXTBProxy2CrossProcessTest, AfterTheServerIsKilledThePingFromTheKeepAliveThreadConnectsToANewOne)
{
    CComPtr<IQXSP> bystander;
    ASSERT_EQ(m_control->QueryInterface(IID_IQXSP, reinterpret_cast<void **>(&bystander)), S_OK);
    LONG cookie = 0;
    ASSERT_EQ(bystander->GetHTMLDisplayCookie(&cookie), S_OK);

    const DWORD proxyThread = GetCurrentThreadId();
    std::atomic<DWORD> eventThread{0};
    CRecordingEventTarget target([&](const std::string &) { eventThread = GetCurrentThreadId(); });
    CComPtr<CQXTBProxy2> proxy;
    ASSERT_NO_FATAL_FAILURE(ConnectedProxy(target, proxy));
    EXPECT_EQ(proxy->GetDisplayCookie(), 2);
    CKeepAliveThread keepAlive(proxy.p());
    EXPECT_EQ(keepAlive.Ping(), S_OK);

    const LONG killed = m_control.ProcessId();
    bystander.Release();
    KillTheFake();
    // The new fake's full update reaches the target on the proxy's thread while the ping runs.
    EXPECT_EQ(keepAlive.Ping(), S_OK);
    EXPECT_EQ(proxy->GetDisplayCookie(), 1);
    EXPECT_EQ(target.LinesStartingWith("OnSessionStateChanged").size(), 1u);
    EXPECT_EQ(eventThread.load(), proxyThread);

    ASSERT_EQ(m_control.Connect(), S_OK);
    EXPECT_EQ(m_control.StartCount(), 2);
    EXPECT_NE(m_control.ProcessId(), killed);
    EXPECT_EQ(m_control.Calls(), (Lines{"GetHTMLDisplayCookie", "RequestFullUpdate"}));
    EXPECT_EQ(m_control.SinkCount(), 1);
    target.Clear();
    ASSERT_EQ(m_control.Fire("OnShowHTML old.html|2\nOnShowHTML new.html|1"), S_OK);
    EXPECT_EQ(target.Lines(), (Lines{"OnShowHTML new.html"}));
    proxy->SetCallback(nullptr);
}

// The add-in's own keep-alive controller, pinging every millisecond: once the server is killed,
// the next ping connects to a new one, whose full update reaches the target on the proxy's thread.
TEST_F(QXTBProxy2CrossProcessTest, AfterTheServerIsKilledTheKeepAliveControllerReconnectsAndGetsTheFullUpdate)
{
    const DWORD proxyThread = GetCurrentThreadId();
    std::atomic<DWORD> eventThread{0};
    CRecordingEventTarget target([&](const std::string &) { eventThread = GetCurrentThreadId(); });
    CComPtr<CQXTBProxy2> proxy;
    ASSERT_NO_FATAL_FAILURE(ConnectedProxy(target, proxy));
    CSPKeepAlive keepAlive(1);
    ASSERT_TRUE(keepAlive.RegisterProxyInGIT(proxy.p()));
    keepAlive.StartSPKeepAliveThread();
    ASSERT_TRUE(PumpPatiently([&] { return m_control.Calls().size() >= 3; })); // cookie, then pings

    const LONG killed = m_control.ProcessId();
    KillTheFake();
    ASSERT_TRUE(PumpPatiently([&] { return !target.LinesStartingWith("OnSessionStateChanged").empty(); }));
    keepAlive.ReleaseSPKeepAlive();
    EXPECT_EQ(eventThread.load(), proxyThread);
    ASSERT_EQ(m_control.Connect(), S_OK);
    EXPECT_NE(m_control.ProcessId(), killed);
    const Lines calls = m_control.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], "GetHTMLDisplayCookie");
    EXPECT_EQ(calls[1], "RequestFullUpdate");
    for (std::size_t i = 2; i < calls.size(); ++i)
        EXPECT_EQ(calls[i], "GetUserName") << i;
    proxy->SetCallback(nullptr);
}

TEST_F(QXTBProxy2CrossProcessTest, WithTheClassUnregisteredTheReconnectionFailsAndLaterPingsCallNothing)
{
    CComPtr<CQXTBProxy2> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    CKeepAliveThread keepAlive(proxy.p());
    KillTheFake();
    ASSERT_EQ(testing_fake_sp::UnregisterFakeServerProgram(), S_OK);

    EXPECT_TRUE(FAILED(keepAlive.Ping()));
    EXPECT_EQ(keepAlive.Ping(), S_FALSE);
    EXPECT_EQ(proxy->DialNumber(testing_clients::SText("555")), S_FALSE);

    // A fake registered again is not started by a ping: only a Connect starts one.
    ASSERT_EQ(testing_fake_sp::RegisterFakeServerProgram(), S_OK);
    EXPECT_EQ(keepAlive.Ping(), S_FALSE);
    ASSERT_EQ(m_control.Connect(), S_OK);
    EXPECT_EQ(m_control.Calls(), Lines{});
    EXPECT_EQ(m_control.SinkCount(), 0);
}

TEST_F(QXTBProxy2CrossProcessTest, AnEventFiredWhileDisconnectRunsThenTheLastReleaseReachesNothing)
{
    constexpr LONG kEvents = 300;
    CRecordingEventTarget target;
    CComPtr<CQXTBProxy2> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    proxy->SetCallback(&target);
    ASSERT_EQ(m_control.FireRepeatedly("TelephonyRemoveCall c1", kEvents), S_OK);
    ASSERT_TRUE(PumpPatiently([&] { return target.Lines().size() >= 10; }));

    // The unadvise waits for the fake, which goes on firing; its events are served meanwhile.
    const std::size_t seen = target.Lines().size();
    EXPECT_EQ(proxy->Disconnect(), S_OK);
    proxy.Release(); // without taking the callback back first
    ASSERT_TRUE(PumpPatiently([&] { return m_control.Fired() >= kEvents; }));
    EXPECT_EQ(target.Lines().size(), seen);
    EXPECT_LT(seen, static_cast<std::size_t>(kEvents));
    EXPECT_EQ(m_control.SinkCount(), 0);
}

} // namespace olproxy_cross_process_test
