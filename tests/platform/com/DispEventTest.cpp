/*
 * Tests the sink side of events: advising, unadvising and abandoning a source, and the checks made
 * before a handler runs. CTextSink is the sink under test and collects the texts that reach its
 * handler. CSwitchableSource wraps a real test object and can refuse to give out its connection
 * point, which simulates a lost server while the object inside goes on working.
 */
#include "tests/platform/com/ComTestHelpers.h"

#include "platform/com/DispEventSimpleImpl.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using namespace com_test;

// A sink of the test events for sink id 7; the map also holds an entry of another sink (8), which
// sink 7 does not answer.
class CTextSink final : public CComObjectRoot<IDispEventSimpleImpl<7, CTextSink, &DIID_ITestEvents>> {
public:
    // The map is built on the first call and shared by all sinks of this class. SinkMapOf compares
    // each handler with the event table at that moment, so a handler that does not fit throws
    // there and not when an event arrives.
    static const std::vector<SSinkEntry> &SinkMap()
    {
        static const std::vector<SSinkEntry> map =
            SinkMapOf(TestEventsTable(), {SinkEntry<&CTextSink::OnText>(7, DISPID_OnText),
                                          SinkEntry<&CTextSink::OnObject>(8, DISPID_OnObject)});
        return map;
    }
    HRESULT OnText(BSTR text)
    {
        texts.push_back(BstrToUtf8(text));
        return S_OK;
    }
    // Registered for sink 8 only. If sink 7 ever ran it, the Invoke test would see E_UNEXPECTED
    // instead of DISP_E_MEMBERNOTFOUND.
    HRESULT OnObject(IDispatch *) { return E_UNEXPECTED; }
    // Takes a LONG where the text event carries a string; it serves only as the misfit in the last
    // test.
    HRESULT OnNumber(LONG) { return S_OK; }

    std::vector<std::string> texts;
};

// A source whose connection points can be made unreachable, counting how often it is asked for one.
class CSwitchableSource final : public CComObjectRoot<IConnectionPointContainer> {
public:
    CSwitchableSource() { CreateTestObject(IID_IUnknown, reinterpret_cast<void **>(&m_inner)); }
    HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint **point) override
    {
        // Counted before the refusal, so failed attempts count as well.
        ++asked;
        if (refuse)
            return RPC_S_SERVER_UNAVAILABLE_HR;
        CComPtr<IConnectionPointContainer> container;
        m_inner->QueryInterface(IConnectionPointContainer::Iid, reinterpret_cast<void **>(&container));
        return container->FindConnectionPoint(iid, point);
    }
    // Goes to the inner object directly, so firing works whatever refuse says.
    HRESULT FireText(const char *text)
    {
        CComPtr<ITestObject> object;
        m_inner->QueryInterface(ITestObject::Iid, reinterpret_cast<void **>(&object));
        BSTR bstr = Utf8ToBstr(text);
        const HRESULT hr = object->Fire(bstr);
        SysFreeString(bstr);
        return hr;
    }

    bool refuse = false;
    int asked = 0;

private:
    CComPtr<IUnknown> m_inner;
};

// A new object starts with one reference and held adds a second; the Release drops the first,
// leaving held as the only owner.
template <class T> CComPtr<T> Made(T *object)
{
    CComPtr<T> held(object);
    object->Release();
    return held;
}

