// The automation object across processes, on a private session bus: a host process runs the real
// object over a recording controller; this process and client processes call it and receive its
// events.

#include "tests/server_process/support/MethodCases.h"
#include "testing/peer_process/PeerProcess.h"

#include "testing/bus/BusFixture.h"

#include "server_process/QX_Vst_Ent_SPModule.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"
#include "server_process/contract/RecordArray.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace qxsp_test {
namespace {

using Lines = std::vector<std::string>;

class QXSPCrossProcessTest : public BusFixture {
protected:
    void SetUp() override
    {
        BusFixture::SetUp();
        ASSERT_EQ(CQX_Vst_Ent_SPModule::Instance().RegisterServer(QX_QXSP_TEST_PEER, true), S_OK);
    }
    void TearDown() override
    {
        m_object.Release();
        m_clients.clear();
        m_host.reset();
        BusFixture::TearDown();
    }

    CPeerProcess &StartHost()
    {
        m_host = std::make_unique<CPeerProcess>(std::vector<std::string>{QX_QXSP_TEST_PEER, "-Host"});
        EXPECT_TRUE(m_host->WaitForLine("ready"));
        return *m_host;
    }
    CPeerProcess &StartClient(std::vector<std::string> options = {})
    {
        options.insert(options.begin(), {QX_QXSP_TEST_PEER, "-Client"});
        auto &client = *m_clients.emplace_back(std::make_unique<CPeerProcess>(options));
        EXPECT_TRUE(client.WaitForLine("ready"));
        return client;
    }
    // A host command, waited for.
    void Host(const std::string &command)
    {
        m_host->Send(command);
        EXPECT_TRUE(m_host->WaitForLine("done " + command)) << command;
    }
    IQXSP *Object()
    {
        if (!m_object) {
            EXPECT_EQ(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                       reinterpret_cast<void **>(&m_object)),
                      S_OK);
        }
        return m_object;
    }
    static bool WaitForEvents(CPeerProcess &client, const Lines &expected)
    {
        return client.WaitForCount("event ", expected.size());
    }

    std::unique_ptr<CPeerProcess> m_host;
    std::vector<std::unique_ptr<CPeerProcess>> m_clients;
    CComPtr<IQXSP> m_object;
};

TEST_F(QXSPCrossProcessTest, EveryMethodCrossesThroughTheVtableAndByDispid)
{
    CPeerProcess &host = StartHost();
    EXPECT_EQ(CallEveryMethodThroughTheVtable(Object()), ExpectedAnswers());
    const Lines &records = ExpectedProviderRecords();
    ASSERT_TRUE(host.WaitForCount("provider ", records.size()));
    EXPECT_EQ(host.LinesStartingWith("provider "), records);

    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(Object()->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
    EXPECT_EQ(CallEveryMethodByDispid(dispatch), ExpectedAnswers());
    Lines twice(records);
    twice.insert(twice.end(), records.begin(), records.end());
    ASSERT_TRUE(host.WaitForCount("provider ", twice.size()));
    EXPECT_EQ(host.LinesStartingWith("provider "), twice);
}

TEST_F(QXSPCrossProcessTest, COMStartsTheRegisteredServerForTheFirstClient)
{
    BSTR name = nullptr;
    ASSERT_EQ(Object()->GetUserName(&name), S_OK);
    EXPECT_EQ(BstrToUtf8(name), "Zoë Example");
    SysFreeString(name);
}

struct SCallView {
    std::string id;
    LONG state;
    std::string name;
    std::string number;
    LONG personality;
    VARIANT_BOOL canAnswer, canHold, canUnhold;
};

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
    Host("call|call-1|2|1|6|" + fiftyOne + "5|" + fifty);
    Host("call|call-2|3|0|8|555|" + fiftyOne);
    // A caller's array of five is resized to the two calls.
    array = nullptr;
    ASSERT_EQ(PrepareRecordArray(&array, GUID_SCallInfo, 5), S_OK);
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
    Host("notify|SessionStateChanged|1");
    EXPECT_TRUE(host.WaitForLine("detached"));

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
    ASSERT_TRUE(WaitForEvents(doomed, {"OnSessionStateChanged 2"}));
    doomed.Kill();
    Host("notify|SessionStateChanged|3");
    Host("notify|SessionStateChanged|0");
    const Lines expected = {"OnSessionStateChanged 2", "OnSessionStateChanged 3", "OnSessionStateChanged 0"};
    ASSERT_TRUE(WaitForEvents(survivor, expected));
    EXPECT_EQ(survivor.LinesStartingWith("event "), expected);
    BSTR name = nullptr;
    EXPECT_EQ(Object()->GetUserName(&name), S_OK);
    SysFreeString(name);
}

TEST_F(QXSPCrossProcessTest, SinksThatCallBackOrUnadviseDuringAnEventStopNoDelivery)
{
    StartHost();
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
    EXPECT_EQ(leaver.LinesStartingWith("event "), Lines{expected[0]});
}

TEST_F(QXSPCrossProcessTest, AWorkersSendMessageIsServedWhileTheUserInterfaceThreadFiresToASlowClient)
{
    CPeerProcess &host = StartHost();
    CPeerProcess &slow = StartClient({"-HoldOn", "TelephonyClearSwitchboard"});
    host.Send("notify|TelephonyClearSwitchboard");
    ASSERT_TRUE(slow.WaitForLine("holding"));
    host.Send("send");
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
    EXPECT_TRUE(WaitForEvents(quick, {"TelephonyClearSwitchboard"}));
    host.Send("notify|SessionStateChanged|2"); // fired once the first event has ended everywhere
    slow.Send("release");
    const Lines expected = {"TelephonyClearSwitchboard", "OnSessionStateChanged 2"};
    for (CPeerProcess *client : {&slow, &quick}) {
        ASSERT_TRUE(WaitForEvents(*client, expected));
        EXPECT_EQ(client->LinesStartingWith("event "), expected);
    }
}

} // namespace
} // namespace qxsp_test
