// The automation object across processes, on a private session bus: a host process runs the real
// object over a recording controller; this process and client processes call it and receive its
// events.

#include "tests/server_process/support/MethodCases.h"
#include "testing/peer_process/PeerProcess.h"

#include "testing/bus/BusFixture.h"

#include "server_process/QX_Vst_Ent_SPModule.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"
#include "server_process/contract/RecordArray.h"

#include "core/Folders.h"
#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "testing/support/RegistrySeed.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

namespace qxsp_test {
namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

// The bound of each event call to one client, as the machine setting gives it to the host.
constexpr std::chrono::milliseconds kEventBound{1000};
// What a loaded machine may add to a wait that should end at once (or at the bound).
constexpr std::chrono::seconds kMargin{5};

// Runs the host and the clients as child processes that take commands as lines and answer with
// lines, so a test follows another process by waiting for its output. Host and clients are one
// executable, QX_QXSP_TEST_PEER, told apart by its first option. This process is a caller as well,
// through m_object, which Object() creates on first use; a test that needs a host it can command
// starts it before that.
class QXSPCrossProcessTest : public BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        // Names the peer executable as the server, which lets COM start it when a client comes
        // before any host. A failure here skips the test's body, but TearDown still runs.
        ASSERT_EQ(CQX_Vst_Ent_SPModule::Instance().RegisterServer(QX_QXSP_TEST_PEER, true), S_OK);
    }
    void TearDown() override
    {
        // Callers go before what they call: this process's reference first, then the clients, then
        // the host, and last the bus they all talk over.
        m_object.Release();
        m_clients.clear();
        m_host.reset();
        BusFixture::TearDown();
    }

    // Returns only after the host has said it is ready, so a call made next meets this host. On a
    // second call the new process starts before the assignment ends the old one; a test that wants
    // them apart resets m_host first.
    CPeerProcess &StartHost()
    {
        m_host = std::make_unique<CPeerProcess>(std::vector<std::string>{QX_QXSP_TEST_PEER, "-Host"});
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns a reference. After a failure the test goes on with a host that is
        // not ready.
        EXPECT_TRUE(m_host->WaitForLine("ready"));
        return *m_host;
    }
    // Waits until the client is ready, so clients started one after another take their cookies and
    // advise their sinks in that order. Tests read a client's "cookie" and "advised" lines
    // straight after this call without a further wait, so the peer has to print them before
    // "ready".
    CPeerProcess &StartClient(std::vector<std::string> options = {})
    {
        // The caller's options follow the two fixed ones: {"-HoldOn", "AddVCard"} becomes the
        // executable, "-Client", "-HoldOn", "AddVCard".
        options.insert(options.begin(), {QX_QXSP_TEST_PEER, "-Client"});
        auto &client = *m_clients.emplace_back(std::make_unique<CPeerProcess>(options));
        EXPECT_TRUE(client.WaitForLine("ready"));
        return client;
    }
    // A host command, waited for.
    void Host(const std::string &command)
    {
        // Tests in which a client holds an event open or has stopped answering send those
        // notifications through the process itself, so that they do not wait here for the "done"
        // line.
        m_host->Send(command);
        EXPECT_TRUE(m_host->WaitForLine("done " + command)) << command;
    }
    IQXSP *Object()
    {
        // The first call asks for a server outside this process; later calls return the same
        // pointer, which m_object owns and the caller must not release. After m_object.Release()
        // the next call creates a new proxy, which the test with several rounds of hosts relies
        // on. If creation fails, the failure is recorded and null is returned.
        if (!m_object) {
            EXPECT_EQ(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                       reinterpret_cast<void **>(&m_object)),
                      S_OK);
        }
        return m_object;
    }
    // Waits for the number of events, not for their content. Callers compare the lines afterwards,
    // which checks text and order and also shows a surplus event that has arrived by then.
    static bool WaitForEvents(CPeerProcess &client, const Lines &expected)
    {
        return client.WaitForCount("event ", expected.size());
    }
    // The registry text takes dword values in hexadecimal: 1000 ms is written as dword:000003e8.
    // The setting is the host's, so it is seeded before the host starts.
    static void SeedEventBound()
    {
        testing_support::SeedRegistry("[HKLM\\SOFTWARE\\QuorVel\\QX Vistrel\\Application Settings]\n"
                                      "\"clientEventTimeout\"=dword:" +
                                      Hex8(static_cast<unsigned>(kEventBound.count())) + "\n");
    }
    static std::string Hex8(unsigned value)
    {
        // Eight digits and the terminating null; the largest 32-bit value, ffffffff, fills it
        // exactly.
        char text[9];
        std::snprintf(text, sizeof text, "%08x", value);
        return text;
    }
    static std::string HostLog() { return testing_support::ReadFileText(GetLogFilePath("QXSP_Host_Log.txt")); }

    std::unique_ptr<CPeerProcess> m_host;
    // Held by pointer, so the references StartClient has returned stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<CPeerProcess>> m_clients;
    CComPtr<IQXSP> m_object;
};

