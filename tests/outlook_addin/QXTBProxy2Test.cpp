/*
 * Drives the add-in's client proxy against a fake server and compares what each side sees. The
 * Methods() table describes the calls once, and two tests walk it: one with proxies that have no
 * server, one with a connected proxy whose fake records the calls and is told to fail them. Events
 * take the way back: fired on the fake, they enter the proxy's sink and come out as lines in a
 * recording target, provided both Connect and SetCallback have run. The remaining tests cover
 * returned data, failing connects, disconnecting, the log, calls from a second apartment and late
 * binding.
 */
#include "outlook_addin/QXTBProxy2.h"
#include "outlook_addin/OutlookAddinModule.h"
#include "outlook_addin/QXSPEventSink.h"

#include "testing/client_events/ClientProxyTesting.h"
#include "testing/client_events/RecordingEventTarget.h"
#include "testing/fake_server_process/InProcessFakeFixture.h"
#include "testing/support/MessagePump.h"

#include "core/Folders.h"
#include "core/Logger.h"
#include "platform/com/RecordInfo.h"
#include "platform/sync/Waitable.h"
#include "testing/support/StateRootFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace olproxy_test {

using testing_clients::CRecordingEventTarget;
using Lines = std::vector<std::string>;

using testing_clients::EOutput;
using testing_clients::SText;
using SOutputs = testing_clients::SOutputs<LONG>;

// What a connected method answers when the server method fails.
enum class EFailure { Passed, NotCalled };

// One row serves both walks over the table. The columns notConnected and output belong to a proxy
// without a server: its result and what becomes of the out-parameter. The columns recorded,
// connected and failure belong to a connected one.
struct SMethod {
    const char *name;
    std::function<HRESULT(IQXTBProxy2 &, SOutputs &)> call;
    HRESULT notConnected;
    EOutput output;
    const char *recorded; // the fake's record of the call while connected ("" for none, null: not run)
    HRESULT connected;
    EFailure failure;
};

