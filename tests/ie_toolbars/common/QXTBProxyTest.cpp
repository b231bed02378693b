/*
 * Checks the toolbar proxy method by method against a fake server in the test's own process. A
 * table describes for each method how to call it, what it answers with and without a connection,
 * and what the fake should then have recorded; one test walks it connected and another hands it to
 * a shared check for proxies that have no server. Further tests cover scripted answers, conference
 * queries, events, late-bound calls through IDispatch and the registration of the class. They
 * share the fixture's m_control, which scripts the fake and reads its records, and they rely on a
 * first client having taken cookie 1.
 */
#include "ie_toolbars/common/QXTBProxy.h"

#include "testing/client_events/ClientProxyTesting.h"
#include "testing/client_events/RecordingEventTarget.h"
#include "testing/fake_server_process/InProcessFakeFixture.h"

#include "platform/com/Registrar.h"
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace tbproxy_test {

using testing_clients::CRecordingEventTarget;
using Lines = std::vector<std::string>;

using testing_clients::EOutput;
using testing_clients::SText;
using SOutputs = testing_clients::SOutputs<ESPFeatureState>;

// One row serves both directions: notConnected and output describe the method without a server,
// recorded and connected describe it with one. A method added to the interface needs a row here,
// or neither walk covers it.
struct SMethod {
    const char *name;
    std::function<HRESULT(IQXTBProxy &, SOutputs &)> call;
    // Mostly S_FALSE, which is a success code: a caller testing with SUCCEEDED does not notice
    // that nothing was done.
    HRESULT notConnected;
    // What must have become of the output parameter when there is no server, from left untouched
    // to a newly made empty text. The connected walk does not look at it.
    EOutput output;
    // Null makes the connected walk skip the row. Disconnect has it, because calling it would end
    // the connection the walk needs.
    const char *recorded; // the fake's record of the call while connected ("" for none)
    HRESULT connected;
};

// Every method of IQXTBProxy but Connect, in table order. A recorded "%c" is the display cookie.
const std::vector<SMethod> &Methods()
{
    using P = IQXTBProxy;
    using O = SOutputs;
    // The record need not bear the method's own name. KeepSPAlive pings by asking for the user
    // name, and GetConferenceCalls and IsCallInConference both fetch the list of ids and work out
    // their answer from it. Rows with an empty record and S_FALSE in both columns, such as
    // SmartTransfer, are answered by the proxy itself and never reach the server, even while
    // connected.
    static const std::vector<SMethod> methods{
        {"Login", [](P &p, O &) { return p.Login(); }, S_FALSE, EOutput::None, "Login", S_OK},
        {"Logout", [](P &p, O &) { return p.Logout(); }, S_FALSE, EOutput::None, "Logout", S_OK},
        {"GetUserName", [](P &p, O &o) { return p.GetUserName(&o.text); }, S_FALSE, EOutput::NewEmptyText,
         "GetUserName", S_OK},
        {"RequestOptionDialog", [](P &p, O &) { return p.RequestOptionDialog(); }, S_FALSE, EOutput::None,
         "RequestOptionDialog", S_OK},
        {"RequestServicesDialog", [](P &p, O &) { return p.RequestServicesDialog(); }, S_FALSE, EOutput::None,
         "RequestServicesDialog", S_OK},
        {"RequestFullUpdate", [](P &p, O &) { return p.RequestFullUpdate(); }, S_FALSE, EOutput::None,
         "RequestFullUpdate", S_OK},
        {"RequestCallHistory", [](P &p, O &) { return p.RequestCallHistory(); }, S_FALSE, EOutput::None,
         "RequestCallHistory %c", S_OK},
        {"RequestGroupDirectory", [](P &p, O &) { return p.RequestGroupDirectory(); }, S_FALSE, EOutput::None,
         "RequestGroupDirectory %c", S_OK},
        {"RequestPersonalDirectory", [](P &p, O &) { return p.RequestPersonalDirectory(); }, S_FALSE, EOutput::None,
         "RequestPersonalDirectory %c", S_OK},
        {"RequestSpeedDials", [](P &p, O &) { return p.RequestSpeedDials(); }, S_FALSE, EOutput::None,
         "RequestSpeedDials %c", S_OK},
        {"RequestSearch", [](P &p, O &) { return p.RequestSearch(SText("Ann")); }, S_FALSE, EOutput::None,
         "RequestSearch Ann|%c", S_OK},
        {"ToggleService", [](P &p, O &) { return p.ToggleService(keSPMSDND); }, S_FALSE, EOutput::None,
         "ToggleService 3", S_OK},
        {"ChangeTarvexProfile", [](P &p, O &) { return p.ChangeTarvexProfile(4); }, S_FALSE, EOutput::None,
         "ChangeTarvexProfile 4", S_OK},
        {"DialNumber", [](P &p, O &) { return p.DialNumber(SText("555")); }, S_FALSE, EOutput::None,
         "DialNumber 555", S_OK},
        {"AnswerCall", [](P &p, O &) { return p.AnswerCall(SText("c1")); }, S_FALSE, EOutput::None, "AnswerCall c1",
         S_OK},
        {"EndCall", [](P &p, O &) { return p.EndCall(SText("c1")); }, S_FALSE, EOutput::None, "EndCall c1", S_OK},
        {"HoldCall", [](P &p, O &) { return p.HoldCall(SText("c1")); }, S_FALSE, EOutput::None, "HoldCall c1", S_OK},
        {"UnholdCall", [](P &p, O &) { return p.UnholdCall(SText("c1")); }, S_FALSE, EOutput::None, "UnholdCall c1",
         S_OK},
        {"XRefConsulted", [](P &p, O &) { return p.XRefConsulted(SText("c1"), SText("c2")); }, S_FALSE,
         EOutput::None, "XRefConsulted c1|c2", S_OK},
        {"TransferBlind", [](P &p, O &) { return p.TransferBlind(SText("c1"), SText("556")); }, S_FALSE,
         EOutput::None, "TransferBlind c1|556", S_OK},
        {"TransferToVoiceMail", [](P &p, O &) { return p.TransferToVoiceMail(SText("c1")); }, S_FALSE, EOutput::None,
         "TransferToVoiceMail c1", S_OK},
        {"SmartTransfer", [](P &p, O &) { return p.SmartTransfer(SText("556")); }, S_FALSE, EOutput::None, "",
         S_FALSE},
        // The number goes to the server as it is, which takes it as a call id.
        {"StartConference", [](P &p, O &) { return p.StartConference(SText("556")); }, S_FALSE, EOutput::None,
         "StartConference 556", S_OK},
        {"EndConference", [](P &p, O &) { return p.EndConference(); }, S_FALSE, EOutput::None, "EndConference",
         S_OK},
        {"GetFeatureAvailability", [](P &p, O &o) { return p.GetFeatureAvailability(keSPFAIEAnswer, &o.state); },
         S_FALSE, EOutput::Untouched, "GetFeatureAvailability 41", S_OK},
        {"GetSearchMRUList", [](P &p, O &o) { return p.GetSearchMRUList(&o.array); }, S_FALSE, EOutput::Untouched,
         "GetSearchMRUList", S_OK},
        {"GetDialMRUList", [](P &p, O &o) { return p.GetDialMRUList(&o.array); }, S_FALSE, EOutput::Untouched,
         "GetDialMRUList", S_OK},
        {"SpeedDial8", [](P &p, O &) { return p.SpeedDial8(SText("8")); }, S_FALSE, EOutput::None, "SpeedDial8 8",
         S_OK},
        {"SpeedDial100", [](P &p, O &) { return p.SpeedDial100(SText("100")); }, S_FALSE, EOutput::None,
         "SpeedDial100 100", S_OK},
        {"OLAllContacts", [](P &p, O &o) { return p.OLAllContacts(&o.flag); }, S_FALSE, EOutput::Untouched, "",
         S_FALSE},
        {"KeepSPAlive", [](P &p, O &) { return p.KeepSPAlive(); }, S_FALSE, EOutput::None, "GetUserName", S_OK},
        {"CustomTransfer", [](P &p, O &) { return p.CustomTransfer(SText("c1")); }, S_FALSE, EOutput::None, "",
         S_FALSE},
        {"StartCustomTransferOperation", [](P &p, O &) { return p.StartCustomTransferOperation(); }, S_FALSE,
         EOutput::None, "", S_FALSE},
        {"StopCustomTransferOperation", [](P &p, O &) { return p.StopCustomTransferOperation(); }, S_FALSE,
         EOutput::None, "", S_FALSE},
        {"GetCurrentCalls", [](P &p, O &o) { return p.GetCurrentCalls(&o.array); }, S_FALSE, EOutput::Untouched,
         "GetCurrentCalls", S_OK},
        {"GetConferenceCallsIDs", [](P &p, O &o) { return p.GetConferenceCallsIDs(&o.array); }, S_FALSE,
         EOutput::Untouched, "GetConferenceCallsIDs", S_OK},
        {"GetConferenceCalls", [](P &p, O &o) { return p.GetConferenceCalls(&o.number); }, S_FALSE, EOutput::Zero,
         "GetConferenceCallsIDs", S_OK},
        {"IsCallInConference", [](P &p, O &o) { return p.IsCallInConference(SText("c1"), &o.flag); }, S_FALSE,
         EOutput::False, "GetConferenceCallsIDs", S_OK},
        {"GetActiveCallHistory", [](P &p, O &o) { return p.GetActiveCallHistory(0, &o.text); }, S_FALSE,
         EOutput::NewEmptyText, "GetActiveCallHistory 0", S_OK},
        // Without a server object it answers S_OK.
        {"LinesBoxSetSel", [](P &p, O &) { return p.LinesBoxSetSel(SText("c1")); }, S_OK, EOutput::None,
         "LinesBoxSetSel c1", S_OK},
        {"LinesBoxGetSel", [](P &p, O &o) { return p.LinesBoxGetSel(&o.text); }, S_FALSE, EOutput::NewEmptyText,
         "LinesBoxGetSel", S_OK},
        {"GetAnywhereLocations", [](P &p, O &o) { return p.GetAnywhereLocations(&o.array); }, S_FALSE,
         EOutput::Untouched, "GetAnywhereLocations", S_OK},
        {"ToggleAnywhereLocation", [](P &p, O &) { return p.ToggleAnywhereLocation(SText("555")); }, S_FALSE,
         EOutput::None, "ToggleAnywhereLocation 555", S_OK},
        {"Disconnect", [](P &p, O &) { return p.Disconnect(); }, S_OK, EOutput::None, nullptr, S_OK},
    };
    return methods;
}

CComPtr<CQXTBProxy> NewProxy() { return testing_clients::NewClientProxy<CQXTBProxy>(); }

// The fake server process in the test's own process; a first client has taken cookie 1, so a
// proxy's cookie is another number.
class QXTBProxyTest : public testing_fake_sp::InProcessFakeTest {
protected:
    // The base class must come first, as it sets up the fake from which the cookie is taken.
    void SetUp() override
    {
        InProcessFakeTest::SetUp();
        TakeTheFirstCookie();
    }

    // Every method answers as it must while not connected, and the fake hears of none of them.
    void ExpectEveryMethodRefused(CQXTBProxy &proxy)
    {
        testing_clients::ExpectEveryMethodRefused<ESPFeatureState>(proxy, Methods(), m_control);
    }
};

// Three ways of having no server must look the same to a caller: never connected, a connection
// that failed halfway, and a connection lost without a new one to replace it.
TEST_F(QXTBProxyTest, NotConnectedEveryMethodAnswersWithoutCallingTheServer)
{
    // The traces in this test all last until its end, so a failure in the last part lists the
    // earlier two as well; the most recent one tells where it happened.
    SCOPED_TRACE("before Connect");
    CComPtr<CQXTBProxy> fresh = NewProxy();
    ExpectEveryMethodRefused(*fresh);

    SCOPED_TRACE("after a failed Connect");
    CComPtr<CQXTBProxy> refused = NewProxy();
    // The server object can be created here but refuses its cookie, so Connect fails after it has
    // already got hold of a server. It must let go of it again, or the methods below would reach
    // the fake.
    Script("answer GetHTMLDisplayCookie|0x80004005");
    EXPECT_EQ(refused->Connect(), E_FAIL);
    // Sets the answer back to success, since the next proxy has to connect.
    Script("answer GetHTMLDisplayCookie|0");
    ExpectEveryMethodRefused(*refused);

    SCOPED_TRACE("after the server went, unregistered, and the reconnection failed");
    CComPtr<CQXTBProxy> orphaned = NewProxy();
    ASSERT_EQ(orphaned->Connect(), S_OK);
    // The ping is a GetUserName call, and this answer is the RPC error for an unavailable server,
    // which makes the proxy try to connect anew. As the class has been revoked by then, that
    // attempt ends in REGDB_E_CLASSNOTREG, and KeepSPAlive passes the error on.
    Script("answer GetUserName|0x800706BA");
    m_fake->Revoke();
    EXPECT_EQ(orphaned->KeepSPAlive(), REGDB_E_CLASSNOTREG);
    ExpectEveryMethodRefused(*orphaned);
}

TEST_F(QXTBProxyTest, ConnectedEveryMethodForwardsToItsServerMethodWithTheCookieWhereItBelongs)
{
    CComPtr<CQXTBProxy> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    const std::string cookie = std::to_string(proxy->GetDisplayCookie());
    // Cookie 1 went to the fixture's client, so the 2 in a record is the proxy's own number and
    // cannot be mistaken for a default or for the other client's.
    EXPECT_EQ(cookie, "2");
    for (const SMethod &method : Methods()) {
        if (!method.recorded)
            continue;
        // Cleared for each row, so the comparison below also catches a method that makes an
        // additional call.
        m_control.ClearCalls();
        SOutputs outputs;
        EXPECT_EQ(method.call(*proxy, outputs), method.connected) << method.name;
        std::string recorded = method.recorded;
        // Puts the cookie in place of the two characters "%c": "RequestSearch Ann|%c" becomes
        // "RequestSearch Ann|2".
        if (const std::size_t at = recorded.find("%c"); at != std::string::npos)
            recorded.replace(at, 2, cookie);
        // An empty record stands for no call at all, which is an empty list and not a list holding
        // an empty line.
        EXPECT_EQ(m_control.Calls(), *method.recorded ? Lines{recorded} : Lines{}) << method.name;
        SafeArrayDestroy(outputs.array);
    }
}

TEST_F(QXTBProxyTest, ConnectedTheServersAnswersAndOutputsComeBackUnchanged)
{
    CComPtr<CQXTBProxy> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    // One setting a line, with the fields split by bars. "feature 41|2" puts feature 41, the
    // number keSPFAIEAnswer is recorded as, into state 2, which comes back as keSPFSDisabled. The
    // two "answer" lines make those methods fail.
    Script("user alice\nfeature 41|2\nsearch-mru Ann|Bob\nhistory 1|c7\nselection c7\n"
           "call c7|2|Ann|555|0|false|true|false\nlocation 555|Office|1\nanswer DialNumber|0x80004005\n"
           "answer LinesBoxGetSel|0x80004005");
    SOutputs out;
    EXPECT_EQ(proxy->GetUserName(&out.text), S_OK);
    EXPECT_EQ(BstrToUtf8(out.text), "alice");
    EXPECT_EQ(proxy->GetFeatureAvailability(keSPFAIEAnswer, &out.state), S_OK);
    EXPECT_EQ(out.state, keSPFSDisabled);
    EXPECT_EQ(proxy->GetSearchMRUList(&out.array), S_OK);
    EXPECT_EQ(CComSafeArray<BSTR>(out.array).GetCount(), 2u);
    // The caller owns the returned array. Exchanging the pointer for null frees it once and gives
    // the next call a clean output.
    SafeArrayDestroy(std::exchange(out.array, nullptr));
    EXPECT_EQ(proxy->GetCurrentCalls(&out.array), S_OK);
    EXPECT_EQ(out.array->rgsabound[0].cElements, 1u);
    SafeArrayDestroy(std::exchange(out.array, nullptr));
    EXPECT_EQ(proxy->GetAnywhereLocations(&out.array), S_OK);
    EXPECT_EQ(out.array->rgsabound[0].cElements, 1u);
    SafeArrayDestroy(std::exchange(out.array, nullptr));
    SysFreeString(std::exchange(out.text, nullptr));
    EXPECT_EQ(proxy->GetActiveCallHistory(1, &out.text), S_OK);
    EXPECT_EQ(BstrToUtf8(out.text), "c7");
    SysFreeString(std::exchange(out.text, nullptr));
    // The server's failure has to come through as it is, neither hidden nor turned into the
    // S_FALSE that means no connection.
    EXPECT_EQ(proxy->DialNumber(SText("555")), E_FAIL);
    EXPECT_EQ(proxy->LinesBoxGetSel(&out.text), E_FAIL);
    // After a failed call the text stays null, unlike the case without a connection, where the
    // same method hands out a new empty text.
    EXPECT_EQ(out.text, nullptr);
}

TEST_F(QXTBProxyTest, TheConferenceQueriesCountAndMatchExactly)
{
    CComPtr<CQXTBProxy> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    // Starts at -1, so that a count of 0 must have been written by the call.
    LONG count = -1;
    EXPECT_EQ(proxy->GetConferenceCalls(&count), S_OK);
    EXPECT_EQ(count, 0);
    Script("conference Call-1|call-2");
    EXPECT_EQ(proxy->GetConferenceCalls(&count), S_OK);
    EXPECT_EQ(count, 2);
    // An id matches as a whole and with its case: "call-2" is in the list, while "Call-2" differs
    // in case, "call-" is only the beginning of an id, and the empty text matches nothing.
    const std::pair<const char *, VARIANT_BOOL> ids[] = {
        {"call-2", VARIANT_TRUE}, {"Call-1", VARIANT_TRUE}, {"Call-2", VARIANT_FALSE},
        {"call-1", VARIANT_FALSE}, {"call-", VARIANT_FALSE}, {"", VARIANT_FALSE},
    };
    for (const auto &[id, expected] : ids) {
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so an output the proxy forgot to write
        // fails both expectations.
        VARIANT_BOOL found = 7;
        EXPECT_EQ(proxy->IsCallInConference(SText(id), &found), S_OK) << id;
        EXPECT_EQ(found, expected) << id;
    }
    // A list that is not there, or no list of texts, holds no call.
    for (const char *kind : {"none", "numbers"}) {
        // The count still holds 2 when the first kind is tried, so the 0 expected below must be
        // written anew. An odd array is no error: the query succeeds and reports no calls.
        Script(std::string("conference-array ") + kind);
        VARIANT_BOOL found = 7;
        EXPECT_EQ(proxy->GetConferenceCalls(&count), S_OK) << kind;
        EXPECT_EQ(count, 0) << kind;
        EXPECT_EQ(proxy->IsCallInConference(SText("call-2"), &found), S_OK) << kind;
        EXPECT_EQ(found, VARIANT_FALSE) << kind;
    }
}

TEST_F(QXTBProxyTest, EventsReachTheCallbackUntilDisconnectOrTheProxysEnd)
{
    CRecordingEventTarget target;
    CComPtr<CQXTBProxy> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    ASSERT_EQ(m_control.Fire("TelephonyRemoveCall early"), S_OK); // before SetCallback: dropped
    proxy->SetCallback(&target);
    // The proxy's cookie is 2, so the page for 1 is dropped, while the removal, which carries no
    // cookie, gets through.
    ASSERT_EQ(m_control.Fire("TelephonyRemoveCall c1\nOnShowHTML mine.html|2\nOnShowHTML theirs.html|1"), S_OK);
    EXPECT_EQ(target.Lines(), (Lines{"OnTelephonyRemoveCall c1", "OnShowHTML mine.html"}));

    EXPECT_EQ(proxy->Disconnect(), S_OK);
    EXPECT_EQ(m_control.SinkCount(), 0);
    // The same proxy can connect again after Disconnect, and it gets a new cookie from the server
    // instead of keeping 2.
    ASSERT_EQ(proxy->Connect(), S_OK);
    EXPECT_EQ(proxy->GetDisplayCookie(), 3);
    // Released while connected, without Disconnect: the proxy must take its sink off the server by
    // itself. Otherwise the event fired next would go to an object that no longer exists.
    proxy.Release();
    EXPECT_EQ(m_control.SinkCount(), 0);
    ASSERT_EQ(m_control.Fire("TelephonyRemoveCall late"), S_OK);
    EXPECT_EQ(target.Lines().size(), 2u);
}

// Script-like callers know the interface only through IDispatch, which is served from the
// interface table. Its DISPIDs, names and parameter types are therefore a contract with those
// callers, just as the C++ methods are.
TEST_F(QXTBProxyTest, LateBoundCallersReachTheSameMethodsThroughTheTable)
{
    CComPtr<CQXTBProxy> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    Script("user alice\nconference c1");
    IDispatch &dispatch = *proxy;

    const SInterfaceTable &table = IQXTBProxy::Table();
    std::vector<DISPID> dispids;
    for (const SMethodEntry &method : table.methods)
        dispids.push_back(method.dispid);
    // DISPIDs run from 1 to 46 with a gap at 28, which makes 45 methods. The comparison includes
    // their order, so moving, renumbering or closing the gap fails here.
    std::vector<DISPID> expected;
    for (DISPID dispid = 1; dispid <= 46; ++dispid)
        if (dispid != 28)
            expected.push_back(dispid);
    EXPECT_EQ(dispids, expected);

    UINT count = 0;
    EXPECT_EQ(dispatch.GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    CComPtr<ITypeInfo> info;
    EXPECT_EQ(dispatch.GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);
    ASSERT_EQ(dispatch.GetTypeInfo(0, 0, &info), S_OK);
    BSTR name = nullptr, help = nullptr;
    // MEMBERID_NIL asks for the documentation of the interface itself and not of one of its
    // members.
    ASSERT_EQ(info->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(BstrToUtf8(help), "IQXTBProxy Interface");
    SysFreeString(name);
    SysFreeString(help);
    ASSERT_EQ(info->GetDocumentation(3, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(BstrToUtf8(name), "GetUserNameA");
    EXPECT_EQ(BstrToUtf8(help), "Get the current user name");
    SysFreeString(name);
    SysFreeString(help);

    // Names are matched without regard to case. The table publishes method 3 as GetUserNameA, so
    // the C++ name GetUserName is unknown to late-bound callers, while the differently cased
    // "getusernamea" is found.
    std::u16string names[] = {u"getusernamea", u"GetUserName", u"ISCALLINCONFERENCE"};
    DISPID dispid = 0;
    LPOLESTR one[] = {names[0].data()};
    EXPECT_EQ(dispatch.GetIDsOfNames(IID_NULL, one, 1, 0, &dispid), S_OK);
    EXPECT_EQ(dispid, 3);
    one[0] = names[1].data();
    EXPECT_EQ(dispatch.GetIDsOfNames(IID_NULL, one, 1, 0, &dispid), DISP_E_UNKNOWNNAME);
    one[0] = names[2].data();
    EXPECT_EQ(dispatch.GetIDsOfNames(IID_NULL, one, 1, 0, &dispid), S_OK);
    EXPECT_EQ(dispid, 41);

    struct SCall {
        const char *what;
        DISPID dispid;
        std::vector<CComVariant> args; // in declaration order
        // Passes the one argument under DISPID_PROPERTYPUT, the name that property assignments
        // use.
        bool namedPut;
        HRESULT expected;
        // The type the result has afterwards; VT_EMPTY for methods without an output and for calls
        // that fail.
        VARTYPE resultType;
    };
    // Arguments are converted where possible: the text "3" reaches the server as the number 3,
    // while "three" is a type mismatch. Too many and too few arguments are both refused, and the
    // gap at 28 answers just as a number past the table does.
    const std::vector<SCall> calls{
        {"the user name", 3, {}, false, S_OK, VT_BSTR},
        {"a feature", 25, {CComVariant(41)}, false, S_OK, VT_I4},
        {"a profile given as text", 13, {CComVariant("3")}, false, S_OK, VT_EMPTY},
        {"the put name on a method", 14, {CComVariant("555")}, true, S_OK, VT_EMPTY},
        {"a search history", 26, {}, false, S_OK, VT_ARRAY | VT_BSTR},
        {"a conference member", 41, {CComVariant("c1")}, false, S_OK, VT_BOOL},
        {"the calls", 38, {}, false, S_OK, VT_ARRAY | VT_RECORD},
        {"three arguments", 19, {CComVariant("a"), CComVariant("b"), CComVariant("c")}, false, DISP_E_BADPARAMCOUNT,
         VT_EMPTY},
        {"one argument short", 20, {CComVariant("a")}, false, DISP_E_BADPARAMCOUNT, VT_EMPTY},
        {"the unused DISPID", 28, {}, false, DISP_E_MEMBERNOTFOUND, VT_EMPTY},
        {"past the table", 47, {}, false, DISP_E_MEMBERNOTFOUND, VT_EMPTY},
        {"a text for a number", 13, {CComVariant("three")}, false, DISP_E_TYPEMISMATCH, VT_EMPTY},
    };
    for (const SCall &call : calls) {
        // IDispatch expects the arguments last to first, so the declaration order of the case is
        // reversed here.
        std::vector<CComVariant> args(call.args.rbegin(), call.args.rend());
        DISPID put = DISPID_PROPERTYPUT;
        DISPPARAMS params{args.empty() ? nullptr : args.data(), call.namedPut ? &put : nullptr,
                          static_cast<UINT>(args.size()), call.namedPut ? 1u : 0u};
        CComVariant result;
        EXPECT_EQ(dispatch.Invoke(call.dispid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
                  call.expected)
            << call.what;
        EXPECT_EQ(result.vt, call.resultType) << call.what;
    }
    // Any other named argument is refused; only the property-put name passes, as the case above
    // with the same method shows.
    DISPID other = 7;
    CComVariant number("555");
    DISPPARAMS named{&number, &other, 1, 1};
    EXPECT_EQ(dispatch.Invoke(14, IID_NULL, 0, DISPATCH_METHOD, &named, nullptr, nullptr, nullptr), DISP_E_NONAMEDARGS);
    const Lines calls_made = m_control.Calls();
    // Exactly one of each: the call with "three" and the call with the refused name never got as
    // far as the server.
    EXPECT_EQ(std::count(calls_made.begin(), calls_made.end(), "ChangeTarvexProfile 3"), 1);
    EXPECT_EQ(std::count(calls_made.begin(), calls_made.end(), "DialNumber 555"), 1);
}

TEST_F(QXTBProxyTest, ItsClassRegistersAsAnApartmentInProcessServerOfTheToolbarsLibrary)
{
    const SClassEntry entry = QXTBProxyClass();
    EXPECT_EQ(entry.clsid, CLSID_QXTBProxy);
    // Values for the variables in the class's registrar script: the module path and the type
    // library id that must turn up in the keys read below.
    const std::map<std::string, std::string> replacements{
        {"MODULE", "/opt/qx-vistrel/bin/QX_Vistrel_Enterprise_IE_S.so"},
        {"LIBID", "{59F564D4-8445-4D13-836D-9EC3F05B20FC}"}};
    ASSERT_EQ(RegistrarRun(entry.registrarScript, replacements, true, true), S_OK);
    // Reads one value below HKEY_CLASSES_ROOT, the key's default value when no name is given. A
    // key that does not open gives "<missing>", while a value absent from an existing key gives an
    // empty text, so the two can be told apart.
    const auto value = [](const std::string &path, const char *name = nullptr) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
            return std::string("<missing>");
        char buffer[512] = {};
        // One byte less than the zeroed buffer is offered, so the text ends in a zero even if the
        // stored value does not.
        DWORD size = sizeof buffer - 1, type = 0;
        RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size);
        RegCloseKey(key);
        return std::string(buffer);
    };
    const std::string clsid = "CLSID\\{7C85CD78-B9A8-4FA2-BA42-92666F90150E}";
    EXPECT_EQ(value(clsid), "CQXTBProxy Object");
    EXPECT_EQ(value(clsid + "\\InprocServer32"), "/opt/qx-vistrel/bin/QX_Vistrel_Enterprise_IE_S.so");
    // "Apartment" makes COM create and call the object on a single-threaded apartment's thread, so
    // its methods need not guard against parallel calls.
    EXPECT_EQ(value(clsid + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(value(clsid + "\\TypeLib"), "{59F564D4-8445-4D13-836D-9EC3F05B20FC}");
    EXPECT_EQ(value(clsid + "\\ProgID"), "CalVora.QXTBProxy.1");
    // The name without a version leads to the current versioned one through CurVer.
    EXPECT_EQ(value("CalVora.QXTBProxy\\CurVer"), "CalVora.QXTBProxy.1");
    // The same script and replacements with the first flag false undo the registration, after
    // which the class key must be gone.
    ASSERT_EQ(RegistrarRun(entry.registrarScript, replacements, false, true), S_OK);
    EXPECT_EQ(value(clsid), "<missing>");

    // The proxy is made by its class's creator.
    CComPtr<IQXTBProxy> made;
    // The creator returns the interface with a reference that the smart pointer takes over and
    // releases at the end of the test.
    ASSERT_EQ(entry.creator(IID_IQXTBProxy, reinterpret_cast<void **>(&made)), S_OK);
}

} // namespace tbproxy_test