// The provider's records of every method called by a client that advises no sink: no page can
// reach it, so the call-log removal asks no history again for it.
Lines RecordsOfAClientWithoutASink()
{
    Lines records = ExpectedProviderRecords();
    // The record right after the removal is the history request that the removal causes for a
    // client with a sink.
    const auto removal = std::ranges::find_if(
        records, [](const std::string &record) { return record.starts_with("RemovesCallLog|"); });
    // Erasing the end iterator is undefined, so a list without the removal, or with nothing after
    // it, stays as it is.
    if (removal != records.end() && removal + 1 != records.end())
        records.erase(removal + 1);
    return records;
}

TEST_F(QXSPCrossProcessTest, EveryMethodCrossesThroughTheVtableAndByDispid)
{
    CPeerProcess &host = StartHost();
    EXPECT_EQ(CallEveryMethodThroughTheVtable(Object()), ExpectedAnswers());
    const Lines records = RecordsOfAClientWithoutASink();
    // The host's lines come through another process's output and may lag behind the answers, so
    // their number is awaited before they are compared.
    ASSERT_TRUE(host.WaitForCount("provider ", records.size()));
    EXPECT_EQ(host.LinesStartingWith("provider "), records);

    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(Object()->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
    EXPECT_EQ(CallEveryMethodByDispid(dispatch), ExpectedAnswers());
    // LinesStartingWith returns all lines since the host started, so after the second round the
    // same records are expected twice over.
    Lines twice(records);
    twice.insert(twice.end(), records.begin(), records.end());
    ASSERT_TRUE(host.WaitForCount("provider ", twice.size()));
    EXPECT_EQ(host.LinesStartingWith("provider "), twice);
}

TEST_F(QXSPCrossProcessTest, COMStartsTheRegisteredServerForTheFirstClient)
{
    // No host has been started here, so the object can exist only if COM launches the registered
    // executable. The returned string belongs to the caller, who frees it.
    BSTR name = nullptr;
    ASSERT_EQ(Object()->GetUserName(&name), S_OK);
    EXPECT_EQ(BstrToUtf8(name), "Zoë Example");
    SysFreeString(name);
}

// A copy of one record with its strings converted, so the values can be checked after the array
// has been destroyed.
struct SCallView {
    std::string id;
    LONG state;
    std::string name;
    std::string number;
    LONG personality;
    VARIANT_BOOL canAnswer, canHold, canUnhold;
};

// Reads a one-dimensional array of call records into copies. A null array, or one whose data
// cannot be accessed, gives an empty list, and as no access was gained in either case, none is
// given back.
std::vector<SCallView> Calls(SAFEARRAY *array)
{
    std::vector<SCallView> calls;
    SCallInfo *infos = nullptr;
    if (!array || FAILED(SafeArrayAccessData(array, reinterpret_cast<void **>(&infos))))
        return calls;
    for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i)
        calls.push_back({BstrToUtf8(infos[i].bstrCallID), infos[i].eCallState, BstrToUtf8(infos[i].bstrName),
                         BstrToUtf8(infos[i].bstrPhoneNumber), infos[i].lPersonality, infos[i].vbCanAnswer,
                         infos[i].vbCanHold, infos[i].vbCanUnhold});
    SafeArrayUnaccessData(array);
    return calls;
}