// Every method of IQXTBProxy2 but Connect, in table order. A recorded "%c" is the display cookie.
const std::vector<SMethod> &Methods()
{
    using P = IQXTBProxy2;
    using O = SOutputs;
    constexpr EFailure pass = EFailure::Passed;
    constexpr EFailure none = EFailure::NotCalled;
    // Built once and shared by the tests, so a row keeps no state: its proxy and outputs come in
    // as arguments. Several rows reach the same server method, such as GetUserName and
    // KeepSPAlive, or the three conference queries through GetConferenceCallsIDs, so an answer
    // scripted for one row affects the others.
    static const std::vector<SMethod> methods{
        {"Login", [](P &p, O &) { return p.Login(); }, S_FALSE, EOutput::None, "Login", S_OK, pass},
        {"Logout", [](P &p, O &) { return p.Logout(); }, S_FALSE, EOutput::None, "Logout", S_OK, pass},
        {"GetUserName", [](P &p, O &o) { return p.GetUserName(&o.text); }, S_FALSE, EOutput::NewEmptyText,
         "GetUserName", S_OK, pass},
        {"RequestOptionDialog", [](P &p, O &) { return p.RequestOptionDialog(); }, S_FALSE, EOutput::None,
         "RequestOptionDialog", S_OK, pass},
        {"RequestServicesDialog", [](P &p, O &) { return p.RequestServicesDialog(); }, S_FALSE, EOutput::None,
         "RequestServicesDialog", S_OK, pass},
        {"RequestFullUpdate", [](P &p, O &) { return p.RequestFullUpdate(); }, S_FALSE, EOutput::None,
         "RequestFullUpdate", S_OK, pass},
        {"RequestCallHistory", [](P &p, O &) { return p.RequestCallHistory(); }, S_FALSE, EOutput::None,
         "RequestCallHistory %c", S_OK, pass},
        {"RequestGroupDirectory", [](P &p, O &) { return p.RequestGroupDirectory(); }, S_FALSE, EOutput::None,
         "RequestGroupDirectory %c", S_OK, pass},
        {"RequestPersonalDirectory", [](P &p, O &) { return p.RequestPersonalDirectory(); }, S_FALSE,
         EOutput::None, "RequestPersonalDirectory %c", S_OK, pass},
        {"RequestSpeedDials", [](P &p, O &) { return p.RequestSpeedDials(); }, S_FALSE, EOutput::None,
         "RequestSpeedDials %c", S_OK, pass},
        {"RequestSearch", [](P &p, O &) { return p.RequestSearch(SText("Ann")); }, S_FALSE, EOutput::None,
         "RequestSearch Ann|%c", S_OK, pass},
        // Numbers outside the contract's values pass unchanged.
        {"ToggleService", [](P &p, O &) { return p.ToggleService(99); }, S_FALSE, EOutput::None,
         "ToggleService 99", S_OK, pass},
        {"ChangeTarvexProfile", [](P &p, O &) { return p.ChangeTarvexProfile(4); }, S_FALSE, EOutput::None,
         "ChangeTarvexProfile 4", S_OK, pass},
        {"DialNumber", [](P &p, O &) { return p.DialNumber(SText("555")); }, S_FALSE, EOutput::None,
         "DialNumber 555", S_OK, pass},
        {"AnswerCall", [](P &p, O &) { return p.AnswerCall(SText("c1")); }, S_FALSE, EOutput::None,
         "AnswerCall c1", S_OK, pass},
        {"EndCall", [](P &p, O &) { return p.EndCall(SText("c1")); }, S_FALSE, EOutput::None, "EndCall c1",
         S_OK, pass},
        {"HoldCall", [](P &p, O &) { return p.HoldCall(SText("c1")); }, S_FALSE, EOutput::None, "HoldCall c1",
         S_OK, pass},
        {"UnholdCall", [](P &p, O &) { return p.UnholdCall(SText("c1")); }, S_FALSE, EOutput::None,
         "UnholdCall c1", S_OK, pass},
        {"XRefConsulted", [](P &p, O &) { return p.XRefConsulted(SText("c1"), SText("c2")); }, S_FALSE,
         EOutput::None, "XRefConsulted c1|c2", S_OK, pass},
        {"TransferBlind", [](P &p, O &) { return p.TransferBlind(SText("c1"), SText("556")); }, S_FALSE,
         EOutput::None, "TransferBlind c1|556", S_OK, pass},
        {"TransferToVoiceMail", [](P &p, O &) { return p.TransferToVoiceMail(SText("c1")); }, S_FALSE,
         EOutput::None, "TransferToVoiceMail c1", S_OK, pass},
        {"SmartTransfer", [](P &p, O &) { return p.SmartTransfer(SText("556")); }, S_FALSE, EOutput::None, "",
         S_FALSE, none},
        {"StartConference", [](P &p, O &) { return p.StartConference(SText("556")); }, S_FALSE, EOutput::None,
         "StartConference 556", S_OK, pass},
        {"EndConference", [](P &p, O &) { return p.EndConference(); }, S_FALSE, EOutput::None,
         "EndConference", S_OK, pass},
        {"GetFeatureAvailability", [](P &p, O &o) { return p.GetFeatureAvailability(66, &o.state); }, S_FALSE,
         EOutput::Untouched, "GetFeatureAvailability 66", S_OK, pass},
        {"GetSearchMRUList", [](P &p, O &o) { return p.GetSearchMRUList(&o.array); }, S_FALSE,
         EOutput::Untouched, "GetSearchMRUList", S_OK, pass},
        {"GetDialMRUList", [](P &p, O &o) { return p.GetDialMRUList(&o.array); }, S_FALSE, EOutput::Untouched,
         "GetDialMRUList", S_OK, pass},
        {"SpeedDial8", [](P &p, O &) { return p.SpeedDial8(SText("8")); }, S_FALSE, EOutput::None,
         "SpeedDial8 8", S_OK, pass},
        {"SpeedDial100", [](P &p, O &) { return p.SpeedDial100(SText("100")); }, S_FALSE, EOutput::None,
         "SpeedDial100 100", S_OK, pass},
        {"OLAllContacts", [](P &p, O &o) { return p.OLAllContacts(&o.flag); }, E_NOTIMPL, EOutput::Untouched,
         "", E_NOTIMPL, none},
        {"KeepSPAlive", [](P &p, O &) { return p.KeepSPAlive(); }, S_FALSE, EOutput::None, "GetUserName",
         S_OK, pass},
        {"CustomTransfer", [](P &p, O &) { return p.CustomTransfer(SText("c1")); }, S_FALSE, EOutput::None,
         "", S_FALSE, none},
        {"StartCustomTransferOperation", [](P &p, O &) { return p.StartCustomTransferOperation(); }, S_FALSE,
         EOutput::None, "", S_FALSE, none},
        {"StopCustomTransferOperation", [](P &p, O &) { return p.StopCustomTransferOperation(); }, S_FALSE,
         EOutput::None, "", S_FALSE, none},
        {"GetCurrentCalls", [](P &p, O &o) { return p.GetCurrentCalls(&o.array); }, S_FALSE,
         EOutput::Untouched, "GetCurrentCalls", S_OK, pass},
        {"GetConferenceCallsIDs", [](P &p, O &o) { return p.GetConferenceCallsIDs(&o.array); }, S_FALSE,
         EOutput::Untouched, "GetConferenceCallsIDs", S_OK, pass},
        {"GetConferenceCalls", [](P &p, O &o) { return p.GetConferenceCalls(&o.number); }, S_FALSE,
         EOutput::Zero, "GetConferenceCallsIDs", S_OK, pass},
        {"IsCallInConference", [](P &p, O &o) { return p.IsCallInConference(SText("c1"), &o.flag); }, S_FALSE,
         EOutput::False, "GetConferenceCallsIDs", S_OK, pass},
        {"GetActiveCallHistory", [](P &p, O &o) { return p.GetActiveCallHistory(0, &o.text); }, S_FALSE,
         EOutput::NewEmptyText, "GetActiveCallHistory 0", S_OK, pass},
        // Without a server object it answers S_OK.
        {"LinesBoxSetSel", [](P &p, O &) { return p.LinesBoxSetSel(SText("c1")); }, S_OK, EOutput::None,
         "LinesBoxSetSel c1", S_OK, pass},
        {"LinesBoxGetSel", [](P &p, O &o) { return p.LinesBoxGetSel(&o.text); }, S_FALSE,
         EOutput::NewEmptyText, "LinesBoxGetSel", S_OK, pass},
        {"GetAnywhereLocations", [](P &p, O &o) { return p.GetAnywhereLocations(&o.array); }, S_FALSE,
         EOutput::Untouched, "GetAnywhereLocations", S_OK, pass},
        {"ToggleAnywhereLocation", [](P &p, O &) { return p.ToggleAnywhereLocation(SText("555")); }, S_FALSE,
         EOutput::None, "ToggleAnywhereLocation 555", S_OK, pass},
        // The fake's text 1001 is scripted by the test that runs every method.
        {"GetLocalizedString", [](P &p, O &o) { return p.GetLocalizedString(1001, &o.text); }, S_FALSE,
         EOutput::Untouched, "GetLocalizedString 1001", S_OK, pass},
        {"Disconnect", [](P &p, O &) { return p.Disconnect(); }, S_OK, EOutput::None, nullptr, S_OK, none},
    };
    return methods;
}