TEST(DispEventTest, AdviseKeepsTheSourceAndUnadviseForgetsItOnlyWhenItSucceeds)
{
    CComThread com;
    CComPtr<CSwitchableSource> source = Made(new CSwitchableSource);
    CComPtr<CTextSink> sink = Made(new CTextSink);
    // This cookie value means "not advised"; it is back after every successful unadvise.
    EXPECT_EQ(sink->AdviseCookie(), 0xFEFEFEFEu);
    EXPECT_EQ(sink->DispEventUnadvise(), CONNECT_E_NOCONNECTION);

    ASSERT_EQ(sink->DispEventAdvise(source.p()), S_OK);
    EXPECT_NE(sink->AdviseCookie(), 0xFEFEFEFEu);
    // One sink object holds one advise at a time, even for the same source; the first stays in
    // force.
    EXPECT_EQ(sink->DispEventAdvise(source.p()), CONNECT_E_ADVISELIMIT);
    source->FireText("one");

    // A source that cannot be reached keeps the advise, so the unadvise can be made again.
    source->refuse = true;
    EXPECT_EQ(sink->DispEventUnadvise(), RPC_S_SERVER_UNAVAILABLE_HR);
    EXPECT_TRUE(sink->IsAdvised());
    source->refuse = false;
    ASSERT_EQ(sink->DispEventUnadvise(), S_OK);
    EXPECT_EQ(sink->AdviseCookie(), 0xFEFEFEFEu);
    source->FireText("two");
    // "two" was fired after the unadvise, so its absence shows that the source really let go of
    // the sink.
    EXPECT_EQ(sink->texts, std::vector<std::string>{"one"});

    // Abandoning forgets the advise without asking the source.
    ASSERT_EQ(sink->DispEventAdvise(source.p()), S_OK);
    // An unchanged count proves that abandoning made no call to the source, so it also works when
    // the server is gone.
    const int asked = source->asked;
    sink->DispEventAbandon();
    EXPECT_EQ(source->asked, asked);
    EXPECT_FALSE(sink->IsAdvised());
    EXPECT_EQ(sink->DispEventAdvise(source.p()), S_OK);
    EXPECT_EQ(sink->DispEventUnadvise(), S_OK); // the sink holds its source while advised
}

TEST(DispEventTest, InvokeChecksTheCallAgainstTheDeclaration)
{
    CComPtr<CTextSink> sink = Made(new CTextSink);
    SAFEARRAY *array = SafeArrayCreateVector(VT_BSTR, 0, 1);
    CComVariant list;
    // From here the variant owns the array and destroys it, so the test does not.
    list.vt = VT_ARRAY | VT_BSTR;
    list.parray = array;
    DISPID put = DISPID_PROPERTYPUT, other = 3;
    struct SCase {
        const char *what;
        DISPID dispid;
        std::vector<CComVariant> args;
        DISPID *named;
        HRESULT expected;
        // 99 is preset before each call and means that Invoke left the index alone. Only the type
        // mismatch writes it, with 0 for the sole argument.
        UINT argError;
    };
    const std::vector<SCase> cases{
        {"a text", DISPID_OnText, {CComVariant("hi")}, nullptr, S_OK, 99},
        {"a number, converted", DISPID_OnText, {CComVariant(12)}, nullptr, S_OK, 99},
        {"the put name", DISPID_OnText, {CComVariant("put")}, &put, S_OK, 99},
        {"another name", DISPID_OnText, {CComVariant("x")}, &other, DISP_E_NONAMEDARGS, 99},
        {"no argument", DISPID_OnText, {}, nullptr, DISP_E_BADPARAMCOUNT, 99},
        {"two arguments", DISPID_OnText, {CComVariant("a"), CComVariant("b")}, nullptr, DISP_E_BADPARAMCOUNT, 99},
        {"an array for the text", DISPID_OnText, {list}, nullptr, DISP_E_TYPEMISMATCH, 0},
        {"another sink's event", DISPID_OnObject, {CComVariant(static_cast<IUnknown *>(nullptr))}, nullptr,
         DISP_E_MEMBERNOTFOUND, 99},
        {"no such event", 44, {}, nullptr, DISP_E_MEMBERNOTFOUND, 99},
    };
    for (const SCase &c : cases) {
        // Reversed because DISPPARAMS holds the last argument first.
        std::vector<CComVariant> args(c.args.rbegin(), c.args.rend());
        DISPPARAMS params{args.empty() ? nullptr : args.data(), c.named, static_cast<UINT>(args.size()),
                          c.named ? 1u : 0u};
        UINT argError = 99;
        EXPECT_EQ(sink->Invoke(c.dispid, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, &argError),
                  c.expected)
            << c.what;
        EXPECT_EQ(argError, c.argError) << c.what;
    }
    // Only the three accepted calls reached the handler, and the number 12 arrived as the text
    // "12".
    EXPECT_EQ(sink->texts, (std::vector<std::string>{"hi", "12", "put"}));
}

TEST(DispEventTest, AHandlerThatDoesNotFitItsEventIsRefusedWhenTheMapIsMade)
{
    EXPECT_THROW(SinkMapOf(TestEventsTable(), {SinkEntry<&CTextSink::OnNumber>(7, DISPID_OnText)}),
                 std::logic_error);
    // The handler is sound here, but the event table declares no event 44.
    EXPECT_THROW(SinkMapOf(TestEventsTable(), {SinkEntry<&CTextSink::OnText>(7, 44)}), std::logic_error);
}

} // namespace