TEST_F(QXSPCrossProcessTest, CurrentCallsAndAnywhereLocationsCrossAsRecordArrays)
{
    StartHost();
    SAFEARRAY *array = nullptr;
    ASSERT_EQ(Object()->GetCurrentCalls(&array), S_OK);
    ASSERT_NE(array, nullptr); // an empty array, not none
    EXPECT_EQ(array->rgsabound[0].cElements, 0u);
    SafeArrayDestroy(array);

    const std::string fifty(50, 'a'), fiftyOne(51, 'b');
    // The fields are id, state, personality, control bits, number and name. The number is 51
    // letters and a 5, 52 units, and must arrive cut to 50; the name has exactly 50 and stays
    // whole. Bits 6 allow answer and hold, while the 8 of the next call allows only unhold.
    Host("call|call-1|2|1|6|" + fiftyOne + "5|" + fifty);
    Host("call|call-2|3|0|8|555|" + fiftyOne);
    // A caller's array of five is resized to the two calls.
    array = nullptr;
    ASSERT_EQ(PrepareRecordArray(&array, GUID_SCallInfo, 5), S_OK);
    // Keeps the caller's pointer, to show that the array is resized in place and not replaced by a
    // new one.
    SAFEARRAY *const passed = array;
    ASSERT_EQ(Object()->GetCurrentCalls(&array), S_OK);
    EXPECT_EQ(array, passed);
    const std::vector<SCallView> calls = Calls(array);
    SafeArrayDestroy(array);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].id, "call-1");
    EXPECT_EQ(calls[0].state, 2);
    EXPECT_EQ(calls[0].name, fifty);
    EXPECT_EQ(calls[0].number, std::string(50, 'b'));
    EXPECT_EQ(calls[0].personality, 1);
    EXPECT_EQ((std::vector<VARIANT_BOOL>{calls[0].canAnswer, calls[0].canHold, calls[0].canUnhold}),
              (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_TRUE, VARIANT_FALSE}));
    EXPECT_EQ(calls[1].name, std::string(50, 'b'));
    EXPECT_EQ((std::vector<VARIANT_BOOL>{calls[1].canAnswer, calls[1].canHold, calls[1].canUnhold}),
              (std::vector<VARIANT_BOOL>{VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE}));

    array = nullptr;
    ASSERT_EQ(Object()->GetAnywhereLocations(&array), S_OK);
    AnywhereLocationItem *items = nullptr;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void **>(&items)), S_OK);
    // Fatal, because items[1] is read below.
    ASSERT_EQ(array->rgsabound[0].cElements, 2u);
    EXPECT_EQ(BstrToUtf8(items[0].bstrPhoneNo), "100");
    EXPECT_EQ(BstrToUtf8(items[0].bstrDescription), "Home");
    EXPECT_EQ(items[0].bEnableLine, 0);
    EXPECT_EQ(BstrToUtf8(items[1].bstrPhoneNo), "200");
    EXPECT_EQ(items[1].bEnableLine, 1); // 1, not VARIANT_TRUE
    SafeArrayUnaccessData(array);
    SafeArrayDestroy(array);
}