// The proxy comes back unconnected and without a callback; a test that needs either calls Connect
// and SetCallback itself.
CComPtr<CQXTBProxy2> NewProxy() { return testing_clients::NewClientProxy<CQXTBProxy2>(); }

// Invokes `dispid` on `sink` with `args` in declaration order.
HRESULT InvokeSink(IDispatch &sink, DISPID dispid, std::vector<CComVariant> args)
{
    // DISPPARAMS holds the arguments last first, so ("c1", "c2") is passed as "c2", "c1". The copy
    // must stay alive until Invoke returns, because params only points into it.
    std::vector<CComVariant> reversed(args.rbegin(), args.rend());
    // No argument is named, so the sink can tell them apart by position alone.
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                      static_cast<UINT>(reversed.size()), 0};
    return sink.Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

// The fake server process in the test's own process; a first client has taken cookie 1, so a
// proxy's cookie is another number.
class QXTBProxy2Test : public testing_fake_sp::InProcessFakeTest {
protected:
    // The base class comes first, because the fake must be running before a cookie can be taken
    // from it. With 1 gone, a proxy's first Connect gets cookie 2, which cannot be mistaken for a
    // default of 0 or 1.
    void SetUp() override
    {
        InProcessFakeTest::SetUp();
        OutlookAddinModule(); // the add-in's type library and proxy class, as the library has them
        TakeTheFirstCookie();
    }

    // Every method answers as it must while not connected, and the fake hears of none of them.
    void ExpectEveryMethodRefused(CQXTBProxy2 &proxy)
    {
        // Uses the same table as the forwarding test, so a new row is checked here as well without
        // further code.
        testing_clients::ExpectEveryMethodRefused<LONG>(proxy, Methods(), m_control);
    }

    // A new proxy, connected, that hands the events to `target` (null when it did not connect).
    CComPtr<CQXTBProxy2> ConnectedProxy(IQX_SP_Events *target)
    {
        // A function that returns a value cannot use ASSERT_EQ, so a failed Connect is reported as
        // null and the caller asserts on the pointer. The callback is set after Connect, so an
        // event fired in between would be dropped.
        CComPtr<CQXTBProxy2> proxy = NewProxy();
        if (proxy->Connect() != S_OK)
            return nullptr;
        proxy->SetCallback(target);
        return proxy;
    }

    // The proxy's sink as the fake holds it (the fake lives in this process).
    CComPtr<IDispatch> SinkOnTheFake()
    {
        // Goes the way a client does, from the server object to its container and on to the
        // connection point for the server's events.
        CComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(
            m_control->QueryInterface(IConnectionPointContainer::Iid, reinterpret_cast<void **>(&container)),
            S_OK);
        CComPtr<IConnectionPoint> point;
        EXPECT_EQ(container->FindConnectionPoint(DIID__IQXSPEvents, &point), S_OK);
        // The cast to the concrete class holds only because the fake is in this process; a pointer
        // marshalled from another process would not be a CConnectionPoint.
        auto &events = static_cast<CConnectionPoint &>(*point.p());
        CComPtr<IDispatch> sink;
        // A slot can be empty, so the search goes on until a held sink gives its IDispatch. It
        // takes the first one found, which is the wanted sink as long as a single proxy is
        // connected.
        for (std::size_t slot = 0; slot < events.SlotCount() && !sink; ++slot)
            if (CComPtr<IUnknown> held = events.SinkAt(slot))
                held->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&sink));
        // The returned pointer holds a reference of its own, so the sink outlives Disconnect and
        // even the proxy. It is null when nothing is advised.
        return sink;
    }
};

// Reaches the unconnected state in three ways, before a Connect, after a Disconnect and after a
// failed reconnection, and expects the same answers in each.
TEST_F(QXTBProxy2Test, NotConnectedEveryMethodAnswersWithoutCallingTheServer)
{
    SCOPED_TRACE("before Connect");
    CComPtr<CQXTBProxy2> fresh = NewProxy();
    ExpectEveryMethodRefused(*fresh);

    SCOPED_TRACE("after Disconnect");
    CComPtr<CQXTBProxy2> dropped = NewProxy();
    ASSERT_EQ(dropped->Connect(), S_OK);
    EXPECT_EQ(dropped->Disconnect(), S_OK);
    EXPECT_EQ(m_control.SinkCount(), 0);
    ExpectEveryMethodRefused(*dropped);

    SCOPED_TRACE("after the server went, unregistered, and the reconnection failed");
    CComPtr<CQXTBProxy2> orphaned = NewProxy();
    ASSERT_EQ(orphaned->Connect(), S_OK);
    // KeepSPAlive pings through GetUserName, and this failure makes the proxy try a new
    // connection. Not every failure does: in the forwarding test E_UNEXPECTED from the same call
    // is simply passed back.
    Script("answer GetUserName|0x800706BA");
    // Must come before the ping, so that the reconnection finds no registered class and its error
    // becomes the ping's result.
    m_fake->Revoke();
    EXPECT_EQ(orphaned->KeepSPAlive(), REGDB_E_CLASSNOTREG);
    ExpectEveryMethodRefused(*orphaned); // KeepSPAlive among them: S_FALSE without a ping
}

