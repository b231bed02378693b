/*
 * Checks how the event receiver turns a raw IDispatch call into an operation on its target.
 * Deliver builds the call from an event's text line and InvokeRaw from arguments given directly,
 * and both pass them to Invoke in the reversed order that DISPPARAMS uses. The fixture joins one
 * receiver, holding display cookie 5, to a recording target, so a test compares both the HRESULT
 * and the lines the target wrote down.
 */
#include "clients/QXSPEventReceiver.h"

#include "testing/client_events/ClientProxyTesting.h"
#include "testing/client_events/RecordingEventTarget.h"
#include "testing/qxsp_events/EventSink.h"

#include <gtest/gtest.h>

namespace receiver_test {

using testing_clients::CRecordingEventTarget;

// Invokes the receiver with the event of `line` (testing/qxsp_events).
HRESULT Deliver(CQXSPEventReceiver &receiver, const std::string &line)
{
    DISPID dispid = 0;
    std::vector<CComVariant> args;
    std::string error;
    // A line that does not parse is reported without ending the function: gtest's ASSERT macros
    // need a function that returns void, and this one returns the HRESULT.
    EXPECT_TRUE(qxsp_test::ParseEventLine(line, dispid, args, error)) << error;
    // Automation takes the last argument first: "page.html", 5 travels as 5, "page.html".
    std::vector<CComVariant> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return receiver.Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
}

// Takes the arguments in their declared order; an index written to `argError` counts in the
// reversed array.
HRESULT InvokeRaw(CQXSPEventReceiver &receiver, DISPID dispid, std::vector<CComVariant> args, UINT *argError = nullptr)
{
    std::vector<CComVariant> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return receiver.Invoke(dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, argError);
}

class QXSPEventReceiverTest : public ::testing::Test {
protected:
    QXSPEventReceiverTest() : m_receiver(new CQXSPEventReceiver)
    {
        // The CComPtr added a reference of its own, so the one from creation is given back here
        // and the pointer is left as the sole owner.
        m_receiver->Release();
        m_receiver->SetTarget(&m_target);
        m_receiver->SetDisplayCookie(5);
    }
    CComPtr<CQXSPEventReceiver> m_receiver;
    CRecordingEventTarget m_target;
};

TEST_F(QXSPEventReceiverTest, EachEventReachesItsOperationConvertedAsTheTableSays)
{
    // 5 is the cookie the fixture set; 6 is a different one.
    for (const testing_clients::SEventCase &c : testing_clients::EventRoutingCases(5, 6)) {
        m_target.Clear();
        EXPECT_EQ(Deliver(*m_receiver, c.event), S_OK) << c.event;
        // An event without an operation must still answer S_OK while the target records nothing.
        const std::vector<std::string> expected =
            c.operation.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.operation};
        EXPECT_EQ(m_target.Lines(), expected) << c.event;
    }
}

TEST_F(QXSPEventReceiverTest, AnswersWhatIsNoEventOfTheTableWithItsErrorAndCallsNothing)
{
    // Starts at a value that is no argument's index, so the 0 expected below must have been
    // written by the call.
    UINT argError = 99;
    // DISPID 11 lies between the events but is none of them.
    EXPECT_EQ(InvokeRaw(*m_receiver, 11, {CComVariant("x"), CComVariant(5)}), DISP_E_MEMBERNOTFOUND);
    for (DISPID outside : {0, -1, 19, 1000})
        EXPECT_EQ(InvokeRaw(*m_receiver, outside, {}), DISP_E_MEMBERNOTFOUND) << outside;
    EXPECT_EQ(InvokeRaw(*m_receiver, DISPID_OnShowHTML, {CComVariant("page.html")}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(InvokeRaw(*m_receiver, DISPID_OnSessionStateChanged, {CComVariant("two")}, &argError),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 0u);
    // The state, second of five arguments, is fourth in the reversed array.
    EXPECT_EQ(InvokeRaw(*m_receiver, DISPID_TelephonyAddCall,
                        {CComVariant("c1"), CComVariant("ringing"), CComVariant("Ann"), CComVariant("555"),
                         CComVariant(0)},
                        &argError),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argError, 3u);
    // A number given as text is what it says.
    EXPECT_EQ(InvokeRaw(*m_receiver, DISPID_OnSessionStateChanged, {CComVariant("2")}), S_OK);
    // The single line also proves that none of the refused calls above reached the target.
    EXPECT_EQ(m_target.Lines(), std::vector<std::string>{"OnSessionStateChanged 2"});
}

TEST_F(QXSPEventReceiverTest, WithoutATargetEveryEventIsDropped)
{
    // Even a page with the receiver's own cookie 5 is accepted and dropped.
    m_receiver->SetTarget(nullptr);
    EXPECT_EQ(Deliver(*m_receiver, "TelephonyRemoveCall c1"), S_OK);
    EXPECT_EQ(Deliver(*m_receiver, "OnShowHTML mine.html|5"), S_OK);
    EXPECT_TRUE(m_target.Lines().empty());
}

TEST_F(QXSPEventReceiverTest, NamesAndTypeInformationComeFromTheContractOrAreNotImplemented)
{
    struct SName {
        std::u16string name;
        HRESULT expected;
        DISPID dispid;
    };
    // The lookup ignores case but wants the contract's own name: "UpdateVoiceMail" is found, while
    // the same name with "OnTelephony" before it is unknown and sets the DISPID to DISPID_UNKNOWN.
    const SName names[] = {{u"telephonyaddcall", S_OK, DISPID_TelephonyAddCall},
                           {u"ONSHOWHTML", S_OK, DISPID_OnShowHTML},
                           {u"UpdateVoiceMail", S_OK, DISPID_UpdateVoiceMail},
                           {u"OnTelephonyUpdateVoiceMail", DISP_E_UNKNOWNNAME, DISPID_UNKNOWN}};
    // Copied on purpose: GetIDsOfNames takes pointers to writable text, which a const row would
    // not give.
    for (SName n : names) {
        LPOLESTR list[] = {n.name.data()};
        DISPID dispid = 0;
        EXPECT_EQ(m_receiver->GetIDsOfNames(IID_NULL, list, 1, 0, &dispid), n.expected);
        EXPECT_EQ(dispid, n.dispid);
    }
    UINT count = 0;
    EXPECT_EQ(m_receiver->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    CComPtr<ITypeInfo> info;
    ASSERT_EQ(m_receiver->GetTypeInfo(0, 0, &info), S_OK);
    GUID guid{};
    info->GetGuid(&guid);
    EXPECT_EQ(guid, DIID__IQXSPEvents);
    // The count is 1, so index 0 is the sole valid one.
    EXPECT_EQ(m_receiver->GetTypeInfo(1, 0, &info), DISP_E_BADINDEX);

    // A receiver made with NotImplemented refuses even a name that the other one resolves.
    CComPtr<CQXSPEventReceiver> bare(new CQXSPEventReceiver(CQXSPEventReceiver::ENames::NotImplemented));
    bare->Release();
    LPOLESTR list[] = {const_cast<LPOLESTR>(names[0].name.c_str())};
    DISPID dispid = 0;
    EXPECT_EQ(bare->GetIDsOfNames(IID_NULL, list, 1, 0, &dispid), E_NOTIMPL);
    EXPECT_EQ(bare->GetTypeInfoCount(&count), E_NOTIMPL);
    EXPECT_EQ(bare->GetTypeInfo(0, 0, &info), E_NOTIMPL);
}

} // namespace receiver_test