TEST_F(QXSPCrossProcessTest, ThreeClientsGetEveryEventInPostingOrderAndNothingBeforeTheFirstCookie)
{
    CPeerProcess &host = StartHost();
    // No client has taken a cookie yet, so the host has no toolbar controller to notify and prints
    // "detached". State 1 must therefore be missing from what the clients receive later.
    Host("notify|SessionStateChanged|1");
    EXPECT_TRUE(host.WaitForLine("detached"));

    // Elements in braces are evaluated from left to right, so the clients start in array order and
    // get the cookies 1, 2 and 3.
    CPeerProcess *clients[] = {&StartClient(), &StartClient(), &StartClient()};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(clients[i]->LinesStartingWith("cookie "), Lines{std::to_string(i + 1)});
    const std::vector<std::string> commands = {
        "notify|SessionStateChanged|2",
        "notify|TelephonyAddCall|call-1|1|Ann Example|5551234|0",
        "notify|TelephonyCallControlInfo|call-1|6",
        "notify|TelephonyUpdateCall|call-1|2|Ann Example|5551234",
        "notify|AddVCard|44|2079460000|Zoë",
        "notify|ServiceConfigChanged|12|3",
        "notify|VoiceMailUpdated|1|0",
        "notify|RefreshSearchMRUList",
        "notify|TelephonyRemoveCall|call-1|last",
        "notify|TelephonyClearSwitchboard",
    };
    for (const auto &command : commands)
        Host(command);
    // Ten commands give eleven events: the first added call finds nothing selected, so its
    // selection is announced too. Control bits 6 become true|true|false, and service 12 in state 3
    // becomes 7|0. Removing the last call clears the selection without an event of its own.
    const Lines expected = {
        "OnSessionStateChanged 2",
        "TelephonyAddCall call-1|1|Ann Example|5551234|0",
        "OnLinesBoxSelectionChange call-1",
        "TelephonyCallControlInfo call-1|true|true|false",
        "TelephonyUpdateCall call-1|2|Ann Example|5551234",
        "AddVCard 44|2079460000|Zoë",
        "OnServiceConfigChanged 7|0",
        "UpdateVoiceMail true|false",
        "OnRefreshSearchMRU [smith,Zoë]",
        "TelephonyRemoveCall call-1",
        "TelephonyClearSwitchboard",
    };
    for (CPeerProcess *client : clients) {
        ASSERT_TRUE(WaitForEvents(*client, expected));
        EXPECT_EQ(client->LinesStartingWith("event "), expected);
    }
}

TEST_F(QXSPCrossProcessTest, AClientKilledWithSigkillStopsNobodyElse)
{
    StartHost();
    CPeerProcess &doomed = StartClient();
    CPeerProcess &survivor = StartClient();
    Host("notify|SessionStateChanged|2");
    // Shows that the doomed client was really receiving events before it is killed.
    ASSERT_TRUE(WaitForEvents(doomed, {"OnSessionStateChanged 2"}));
    doomed.Kill();
    Host("notify|SessionStateChanged|3");
    Host("notify|SessionStateChanged|0");
    const Lines expected = {"OnSessionStateChanged 2", "OnSessionStateChanged 3", "OnSessionStateChanged 0"};
    ASSERT_TRUE(WaitForEvents(survivor, expected));
    EXPECT_EQ(survivor.LinesStartingWith("event "), expected);
    // After firing to a dead client, the host must still answer ordinary calls.
    BSTR name = nullptr;
    EXPECT_EQ(Object()->GetUserName(&name), S_OK);
    SysFreeString(name);
}