// Separates the two things that can fail in Connect. Without the server object there is no
// connection, but without a display cookie the proxy still advises its sink and forwards calls.
TEST_F(QXTBProxy2Test, AConnectThatCannotCreateTheServerReturnsWhyAndAFailedCookieCallStillConnects)
{
    CComPtr<CQXTBProxy2> proxy = NewProxy();
    Script("answer GetHTMLDisplayCookie|0x80004005");
    EXPECT_EQ(proxy->Connect(), S_OK);
    EXPECT_EQ(m_control.SinkCount(), 1);
    // Drops what Connect itself recorded, so that the comparison below sees the dial alone.
    m_control.ClearCalls();
    EXPECT_EQ(proxy->DialNumber(SText("555")), S_OK);
    EXPECT_EQ(m_control.Calls(), Lines{"DialNumber 555"});

    // Stops new server objects from being created; the proxy connected above keeps the one it has.
    m_fake->Revoke();
    CComPtr<CQXTBProxy2> none = NewProxy();
    EXPECT_EQ(none->Connect(), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(none->DialNumber(SText("555")), S_FALSE);
    // A Connect over a live connection lets the old server go first, also when the new one fails.
    EXPECT_EQ(proxy->Connect(), REGDB_E_CLASSNOTREG);
    // No sink is left, so the old connection was given up even though no new one took its place.
    EXPECT_EQ(m_control.SinkCount(), 0);
    EXPECT_EQ(proxy->DialNumber(SText("555")), S_FALSE);
}

// Runs each row with the server succeeding and then, where the row calls the server, with it
// failing. The record shows that exactly one server call was made with the right arguments, and
// the result shows that the server's answer was passed back.
TEST_F(QXTBProxy2Test, ConnectedEveryMethodForwardsWithItsArgumentsAndReturnsTheServersResult)
{
    CComPtr<CQXTBProxy2> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    // Read from the proxy, since the directory, history and search requests add it as their last
    // argument.
    const std::string cookie = std::to_string(proxy->GetDisplayCookie());
    EXPECT_EQ(cookie, "2");
    Script("string 1001|Anrufen");
    for (const SMethod &method : Methods()) {
        // Only the Disconnect row has no record. Running it here would cut the connection that the
        // walk depends on.
        if (!method.recorded)
            continue;
        // With cookie 2, "RequestSearch Ann|%c" becomes "RequestSearch Ann|2".
        std::string recorded = method.recorded;
        if (const std::size_t at = recorded.find("%c"); at != std::string::npos)
            recorded.replace(at, 2, cookie);
        // The failure has to be scripted for the server's method, which can differ from the
        // proxy's: KeepSPAlive gives "GetUserName". A record without a space, such as "Login", is
        // taken whole, because find then returns npos.
        const std::string serverMethod = recorded.substr(0, recorded.find(' '));
        for (const bool failing : {false, true}) {
            // Such a method never reaches the server, so a failure scripted there could not show.
            if (failing && method.failure == EFailure::NotCalled)
                continue;
            SCOPED_TRACE(failing ? "the server fails" : "the server succeeds");
            if (failing)
                Script("answer " + serverMethod + "|0x8000FFFF");
            // Starts each run with an empty record, so the list compared below holds this one call
            // or nothing.
            m_control.ClearCalls();
            SOutputs outputs;
            // The scripted 0x8000FFFF is E_UNEXPECTED, which must come back unchanged.
            const HRESULT expected =
                failing && method.failure == EFailure::Passed ? E_UNEXPECTED : method.connected;
            EXPECT_EQ(method.call(*proxy, outputs), expected) << method.name;
            EXPECT_EQ(m_control.Calls(), *method.recorded ? Lines{recorded} : Lines{}) << method.name;
            SafeArrayDestroy(outputs.array);
            // Without this reset, later rows that use the same server method would fail in their
            // succeeding run: GetConferenceCallsIDs is followed by GetConferenceCalls and
            // IsCallInConference.
            if (failing)
                Script("answer " + serverMethod + "|0");
        }
    }
}

// Scripts one value of each kind on the fake and reads it back through the proxy: texts, feature
// states, arrays of texts and arrays of records.
TEST_F(QXTBProxy2Test, WhatTheServerFillsArrivesUnchanged)
{
    CComPtr<CQXTBProxy2> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    Script("user alice\nfeature 66|2\nfeature 200|1\nsearch-mru Ann|Bob\ndial-mru 555\nhistory 1|c7\n"
           "selection c7\ncall c7|2|Ann|555|9|false|true|false\nlocation 555|Office|1\nstring 1001|Anrufen");
    SOutputs out;
    EXPECT_EQ(proxy->GetUserName(&out.text), S_OK);
    EXPECT_EQ(BstrToUtf8(out.text), "alice");
    // Frees the text and leaves null in the slot, so the next call fills an empty output and the
    // text is not freed twice.
    SysFreeString(std::exchange(out.text, nullptr));
    EXPECT_EQ(proxy->GetLocalizedString(1001, &out.text), S_OK);
    EXPECT_EQ(BstrToUtf8(out.text), "Anrufen");
    // Features 66 and 200 return their scripted states 2 and 1. Feature 99 is not scripted and
    // comes back as state 0 with S_OK, not as an error.
    for (const auto &[feature, state] : {std::pair{66, 2}, std::pair{200, 1}, std::pair{99, 0}}) {
        EXPECT_EQ(proxy->GetFeatureAvailability(feature, &out.state), S_OK) << feature;
        EXPECT_EQ(out.state, state) << feature;
    }

    EXPECT_EQ(proxy->GetSearchMRUList(&out.array), S_OK);
    {
        // Attach hands the array to this wrapper, which destroys it at the end of the block. The
        // exchange clears out.array, so there is one owner and the next call starts from null.
        CComSafeArray<BSTR> texts;
        ASSERT_EQ(texts.Attach(std::exchange(out.array, nullptr)), S_OK);
        ASSERT_EQ(texts.GetCount(), 2u);
        EXPECT_EQ(BstrToUtf8(texts.GetAt(0)), "Ann");
        EXPECT_EQ(BstrToUtf8(texts.GetAt(1)), "Bob");
    }

    EXPECT_EQ(proxy->GetCurrentCalls(&out.array), S_OK);
    VARTYPE type = VT_EMPTY;
    // The element type and the count are asserted before pvData is read as a structure, since the
    // cast itself checks nothing.
    ASSERT_EQ(SafeArrayGetVartype(out.array, &type), S_OK);
    EXPECT_EQ(type, VT_RECORD);
    ASSERT_EQ(out.array->rgsabound[0].cElements, 1u);
    // Refers into the array's own memory, so call must not be used once the array is destroyed
    // below.
    const auto &call = *static_cast<const SCallInfo *>(out.array->pvData);
    EXPECT_EQ(BstrToUtf8(call.bstrCallID), "c7");
    // The fields follow the order of the script line "call c7|2|Ann|555|9|false|true|false": the 2
    // is the state, the 9 the personality, then come the flags.
    EXPECT_EQ(call.eCallState, keSPCSActive);
    EXPECT_EQ(BstrToUtf8(call.bstrName), "Ann");
    EXPECT_EQ(BstrToUtf8(call.bstrPhoneNumber), "555");
    EXPECT_EQ(call.lPersonality, 9);
    EXPECT_EQ(call.vbCanAnswer, VARIANT_FALSE);
    EXPECT_EQ(call.vbCanHold, VARIANT_TRUE);
    SafeArrayDestroy(std::exchange(out.array, nullptr));

    EXPECT_EQ(proxy->GetAnywhereLocations(&out.array), S_OK);
    ASSERT_EQ(SafeArrayGetVartype(out.array, &type), S_OK);
    EXPECT_EQ(type, VT_RECORD);
    ASSERT_EQ(out.array->rgsabound[0].cElements, 1u);
    const auto &location = *static_cast<const AnywhereLocationItem *>(out.array->pvData);
    EXPECT_EQ(BstrToUtf8(location.bstrPhoneNo), "555");
    EXPECT_EQ(BstrToUtf8(location.bstrDescription), "Office");
    EXPECT_EQ(location.bEnableLine, 1);
    SafeArrayDestroy(std::exchange(out.array, nullptr));
}

// Both queries are worked out by the proxy from the server's list of IDs: one counts it, the other
// looks for a text in it. They therefore share the list's failures.
TEST_F(QXTBProxy2Test, TheConferenceQueriesMatchExactlyAndReturnAFailingList)
{
    CComPtr<CQXTBProxy2> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    Script("conference call-1|call-2");
    // Starts at a value that no count can have, so a method that forgot to write its result would
    // show.
    LONG count = -1;
    EXPECT_EQ(proxy->GetConferenceCalls(&count), S_OK);
    EXPECT_EQ(count, 2);
    // A match must be whole and case-sensitive: "CALL-1" differs in case and "call-" is only a
    // beginning of both IDs, so neither is found.
    const std::pair<const char *, VARIANT_BOOL> ids[] = {{"call-1", VARIANT_TRUE},
                                                         {"call-2", VARIANT_TRUE},
                                                         {"CALL-1", VARIANT_FALSE},
                                                         {"call-", VARIANT_FALSE}};
    for (const auto &[id, expected] : ids) {
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so the comparison also proves that the flag
        // was written.
        VARIANT_BOOL found = 7;
        EXPECT_EQ(proxy->IsCallInConference(SText(id), &found), S_OK) << id;
        EXPECT_EQ(found, expected) << id;
    }

    struct SFailure {
        const char *script;
        bool serverFails; // else the list cannot be read as texts
    };
    // The first script makes the server call itself fail. In the second the call delivers an array
    // that does not hold texts, so the proxy fails while reading it.
    for (const SFailure &failure : {SFailure{"answer GetConferenceCallsIDs|0x80004005", true},
                                    SFailure{"conference-array numbers", false}}) {
        Script(failure.script);
        count = -1;
        VARIANT_BOOL found = 7;
        const HRESULT counted = proxy->GetConferenceCalls(&count);
        const HRESULT matched = proxy->IsCallInConference(SText("call-1"), &found);
        if (failure.serverFails) {
            EXPECT_EQ(counted, E_FAIL);
            EXPECT_EQ(matched, E_FAIL);
        } else {
            // The exact error for an unreadable list is left open; it only has to be a failure,
            // and the same one from both queries.
            EXPECT_TRUE(FAILED(counted)) << failure.script;
            EXPECT_EQ(matched, counted) << failure.script;
        }
        // A failure also resets the outputs: -1 has become 0 and 7 has become VARIANT_FALSE, so a
        // caller that ignores the result sees no conference.
        EXPECT_EQ(count, 0) << failure.script;
        EXPECT_EQ(found, VARIANT_FALSE) << failure.script;
    }
}

TEST_F(QXTBProxy2Test, EventsReachTheTargetAsTheAddInTakesThem)
{
    CRecordingEventTarget target;
    CComPtr<CQXTBProxy2> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    // Firing succeeds although nobody listens yet: a missing target is no error for the server.
    ASSERT_EQ(m_control.Fire("TelephonyRemoveCall early"), S_OK); // before SetCallback: dropped
    proxy->SetCallback(&target);

    // 2 is this proxy's display cookie and 1 the one taken by the fixture's first client.
    for (const testing_clients::SEventCase &c : testing_clients::EventRoutingCases(2, 1)) {
        target.Clear();
        ASSERT_EQ(m_control.Fire(c.event), S_OK) << c.event;
        // A case with an empty operation is an event that must not reach the target at all.
        EXPECT_EQ(target.Lines(), c.operation.empty() ? Lines{} : Lines{c.operation}) << c.event;
    }
    proxy->SetCallback(nullptr);
}

// Calls the sink directly, because these are malformed calls: wrong argument counts, a wrong type
// and an unknown dispid.
TEST_F(QXTBProxy2Test, TheSinkRefusesBadEventsAndHasNoTypeInformation)
{
    CRecordingEventTarget target;
    CComPtr<CQXTBProxy2> proxy = ConnectedProxy(&target);
    ASSERT_TRUE(proxy);
    CComPtr<IDispatch> sink = SinkOnTheFake();
    ASSERT_TRUE(sink);

    // OnShowHTML needs a display cookie after the page, so the page alone is one argument short.
    EXPECT_EQ(InvokeSink(*sink, DISPID_OnShowHTML, {CComVariant("page.html")}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(InvokeSink(*sink, DISPID_TelephonyRemoveCall, {CComVariant("c1"), CComVariant("c2")}),
              DISP_E_BADPARAMCOUNT);
    // The text "two" cannot be converted to the number that the event carries.
    EXPECT_EQ(InvokeSink(*sink, DISPID_OnSessionStateChanged, {CComVariant("two")}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(InvokeSink(*sink, 11, {}), DISP_E_MEMBERNOTFOUND);
    // Checked after all the refusals together: none of them got as far as the target.
    EXPECT_EQ(target.Lines(), Lines{});

    // A null BSTR is COM's other form of an empty text, so it must be accepted. It is set by hand,
    // and the target records the event's name followed by nothing but the space.
    CComVariant nullText;
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    EXPECT_EQ(InvokeSink(*sink, DISPID_TelephonyRemoveCall, {nullText}), S_OK);
    EXPECT_EQ(target.Lines(), Lines{"OnTelephonyRemoveCall "});

    UINT count = 5;
    EXPECT_EQ(sink->GetTypeInfoCount(&count), E_NOTIMPL);
    CComPtr<ITypeInfo> info;
    EXPECT_EQ(sink->GetTypeInfo(0, 0, &info), E_NOTIMPL);
    // The interface takes writable characters, so the name is kept in a string and not passed as a
    // literal. The sink answers no questions about names or types; it can be called by dispid
    // only.
    std::u16string name = u"OnShowHTML";
    LPOLESTR names[] = {name.data()};
    DISPID dispid = 0;
    EXPECT_EQ(sink->GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), E_NOTIMPL);
    proxy->SetCallback(nullptr);
}

TEST_F(QXTBProxy2Test, FromDisconnectOnNoEventReachesTheTargetUntilTheNextConnect)
{
    CRecordingEventTarget target;
    CComPtr<CQXTBProxy2> proxy = ConnectedProxy(&target);
    ASSERT_TRUE(proxy);
    // Taken before Disconnect, since the fake no longer holds the sink afterwards and it could not
    // be found there.
    CComPtr<IDispatch> sink = SinkOnTheFake();
    ASSERT_TRUE(sink);
    EXPECT_EQ(proxy->Disconnect(), S_OK);
    // The server may still hold the sink (its unadvise failed, or it fires while unadvising).
    EXPECT_EQ(InvokeSink(*sink, DISPID_TelephonyRemoveCall, {CComVariant("late")}), S_OK);
    // The late event was answered with S_OK, so the server sees no error, yet it went nowhere.
    EXPECT_EQ(target.Lines(), Lines{});

    // No second SetCallback is needed: the target set before Disconnect is still in place and gets
    // events again after this Connect.
    ASSERT_EQ(proxy->Connect(), S_OK);
    ASSERT_EQ(m_control.Fire("TelephonyRemoveCall again"), S_OK);
    EXPECT_EQ(target.Lines(), Lines{"OnTelephonyRemoveCall again"});

    // After the last release the sink lives on as long as it is held, and routes nothing.
    proxy.Release();
    // The sink is now held by this test alone. It has to notice that its proxy is gone, and the
    // target's lines stay as they were.
    EXPECT_EQ(InvokeSink(*sink, DISPID_TelephonyRemoveCall, {CComVariant("after")}), S_OK);
    EXPECT_EQ(target.Lines(), Lines{"OnTelephonyRemoveCall again"});
}

TEST_F(QXTBProxy2Test, DisconnectLogsItsStepsAndAFailedUnadvise)
{
    // Closes the log that may be open, so that the level set next applies to a file opened anew;
    // the entries looked for include DEBUG ones.
    CloseLogFile();
    SetLogOptions(LOG_DEBUG, 1 << 20);
    OpenLogFile(kOutlookLogFileName);
    CComPtr<CQXTBProxy2> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    // The first of two disconnects, and the undisturbed one: it logs both of its steps and no
    // warning.
    EXPECT_EQ(proxy->Disconnect(), S_OK);
    // An unadvise that the server refuses: logged, and the connection is dropped all the same.
    ASSERT_EQ(proxy->Connect(), S_OK);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(
        m_control->QueryInterface(IConnectionPointContainer::Iid, reinterpret_cast<void **>(&container)),
        S_OK);
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IQXSPEvents, &point), S_OK);
    // The proxy does not learn of this, so its own unadvise in the next Disconnect names a sink
    // that is no longer there and fails.
    ASSERT_EQ(point->Unadvise(1), S_OK); // the sink's cookie, taken from under the proxy
    // The failure stays in the log: the caller still gets S_OK, and the dial after it finds no
    // connection.
    EXPECT_EQ(proxy->Disconnect(), S_OK);
    EXPECT_EQ(proxy->DialNumber(SText("555")), S_FALSE);
    // Closed before reading, so that the file holds all the entries.
    CloseLogFile();

    const std::string text = testing_support::ReadFileText(GetLogFilePath(kOutlookLogFileName));
    // Counts the places where an entry stands in the log, its line breaks included, so the header
    // and its message must follow each other directly.
    const auto count = [&](const std::string &entry) {
        std::size_t found = 0;
        for (std::size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1))
            ++found;
        return found;
    };
    // Two disconnects give two entries for each step, the failed unadvise included. The warning
    // belongs to the second disconnect alone.
    EXPECT_EQ(count("| DEBUG   | CQXTBProxy2.Disconnect\nDisconnect called. releasing resources\n"), 2u)
        << text;
    EXPECT_EQ(count("| DEBUG   | CQXTBProxy2.Disconnect\nReleased SP process reference\n"), 2u) << text;
    EXPECT_EQ(count("| WARNING | CQXTBProxy2.Disconnect\nThere was an error on DispEventAdvise\n"), 1u)
        << text;
}

// Repeats what a keep-alive thread does: it fetches the proxy from the global interface table in
// its own apartment and calls it. The thread on which the resulting event arrives shows where the
// call really ran.
TEST_F(QXTBProxy2Test, AnotherApartmentPingsThroughTheGlobalInterfaceTableOnTheProxysThread)
{
    CComPtr<CQXTBProxy2> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    const DWORD proxyThread = GetCurrentThreadId();
    std::atomic<DWORD> pingThread{0};
    // The recorder notes the thread it is called on; as the fake fires on its caller's thread,
    // that is the thread on which the proxy made the server call.
    CRecordingEventTarget target([&](const std::string &) { pingThread = GetCurrentThreadId(); });
    proxy->SetCallback(&target);
    // The fake fires while it answers the ping, on the thread that calls it.
    Script("during GetUserName|TelephonyClearSwitchboard");

    CComPtr<IGlobalInterfaceTable> table;
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                               IGlobalInterfaceTable::Iid, reinterpret_cast<void **>(&table)),
              S_OK);
    DWORD cookie = 0;
    // The cast picks the interface that the IID names, because the table gets only an untyped
    // pointer to an interface. The cookie is what the other thread needs to fetch it.
    ASSERT_EQ(
        table->RegisterInterfaceInGlobal(static_cast<IQXTBProxy2 *>(proxy.p()), IID_IQXTBProxy2, &cookie),
        S_OK);
    std::atomic<bool> done{false};
    // The results start as failures, so a thread that could not fetch the interface fails the
    // test.
    std::atomic<HRESULT> pinged{E_FAIL};
    std::atomic<HRESULT> named{E_FAIL};
    HANDLE keepAlive = StartThread([&] {
        // Gives the thread a single-threaded apartment of its own, so the pointer it gets from the
        // table is a marshalled one and not the proxy itself.
        CoInitialize(nullptr);
        CComPtr<IQXTBProxy2> marshalled;
        if (SUCCEEDED(table->GetInterfaceFromGlobal(cookie, IID_IQXTBProxy2,
                                                    reinterpret_cast<void **>(&marshalled)))) {
            pinged = marshalled->KeepSPAlive();
            BSTR text = nullptr;
            named = marshalled->GetUserName(&text);
            SysFreeString(text);
        }
        // Must happen before CoUninitialize: the smart pointer's own release would come at the end
        // of the lambda, when the apartment is already gone.
        marshalled.Release();
        CoUninitialize();
        // Set last, so the main thread goes on serving calls until the release above is through.
        done = true;
    });
    // Calls into a single-threaded apartment arrive as messages, so this thread has to pump them.
    // Waiting on the thread handle right away would block both threads for good.
    EXPECT_TRUE(testing_support::PumpMessagesUntil([&] { return done.load(); }));
    // The lambda uses locals of this test by reference, so the thread must have ended before they
    // go.
    WaitForSingleObject(keepAlive, INFINITE);
    CloseHandle(keepAlive);
    EXPECT_EQ(pinged.load(), S_OK);
    EXPECT_EQ(named.load(), S_OK);
    // Ping and GetUserName both reach the server's GetUserName, yet one event is expected: the
    // scripted event fires once.
    EXPECT_EQ(target.Lines(), Lines{"OnTelephonyClearSwitchboard"});
    EXPECT_EQ(pingThread.load(), proxyThread);
    // Lets go of the reference that the table has held on the proxy since the registration.
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
    proxy->SetCallback(nullptr);
}

