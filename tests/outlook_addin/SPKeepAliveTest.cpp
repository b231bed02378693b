#include "outlook_addin/SPKeepAlive.h"
#include "outlook_addin/OutlookAddinModule.h"
#include "outlook_addin/QXTBProxy2.h"

#include "testing/client_events/ClientProxyTesting.h"
#include "testing/client_events/RecordingEventTarget.h"
#include "testing/fake_server_process/InProcessFakeFixture.h"
#include "testing/support/TaskState.h"

#include "platform/sync/Waitable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace keepalive_test {

using testing_clients::CRecordingEventTarget;

// The proxy and the fake server process live on the test's thread, as they live on Outlook's main
// thread; the fake fires an event while it answers each ping, on the thread that calls it.
class SPKeepAliveTest : public testing_fake_sp::InProcessFakeTest {
protected:
    void SetUp() override
    {
        InProcessFakeTest::SetUp();
        OutlookAddinModule();
        TakeTheFirstCookie();
        m_proxy = testing_clients::NewClientProxy<CQXTBProxy2>();
        ASSERT_EQ(m_proxy->Connect(), S_OK);
        m_proxy->SetCallback(&m_target);
        Script("during GetUserName|TelephonyClearSwitchboard");
        m_control.ClearCalls();
    }
    void TearDown() override
    {
        m_proxy->SetCallback(nullptr);
        m_proxy.Release();
        InProcessFakeTest::TearDown();
    }
    IQXTBProxy2 *Proxy() { return m_proxy.p(); }
    std::size_t Pings() { return std::ranges::count(m_control.Calls(), std::string("GetUserName")); }
    std::vector<DWORD> PingThreads()
    {
        std::lock_guard lock(m_lock);
        return m_pingThreads;
    }

    CComPtr<CQXTBProxy2> m_proxy;
    std::mutex m_lock;
    std::vector<DWORD> m_pingThreads;
    // Runs on the proxy's thread inside each ping, after its record.
    std::function<void()> m_duringPing;
    CRecordingEventTarget m_target{[this](const std::string &) {
        {
            std::lock_guard lock(m_lock);
            m_pingThreads.push_back(GetCurrentThreadId());
        }
        if (m_duringPing)
            m_duringPing();
    }};
};

TEST_F(SPKeepAliveTest, PingsEachPeriodRunOnTheProxysThreadAndASecondStartDoesNothing)
{
    CSPKeepAlive keepAlive(1);
    ASSERT_TRUE(keepAlive.RegisterProxyInGIT(Proxy()));
    keepAlive.StartSPKeepAliveThread();
    const DWORD thread = keepAlive.ThreadId();
    ASSERT_NE(thread, 0u);
    EXPECT_NE(thread, GetCurrentThreadId());
    keepAlive.StartSPKeepAliveThread();
    EXPECT_EQ(keepAlive.ThreadId(), thread);
    EXPECT_TRUE(keepAlive.IsRunning());

    ASSERT_TRUE(testing_clients::PumpPatiently([&] { return Pings() >= 3; }));
    keepAlive.StopSPKeepAliveThread();
    EXPECT_FALSE(keepAlive.IsRunning());
    EXPECT_FALSE(keepAlive.IsAlive());
    EXPECT_EQ(PingThreads(), std::vector<DWORD>{GetCurrentThreadId()}); // the event fired during the first
    keepAlive.StopSPKeepAliveThread();                                  // a second stop does nothing
    keepAlive.ReleaseSPKeepAlive();
    EXPECT_EQ(keepAlive.ThreadId(), 0u);
}

// The proxy's thread stops the keep-alive thread while a ping is on its way to it: the stop
// serves the ping, and once it returns the thread has ended and no further ping came.
TEST_F(SPKeepAliveTest, AStopWithAPingQueuedRunsThePingAndReturns)
{
    HANDLE pinging = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    HANDLE stopping = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    CSPKeepAlive keepAlive(1);
    // The first ping leaves for the proxy's thread only once that thread has begun to stop.
    keepAlive.SetBeforePingForTesting([pinging, stopping] {
        SetEvent(pinging);
        WaitForSingleObject(stopping, INFINITE);
    });
    ASSERT_TRUE(keepAlive.RegisterProxyInGIT(Proxy()));
    keepAlive.StartSPKeepAliveThread();
    DWORD index = 0;
    ASSERT_EQ(CoWaitForMultipleHandles(0, INFINITE, 1, &pinging, &index), S_OK);
    SetEvent(stopping);
    keepAlive.StopSPKeepAliveThread();
    EXPECT_FALSE(keepAlive.IsAlive());
    EXPECT_EQ(Pings(), 1u);
    EXPECT_EQ(PingThreads(), std::vector<DWORD>{GetCurrentThreadId()});
    CloseHandle(stopping);
    CloseHandle(pinging);
}

// Outlook's Quit can reach the add-in while its thread serves a ping (it serves other work while
// the ping waits for the server): the stop there cannot wait for the thread, which waits for that
// ping. It returns, the controller goes as the add-in's Quit deletes it, and the thread ends by
// itself once the ping has returned, without another ping.
TEST_F(SPKeepAliveTest, AStopFromInsideAPingReturnsAndTheThreadEndsAfterThePing)
{
    auto keepAlive = std::make_unique<CSPKeepAlive>(1);
    ASSERT_TRUE(keepAlive->RegisterProxyInGIT(Proxy()));
    bool stoppedInside = false;
    m_duringPing = [&] {
        if (!keepAlive)
            return;
        keepAlive->StopSPKeepAliveThread();
        keepAlive->ReleaseSPKeepAlive();
        keepAlive.reset();
        stoppedInside = true;
    };
    keepAlive->StartSPKeepAliveThread();
    const DWORD thread = keepAlive->ThreadId();
    ASSERT_TRUE(testing_clients::PumpPatiently([&] { return stoppedInside; }));
    EXPECT_TRUE(testing_clients::PumpPatiently([&] {
        return testing_support::TaskState("/proc/self/task/" + std::to_string(thread) + "/stat") == 0;
    })) << "the thread ended";
    EXPECT_EQ(Pings(), 1u);
    m_duringPing = nullptr;
}

// A stop within the first period returns at once (the period here is an hour), with or without a
// proxy registered, and nothing was pinged.
TEST_F(SPKeepAliveTest, AStopBeforeTheFirstPeriodEndsReturnsWithoutAPing)
{
    for (bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "registered" : "no proxy");
        CSPKeepAlive keepAlive(60 * 60 * 1000);
        if (registered)
            ASSERT_TRUE(keepAlive.RegisterProxyInGIT(Proxy()));
        keepAlive.StartSPKeepAliveThread();
        EXPECT_TRUE(keepAlive.IsRunning());
        keepAlive.ReleaseSPKeepAlive();
        EXPECT_FALSE(keepAlive.IsRunning());
        EXPECT_FALSE(keepAlive.IsAlive());
    }
    EXPECT_EQ(Pings(), 0u);
}

} // namespace keepalive_test