TEST_F(QXSPCrossProcessTest, SinksThatCallBackOrUnadviseDuringAnEventStopNoDelivery)
{
    StartHost();
    // Gives the host one call, so the client that calls back from its handler gets an answer it
    // can report as "calls 1".
    Host("call|call-1|1|0|2|555|Ann");
    CPeerProcess &caller = StartClient({"-CallInHandler"});
    CPeerProcess &leaver = StartClient({"-UnadviseInHandler"});
    CPeerProcess &plain = StartClient();
    Host("notify|TelephonyAddCall|call-1|1|Ann|555|0");
    Host("notify|TelephonyClearSwitchboard");
    const Lines expected = {"TelephonyAddCall call-1|1|Ann|555|0", "OnLinesBoxSelectionChange call-1",
                            "TelephonyClearSwitchboard"};
    ASSERT_TRUE(WaitForEvents(plain, expected));
    EXPECT_EQ(plain.LinesStartingWith("event "), expected);
    ASSERT_TRUE(WaitForEvents(caller, expected));
    EXPECT_EQ(caller.LinesStartingWith("event "), expected);
    EXPECT_EQ(caller.LinesStartingWith("calls "), Lines{"1"});
    EXPECT_TRUE(leaver.WaitForLine("unadvised"));
    // It unadvised while handling the first event, so the two later ones must pass it by.
    EXPECT_EQ(leaver.LinesStartingWith("event "), Lines{expected[0]});
}

TEST_F(QXSPCrossProcessTest, AWorkersSendMessageIsServedWhileTheUserInterfaceThreadFiresToASlowClient)
{
    CPeerProcess &host = StartHost();
    CPeerProcess &slow = StartClient({"-HoldOn", "TelephonyClearSwitchboard"});
    // Sent without waiting for "done", since the client will hold this event open until it is told
    // to release it.
    host.Send("notify|TelephonyClearSwitchboard");
    ASSERT_TRUE(slow.WaitForLine("holding"));
    host.Send("send");
    // The worker's message can be answered only if the user-interface thread serves messages while
    // it waits for the client.
    EXPECT_TRUE(host.WaitForLine("sent"));
    EXPECT_TRUE(slow.LinesStartingWith("released").empty()); // the handler is still open
    slow.Send("release");
    EXPECT_TRUE(slow.WaitForLine("released"));
}

TEST_F(QXSPCrossProcessTest, AClientStillInItsHandlerKeepsNoOtherClientFromTheEvent)
{
    CPeerProcess &host = StartHost();
    CPeerProcess &slow = StartClient({"-HoldOn", "TelephonyClearSwitchboard"}); // advised first
    CPeerProcess &quick = StartClient();
    host.Send("notify|TelephonyClearSwitchboard");
    ASSERT_TRUE(slow.WaitForLine("holding"));
    // The slow client was advised first and is still in its handler, so this event arrives only if
    // delivery does not wait for one client before calling the next.
    EXPECT_TRUE(WaitForEvents(quick, {"TelephonyClearSwitchboard"}));
    host.Send("notify|SessionStateChanged|2"); // fired once the first event has ended everywhere
    slow.Send("release");
    const Lines expected = {"TelephonyClearSwitchboard", "OnSessionStateChanged 2"};
    for (CPeerProcess *client : {&slow, &quick}) {
        ASSERT_TRUE(WaitForEvents(*client, expected));
        EXPECT_EQ(client->LinesStartingWith("event "), expected);
    }
}

