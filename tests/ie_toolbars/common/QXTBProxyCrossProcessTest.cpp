/*
 * Runs the toolbar proxy against a fake telephony server that lives in a process of its own, so
 * that calls and events really cross a process boundary. The fixture's m_control is a separate
 * connection to that fake, used to script it, fire events and read which calls it recorded, while
 * a recording target notes what the proxy passes on to its callback. The tests cover the death of
 * the server, a second client process, calls made from inside an event and a proxy released amid
 * events. Waiting goes through PumpPatiently or the peer's output lines and not through fixed
 * delays.
 */
#include "ie_toolbars/common/QXTBProxy.h"

#include "testing/client_events/ClientProxyTesting.h"
#include "testing/client_events/RecordingEventTarget.h"
#include "testing/fake_server_process/FakeServerProgramFixture.h"
#include "testing/peer_process/PeerProcess.h"
#include "testing/support/TaskState.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tbproxy_cross_process_test {

using testing_clients::CRecordingEventTarget;
using Lines = std::vector<std::string>;

using testing_clients::PumpPatiently;
using testing_clients::SText;
using testing_support::ProcessEnded;

CComPtr<CQXTBProxy> NewProxy() { return testing_clients::NewClientProxy<CQXTBProxy>(); }

using QXTBProxyCrossProcessTest = testing_fake_sp::FakeServerProgramTest;

TEST_F(QXTBProxyCrossProcessTest, AfterTheServerIsKilledOneKeepAliveConnectsToANewOneAndEventsFlowOnce)
{
    // This extra client takes cookie 1, so the proxy gets 2. After the restart the proxy holds 1,
    // which can only have been handed out by the new server, whose numbering starts afresh.
    CComPtr<IQXSP> bystander;
    ASSERT_EQ(m_control->QueryInterface(IID_IQXSP, reinterpret_cast<void **>(&bystander)), S_OK);
    LONG cookie = 0;
    ASSERT_EQ(bystander->GetHTMLDisplayCookie(&cookie), S_OK);
    EXPECT_EQ(cookie, 1);
    EXPECT_EQ(m_control.StartCount(), 1);

    CRecordingEventTarget target;
    CComPtr<CQXTBProxy> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    proxy->SetCallback(&target);
    EXPECT_EQ(proxy->GetDisplayCookie(), 2);

    const LONG killed = m_control.ProcessId();
    // SIGKILL gives the server no chance to say goodbye, so its clients learn of its end only from
    // a call that fails.
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    ASSERT_TRUE(PumpPatiently([&] { return ProcessEnded(killed); }));
    bystander.Release();
    m_control.Release();

    // The gone server cannot take the unadvise: the proxy stays connected, and its next ping
    // finds the server gone.
    EXPECT_TRUE(FAILED(proxy->Disconnect()));
    EXPECT_EQ(proxy->KeepSPAlive(), S_OK);
    EXPECT_EQ(proxy->GetDisplayCookie(), 1);
    EXPECT_EQ(target.LinesStartingWith("OnSessionStateChanged").size(), 1u); // the full update

    // The ping has already started the second server. A start count of 2 after this connection
    // shows that it joined that server and did not start a third.
    ASSERT_EQ(m_control.Connect(), S_OK);
    EXPECT_EQ(m_control.StartCount(), 2);
    EXPECT_NE(m_control.ProcessId(), killed);
    EXPECT_EQ(m_control.Calls(), (Lines{"GetHTMLDisplayCookie", "RequestFullUpdate"}));
    EXPECT_EQ(m_control.SinkCount(), 1);
    target.Clear();
    // A page carries the cookie it is meant for after the bar. Cookie 2 was the proxy's with the
    // dead server, so old.html is dropped and new.html, with 1, gets through. A single sink means
    // that the removal arrives once.
    ASSERT_EQ(m_control.Fire("TelephonyRemoveCall c9\nOnShowHTML old.html|2\nOnShowHTML new.html|1"), S_OK);
    EXPECT_EQ(target.Lines(), (Lines{"OnTelephonyRemoveCall c9", "OnShowHTML new.html"}));
    proxy->SetCallback(nullptr);
}