// Looks at the proxy as a script would, through IDispatch and type information alone: the dispids,
// names and help texts, calls by dispid, and the event interface it offers.
TEST_F(QXTBProxy2Test, LateBoundCallersFindTheLibrarysTableAndTheSourceInterface)
{
    CComPtr<CQXTBProxy2> proxy = NewProxy();
    ASSERT_EQ(proxy->Connect(), S_OK);
    Script("search-mru Ann|Bob\nstring 7|Seven");
    IDispatch &dispatch = *proxy;

    std::vector<DISPID> dispids;
    // Compares the whole table in order, so a member that is added, dropped or moved shows here.
    // The dispids run from 1 to 47 without 28, which makes 46 methods.
    for (const SMethodEntry &method : IQXTBProxy2::Table().methods)
        dispids.push_back(method.dispid);
    std::vector<DISPID> expected;
    for (DISPID dispid = 1; dispid <= 47; ++dispid)
        if (dispid != 28)
            expected.push_back(dispid);
    EXPECT_EQ(dispids, expected);

    CComPtr<ITypeInfo> info;
    ASSERT_EQ(dispatch.GetTypeInfo(0, 0, &info), S_OK);
    for (const auto &[dispid, name, help] :
         {std::tuple{3, "GetUserName", "Get the current user name"},
          std::tuple{31, "OLAllContacts", "Find out whether OL should retrieve all contacts"},
          std::tuple{47, "GetLocalizedString", "Get Localized String"}}) {
        // GetDocumentation hands over new texts, which the caller frees.
        BSTR foundName = nullptr, foundHelp = nullptr;
        ASSERT_EQ(info->GetDocumentation(dispid, &foundName, &foundHelp, nullptr, nullptr), S_OK) << dispid;
        EXPECT_EQ(BstrToUtf8(foundName), name);
        EXPECT_EQ(BstrToUtf8(foundHelp), help);
        SysFreeString(foundName);
        SysFreeString(foundHelp);
    }
    // One letter longer than a real member, so a lookup that compared only the beginning would
    // wrongly find GetUserName.
    std::u16string unknown = u"GetUserNameA";
    LPOLESTR names[] = {unknown.data()};
    DISPID dispid = 0;
    EXPECT_EQ(dispatch.GetIDsOfNames(IID_NULL, names, 1, 0, &dispid), DISP_E_UNKNOWNNAME);

    struct SCall {
        DISPID dispid;
        std::vector<CComVariant> args; // in declaration order
        VARTYPE resultType;
    };
    // One call for each kind of result: a number, an array, a text and none at all.
    const SCall calls[] = {
        {25, {CComVariant(66)}, VT_I4},  // the feature state as a number
        {26, {}, VT_ARRAY | VT_BSTR},    // the server's array of texts, unchanged
        {47, {CComVariant(7)}, VT_BSTR}, // the add-in's own member
        {31, {}, VT_EMPTY},              // E_NOTIMPL
    };
    for (const SCall &call : calls) {
        // Turned round here for the same reason as in InvokeSink.
        std::vector<CComVariant> args(call.args.rbegin(), call.args.rend());
        DISPPARAMS params{args.empty() ? nullptr : args.data(), nullptr, static_cast<UINT>(args.size()), 0};
        CComVariant result;
        EXPECT_EQ(
            dispatch.Invoke(call.dispid, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
            call.dispid == 31 ? E_NOTIMPL : S_OK)
            << call.dispid;
        // The type shows how the out-parameter was turned into a return value. After the failing
        // call for dispid 31 the result must still be empty.
        EXPECT_EQ(result.vt, call.resultType) << call.dispid;
        if (call.dispid == 47)
            EXPECT_EQ(BstrToUtf8(result.bstrVal), "Seven");
    }

    // The source interface's point is there; nothing is ever fired through it.
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(proxy->QueryInterface(IConnectionPointContainer::Iid, reinterpret_cast<void **>(&container)),
              S_OK);
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(DIID__IQXTBProxy2Events, &point), S_OK);
    // The server's own event interface is not offered by the proxy; those events leave it through
    // SetCallback only.
    EXPECT_EQ(container->FindConnectionPoint(DIID__IQXSPEvents, &point), CONNECT_E_NOCONNECTION);
}

} // namespace olproxy_test