TEST_F(QXSPCrossProcessTest, AClientThatStopsAnsweringIsDroppedAfterOneBoundAndTheOthersGetEveryEvent)
{
    // A sink whose handler never returns, and a client that serves nothing any more.
    const std::vector<std::string> stuckCases[] = {{"-HoldOn", "AddVCard"}, {"-StopLoop"}};
    for (const auto &stuckOptions : stuckCases) {
        SCOPED_TRACE(stuckOptions[0]);
        // Each round reads only its own log; a line from the round before would satisfy or break
        // the searches below.
        std::remove(GetLogFilePath("QXSP_Host_Log.txt").c_str());
        SeedEventBound();
        StartHost();
        CPeerProcess &stuck = StartClient(stuckOptions); // advised first: fired to before the others
        const std::string stuckCookie = stuck.LinesStartingWith("advised ").at(0);
        CPeerProcess *others[] = {&StartClient(), &StartClient(), &StartClient()};
        Lines expected;
        // A hundred events to a client that does not answer would cost about 100 seconds if each
        // one waited for the bound of one second; the client has to be dropped after the first.
        for (int i = 0; i < 100; ++i) {
            const std::string number = std::to_string(5550000 + i);
            m_host->Send("notify|AddVCard|44|" + number + "|Zoë");
            expected.push_back("AddVCard 44|" + number + "|Zoë");
        }
        // The user-interface thread waits for the stuck client in the first event meanwhile.
        const auto asked = Clock::now();
        BSTR name = nullptr;
        EXPECT_EQ(Object()->GetUserName(&name), S_OK);
        // The call may wait for the one bound that the stuck client costs: 1 second plus the
        // margin of 5.
        EXPECT_LT(Clock::now() - asked, kEventBound + kMargin);
        SysFreeString(name);
        for (CPeerProcess *client : others) {
            ASSERT_TRUE(WaitForEvents(*client, expected));
            EXPECT_EQ(client->LinesStartingWith("event "), expected);
        }
        // The client that holds on receives the event it hangs in; the one whose loop has stopped
        // may receive none.
        EXPECT_LE(stuck.LinesStartingWith("event ").size(), 1u);
        const std::string dropped = "Client " + stuckCookie + " did not return from an event in time";
        EXPECT_NE(HostLog().find(dropped), std::string::npos) << HostLog();
        // "has gone" is the entry for a client whose process has ended; this one is alive and has
        // only run out of time.
        EXPECT_EQ(HostLog().find("has gone"), std::string::npos);
        // The host must lose its last users before Wait, which expects it to end by itself with
        // code 0. Releasing m_object also makes the next round connect to the new host.
        m_object.Release();
        m_clients.clear();
        EXPECT_EQ(m_host->Wait(), 0) << "the host ends cleanly, leaking nothing";
        m_host.reset();
    }
}

TEST_F(QXSPCrossProcessTest, AClientWhoseProcessHasGoneIsDroppedAtOnce)
{
    StartHost();
    CPeerProcess &doomed = StartClient();
    const std::string doomedCookie = doomed.LinesStartingWith("advised ").at(0);
    CPeerProcess &survivor = StartClient();
    // Killed before any event is sent, so the first event is what finds the client gone.
    doomed.Kill();
    Host("notify|SessionStateChanged|2");
    Host("notify|SessionStateChanged|3");
    const Lines expected = {"OnSessionStateChanged 2", "OnSessionStateChanged 3"};
    ASSERT_TRUE(WaitForEvents(survivor, expected));
    EXPECT_EQ(survivor.LinesStartingWith("event "), expected);
    const std::string log = HostLog();
    const std::string dropped = "Client " + doomedCookie + " has gone";
    ASSERT_NE(log.find(dropped), std::string::npos) << log;
    // The first and last places of the entry are the same only if it was logged once, although two
    // events were fired.
    EXPECT_EQ(log.find(dropped), log.rfind(dropped)) << "dropped once, not called again";
}

TEST_F(QXSPCrossProcessTest, ACallWaitingForAServerThatIsKilledFailsAtOnce)
{
    StartHost();
    Host("hold-calls");
    Clock::time_point killed;
    // The call below blocks this thread, so another one has to kill the host, and only after the
    // host has reported that it is holding the call.
    std::thread killer([&] {
        if (m_host->WaitForLine("holding calls")) {
            killed = Clock::now();
            m_host->Kill();
        }
    });
    SAFEARRAY *calls = nullptr;
    const HRESULT hr = Object()->GetCurrentCalls(&calls);
    // Taken before the join, so the thread's own ending is not counted. `killed` is written by the
    // other thread and is read only after the join.
    const auto returned = Clock::now();
    killer.join();
    EXPECT_EQ(hr, RPC_S_SERVER_UNAVAILABLE_HR);
    EXPECT_LT(returned - killed, kMargin);
    SafeArrayDestroy(calls);
}

} // namespace
} // namespace qxsp_test
