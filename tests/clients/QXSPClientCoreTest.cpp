#include "clients/QXSPClientCore.h"

#include "testing/client_events/RecordingEventTarget.h"
#include "testing/fake_server_process/InProcessFakeFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>


namespace core_test {

using testing_clients::CRecordingEventTarget;
using Lines = std::vector<std::string>;

// The forwarding core with a record of the unadvise results its hook is told.
class CRecordingCore final : public CQXSPClientCore {
public:
    explicit CRecordingCore(SRules rules = {}) : CQXSPClientCore(rules) {}
    std::vector<HRESULT> unadvised;

protected:
    void OnUnadvised(HRESULT hr) override { unadvised.push_back(hr); }
};

CQXSPClientCore::SRules OutlookRules()
{
    CQXSPClientCore::SRules rules;
    rules.connectNeedsEveryStep = false;
    rules.failedUnadviseKeepsConnection = false;
    rules.conferenceQueriesGiveServerResult = false;
    rules.receiverNames = CQXSPEventReceiver::ENames::NotImplemented;
    return rules;
}

// The fake server process registered in the test's process: every core here reaches the one fake
// object directly, and the test drives it through its control interface.
class ClientCoreTest : public testing_fake_sp::InProcessFakeTest {
protected:
    // What the server tells the receiver when it drops it from its events.
    static void TellDropped(CQXSPClientCore &core)
    {
        CComPtr<ISinkDropped> receiver;
        ASSERT_EQ(core.Receiver().QueryInterface(ISinkDropped::Iid, reinterpret_cast<void **>(&receiver)), S_OK);
        receiver->OnSinkDropped();
    }
    // Takes the sink's advise away behind the core's back: its own unadvise then fails.
    void UnadviseBehindItsBack(CQXSPClientCore &core)
    {
        ASSERT_EQ(AtlUnadvise(m_control.operator->(), DIID__IQXSPEvents, core.Receiver().AdviseCookie()), S_OK);
    }
};

TEST_F(ClientCoreTest, AConnectOverALiveConnectionUnadvisesTheOldOneSoEachEventArrivesOnce)
{
    CRecordingEventTarget target;
    CQXSPClientCore core;
    core.SetCallback(&target);
    ASSERT_EQ(core.Connect(), S_OK);
    EXPECT_EQ(core.GetDisplayCookie(), 1);
    ASSERT_EQ(core.Connect(), S_OK);
    EXPECT_EQ(core.GetDisplayCookie(), 2);
    EXPECT_EQ(m_control.SinkCount(), 1);
    ASSERT_EQ(m_control.Fire("TelephonyRemoveCall c1\nOnShowHTML old.html|1\nOnShowHTML new.html|2"), S_OK);
    EXPECT_EQ(target.Lines(), (Lines{"OnTelephonyRemoveCall c1", "OnShowHTML new.html"}));
}

TEST_F(ClientCoreTest, AForwarderThatAnEventCallsWhileConnectWaitsAnswersNotConnected)
{
    CQXSPClientCore reconnecting;
    HRESULT forwarded = E_UNEXPECTED;
    CRecordingEventTarget target([&](const std::string &) {
        BSTR number = Utf8ToBstr("555");
        forwarded = reconnecting.Forward(&IQXSP::DialNumber, number);
        SysFreeString(number);
    });
    CQXSPClientCore listening;
    listening.SetCallback(&target);
    ASSERT_EQ(listening.Connect(), S_OK);
    ASSERT_EQ(reconnecting.Connect(), S_OK);
    Script("during GetHTMLDisplayCookie|TelephonyClearSwitchboard");
    m_control.ClearCalls();

    // The event comes while the second Connect waits for its cookie: the old connection is gone.
    EXPECT_EQ(reconnecting.Connect(), S_OK);
    EXPECT_EQ(target.Lines(), Lines{"OnTelephonyClearSwitchboard"});
    EXPECT_EQ(forwarded, S_FALSE);
    EXPECT_EQ(m_control.Calls(), Lines{"GetHTMLDisplayCookie"});
    EXPECT_TRUE(reconnecting.IsConnected());
}

TEST_F(ClientCoreTest, TheKeepAlivePingReconnectsOnlyWhenTheServerHasGoneAndNeverCallsItAgain)
{
    CQXSPClientCore core;
    EXPECT_EQ(core.KeepSPAlive(), S_FALSE);
    ASSERT_EQ(core.Connect(), S_OK);

    m_control.ClearCalls();
    Script("answer GetUserName|0x80004005");
    EXPECT_EQ(core.KeepSPAlive(), E_FAIL);
    EXPECT_EQ(m_control.Calls(), Lines{"GetUserName"});

    m_control.ClearCalls();
    Script("answer GetUserName|0x800706BA");
    EXPECT_EQ(core.KeepSPAlive(), S_OK);
    EXPECT_EQ(m_control.Calls(), (Lines{"GetUserName", "GetHTMLDisplayCookie", "RequestFullUpdate"}));
    EXPECT_EQ(core.GetDisplayCookie(), 2);
    // The gone server was not asked to unadvise (here it is still the same object, so its old
    // advise stays beside the new one).
    EXPECT_EQ(m_control.SinkCount(), 2);

    // Gone and not registered any more: the reconnection fails and the proxy stays unconnected.
    m_fake->Revoke();
    m_control.ClearCalls();
    EXPECT_EQ(core.KeepSPAlive(), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(core.IsConnected());
    EXPECT_EQ(core.KeepSPAlive(), S_FALSE);
    BSTR name = nullptr;
    EXPECT_EQ(core.ForwardString(&IQXSP::GetUserName, &name), S_FALSE);
    SysFreeString(name);
    EXPECT_EQ(m_control.Calls(), Lines{"GetUserName"});
}

// One core serving several requesters (the Firefox library's windows): each requester's page
// requests carry a cookie of its own, which the server gives with its first request, so each page
// reaches the requester whose request produced it, whoever asked since; a page of the display
// cookie is the proxy's own. The cookies hold for one connection: a new one gives new cookies.
TEST_F(ClientCoreTest, EachRequesterAsksWithACookieOfItsOwnAndGetsTheVeryPagesItAskedFor)
{
    CRecordingEventTarget target;
    CQXSPClientCore core;
    core.SetCallback(&target);
    ASSERT_EQ(core.Connect(), S_OK); // the display cookie 1
    m_control.ClearCalls();
    BSTR text = Utf8ToBstr("Ann");
    EXPECT_EQ(core.ForwardForRequester(1, &IQXSP::RequestGroupDirectory), S_OK);
    EXPECT_EQ(core.ForwardForRequester(2, &IQXSP::RequestSearch, text), S_OK);
    EXPECT_EQ(core.ForwardForRequester(1, &IQXSP::RequestCallHistory), S_OK);
    EXPECT_EQ(core.ForwardForRequester(0, &IQXSP::RequestSpeedDials), S_OK);
    EXPECT_EQ(m_control.Calls(), (Lines{"GetHTMLDisplayCookie", "RequestGroupDirectory 2", "GetHTMLDisplayCookie",
                                        "RequestSearch Ann|3", "RequestCallHistory 2", "RequestSpeedDials 1"}));
    ASSERT_EQ(m_control.Fire("OnShowHTML search.html|3\nOnShowHTML groups.html|2\nOnShowHTML speed.html|1\n"
                             "OnShowHTML theirs.html|4"),
              S_OK);
    EXPECT_EQ(target.Lines(), (Lines{"OnShowHTMLOfRequester 2|search.html", "OnShowHTMLOfRequester 1|groups.html",
                                     "OnShowHTML speed.html"}));

    // A cookie the server does not give leaves the request unsent.
    Script("answer GetHTMLDisplayCookie|0x80004005");
    m_control.ClearCalls();
    EXPECT_EQ(core.ForwardForRequester(3, &IQXSP::RequestGroupDirectory), E_FAIL);
    EXPECT_EQ(m_control.Calls(), Lines{"GetHTMLDisplayCookie"});
    Script("answer GetHTMLDisplayCookie|0");

    // A new connection: the old cookies may be another client's from now on.
    ASSERT_EQ(core.Connect(), S_OK);
    m_control.ClearCalls();
    target.Clear();
    EXPECT_EQ(core.ForwardForRequester(2, &IQXSP::RequestSearch, text), S_OK);
    EXPECT_EQ(m_control.Calls(), (Lines{"GetHTMLDisplayCookie", "RequestSearch Ann|5"}));
    ASSERT_EQ(m_control.Fire("OnShowHTML old.html|3\nOnShowHTML new.html|5"), S_OK);
    EXPECT_EQ(target.Lines(), Lines{"OnShowHTMLOfRequester 2|new.html"});
    SysFreeString(text);
}

// The server dropped the receiver from its events and told it so: the next server call, the
// keep-alive ping or a forwarder, first advises it again (in place of its old advise), asks for a
// full update and routes to the target the server's calls, selection and recent lists, as the
// events it missed would have; then the call goes as asked. The cookie stays, and the next call
// catches up nothing more.
TEST_F(ClientCoreTest, ADroppedReceiverIsAdvisedAgainAndShownTheServersStateAtTheNextCall)
{
    const struct {
        const char *name;
        std::function<HRESULT(CQXSPClientCore &)> call;
        const char *called;
    } cases[] = {
        {"the keep-alive ping", [](CQXSPClientCore &core) { return core.KeepSPAlive(); }, "GetUserName"},
        {"a forwarder",
         [](CQXSPClientCore &core) {
             BSTR number = Utf8ToBstr("5550");
             const HRESULT hr = core.Forward(&IQXSP::DialNumber, number);
             SysFreeString(number);
             return hr;
         },
         "DialNumber 5550"},
    };
    Script("call call-3|1|Cy|5553|0|true|false|false\ncall call-4|3|Di|5554|1|false|false|true\n"
           "selection call-4\nsearch-mru ann|bo\ndial-mru 5551\nsession 2");
    const Lines caughtUpCalls = {"RequestFullUpdate", "GetCurrentCalls", "LinesBoxGetSel", "GetSearchMRUList",
                                 "GetDialMRUList"};
    const Lines shown = {"OnTelephonyClearSwitchboard",
                         "OnTelephonyAddCall call-3|1|Cy|5553|0",
                         "OnTelephonyCallControlInfo call-3|true|false|false",
                         "OnTelephonyAddCall call-4|3|Di|5554|1",
                         "OnTelephonyCallControlInfo call-4|false|false|true",
                         "OnLinesBoxSelectionChange call-4",
                         "OnRefreshSearchMRU [ann,bo]",
                         "OnRefreshDialMRU [5551]"};
    for (const auto &c : cases) {
        CRecordingEventTarget target;
        CQXSPClientCore core;
        core.SetCallback(&target);
        ASSERT_EQ(core.Connect(), S_OK);
        const LONG cookie = core.GetDisplayCookie();
        m_control.ClearCalls();
        TellDropped(core);

        EXPECT_EQ(c.call(core), S_OK) << c.name;
        Lines expectedCalls = caughtUpCalls;
        expectedCalls.push_back(c.called);
        EXPECT_EQ(m_control.Calls(), expectedCalls) << c.name;
        // The fake fires the full update's state while it is asked, before the rest is routed.
        const Lines lines = target.Lines();
        EXPECT_EQ(lines.at(0), "OnSessionStateChanged 2") << c.name;
        const auto cleared = std::find(lines.begin(), lines.end(), shown.front());
        EXPECT_EQ(Lines(cleared, lines.end()), shown) << c.name;
        EXPECT_EQ(m_control.SinkCount(), 1) << c.name;
        EXPECT_EQ(core.GetDisplayCookie(), cookie) << c.name;

        m_control.ClearCalls();
        EXPECT_EQ(c.call(core), S_OK) << c.name;
        EXPECT_EQ(m_control.Calls(), Lines{c.called}) << c.name << ", once caught up";
        ASSERT_EQ(core.Disconnect(), S_OK);
    }
}

// A handler that calls the server while the proxy catches up reaches it once, without a second
// catching up.
TEST_F(ClientCoreTest, AForwarderThatAHandlerCallsWhileTheProxyCatchesUpIsForwardedOnce)
{
    CQXSPClientCore core;
    CRecordingEventTarget target([&](const std::string &line) {
        if (line == "OnTelephonyClearSwitchboard")
            core.Forward(&IQXSP::EndConference);
    });
    core.SetCallback(&target);
    ASSERT_EQ(core.Connect(), S_OK);
    m_control.ClearCalls();
    TellDropped(core);
    EXPECT_EQ(core.KeepSPAlive(), S_OK);
    EXPECT_EQ(m_control.Calls(), (Lines{"RequestFullUpdate", "GetCurrentCalls", "EndConference", "LinesBoxGetSel",
                                        "GetSearchMRUList", "GetDialMRUList", "GetUserName"}));
}

TEST_F(ClientCoreTest, AnEventAfterTheProxyWentCallsNothing)
{
    CRecordingEventTarget target;
    {
        CQXSPClientCore core;
        core.SetCallback(&target);
        ASSERT_EQ(core.Connect(), S_OK);
        // The ping finds the server gone and cannot connect again: the old advise is abandoned, so
        // the fake still holds the receiver when the core goes.
        Script("answer GetUserName|0x800706BA");
        m_fake->Revoke();
        EXPECT_EQ(core.KeepSPAlive(), REGDB_E_CLASSNOTREG);
    }
    ASSERT_EQ(m_control.SinkCount(), 1);
    ASSERT_EQ(m_control.Fire("TelephonyRemoveCall c1"), S_OK);
    EXPECT_TRUE(target.Lines().empty());
}

TEST_F(ClientCoreTest, WhatTheRulesOfEachClientMakeDifferent)
{
    struct SClient {
        const char *name;
        CQXSPClientCore::SRules rules;
        HRESULT connectWithoutCookie;
        bool connectedWithoutCookie;
        HRESULT disconnectWithoutAdvise;
        bool connectedWithoutAdvise;
        HRESULT partialConferenceList;
        LONG partialConferenceCount;
        HRESULT listOfNumbers;
    };
    const SClient clients[] = {
        {"toolbars and Firefox", {}, E_FAIL, false, CONNECT_E_NOCONNECTION, true, S_FALSE, 0, S_OK},
        {"Outlook", OutlookRules(), S_OK, true, S_OK, false, S_OK, 2, E_INVALIDARG},
    };
    for (const SClient &client : clients) {
        SCOPED_TRACE(client.name);
        Script("answer GetHTMLDisplayCookie|0x80004005");
        {
            CRecordingCore core(client.rules);
            EXPECT_EQ(core.Connect(), client.connectWithoutCookie);
            EXPECT_EQ(core.IsConnected(), client.connectedWithoutCookie);
            EXPECT_EQ(m_control.SinkCount(), client.connectedWithoutCookie ? 1 : 0);
        }
        Script("answer GetHTMLDisplayCookie|0");

        CRecordingCore core(client.rules);
        ASSERT_EQ(core.Connect(), S_OK);
        LONG count = -1;
        Script("conference a|b\nanswer GetConferenceCallsIDs|1");
        EXPECT_EQ(core.GetConferenceCalls(&count), client.partialConferenceList);
        EXPECT_EQ(count, client.partialConferenceCount);
        Script("conference-array numbers\nanswer GetConferenceCallsIDs|0");
        EXPECT_EQ(core.GetConferenceCalls(&count), client.listOfNumbers);
        EXPECT_EQ(count, 0);
        Script("conference-array texts\nanswer GetConferenceCallsIDs|0x80004005");
        EXPECT_EQ(core.GetConferenceCalls(&count), E_FAIL);
        Script("answer GetConferenceCallsIDs|0");

        UnadviseBehindItsBack(core);
        EXPECT_EQ(core.Disconnect(), client.disconnectWithoutAdvise);
        EXPECT_EQ(core.IsConnected(), client.connectedWithoutAdvise);
        EXPECT_EQ(core.unadvised, std::vector<HRESULT>{CONNECT_E_NOCONNECTION});
        core.Receiver().DispEventAbandon();
    }
}

} // namespace core_test