TEST_F(QXTBProxyCrossProcessTest, APageReachesOnlyTheProxyWhoseCookieItCarries)
{
    CRecordingEventTarget target;
    CComPtr<CQXTBProxy> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    proxy->SetCallback(&target);
    const std::string mine = std::to_string(proxy->GetDisplayCookie());

    qxsp_test::CPeerProcess other({QX_TBPROXY_TEST_PEER});
    ASSERT_TRUE(other.WaitForLine("ready"));
    const Lines cookies = other.LinesStartingWith("cookie ");
    ASSERT_EQ(cookies.size(), 1u);
    const std::string theirs = cookies[0];
    ASSERT_NE(theirs, mine);
    // Clears the calls both clients made while connecting, so that what remains is the peer's one
    // request with its own cookie.
    m_control.ClearCalls();
    other.Send("group");
    ASSERT_TRUE(other.WaitForLine("group 0x00000000"));
    EXPECT_EQ(m_control.Calls(), Lines{"RequestGroupDirectory " + theirs});

    // The event without a cookie goes to both clients and is fired last: when it has arrived, a
    // page sent to the wrong client would have arrived before it and would stand in the list.
    ASSERT_EQ(m_control.Fire("OnShowHTML mine.html|" + mine + "\nOnShowHTML theirs.html|" + theirs +
                             "\nTelephonyClearSwitchboard"),
              S_OK);
    EXPECT_EQ(target.Lines(), (Lines{"OnShowHTML mine.html", "OnTelephonyClearSwitchboard"}));
    ASSERT_TRUE(other.WaitForLine("event OnTelephonyClearSwitchboard"));
    EXPECT_EQ(other.LinesStartingWith("event "), (Lines{"OnShowHTML theirs.html", "OnTelephonyClearSwitchboard"}));
    EXPECT_EQ(other.Wait(), 0);
    proxy->SetCallback(nullptr);
}

TEST_F(QXTBProxyCrossProcessTest, AnEventFiredDuringACallMayCallTheProxyAgain)
{
    CComPtr<CQXTBProxy> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    std::string selected;
    // Runs while DialNumber is still under way and calls back into the same proxy, so neither side
    // may block a nested call.
    CRecordingEventTarget target([&](const std::string &line) {
        if (line.rfind("OnLinesBoxSelectionChange", 0) != 0)
            return;
        BSTR selection = nullptr;
        const HRESULT hr = proxy->LinesBoxGetSel(&selection);
        selected = BstrToUtf8(selection) + (hr == S_OK ? "" : " failed");
        SysFreeString(selection);
    });
    proxy->SetCallback(&target);
    ASSERT_EQ(m_control.Script("selection call-7\nduring DialNumber|OnLinesBoxSelectionChange call-7"), "");
    m_control.ClearCalls();

    EXPECT_EQ(proxy->DialNumber(SText("555")), S_OK);
    EXPECT_EQ(selected, "call-7");
    EXPECT_EQ(m_control.Calls(), (Lines{"DialNumber 555", "LinesBoxGetSel"}));
    proxy->SetCallback(nullptr);
}

TEST_F(QXTBProxyCrossProcessTest, AProxyDestroyedWhileTheServerFiresCallsNothingMore)
{
    constexpr LONG kEvents = 300;
    CRecordingEventTarget target;
    CComPtr<CQXTBProxy> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    proxy->SetCallback(&target);
    ASSERT_EQ(m_control.FireRepeatedly("TelephonyRemoveCall c1", kEvents), S_OK);
    // Waits for some events first, so that the release below falls in the middle of the firing and
    // not before it.
    ASSERT_TRUE(PumpPatiently([&] { return target.Lines().size() >= 10; }));

    proxy.Release(); // while the fake goes on firing, and without taking the callback back first
    const std::size_t seen = target.Lines().size();
    // Only when the fake has fired everything does an unchanged count prove anything. That seen is
    // below kEvents shows that there were events left to be dropped.
    ASSERT_TRUE(PumpPatiently([&] { return m_control.Fired() >= kEvents; }));
    EXPECT_EQ(target.Lines().size(), seen);
    EXPECT_LT(seen, static_cast<std::size_t>(kEvents));
    EXPECT_EQ(m_control.SinkCount(), 0);
}

} // namespace tbproxy_cross_process_test
