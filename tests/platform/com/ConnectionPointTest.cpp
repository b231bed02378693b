#include "tests/platform/com/ComTestHelpers.h"

#include "platform/com/Apartment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>

namespace {

using namespace com_test;
using Clock = IRpcChannel::Clock;
using Drops = std::vector<std::pair<DWORD, HRESULT>>;

// An object with the test events' connection point and nothing else.
class CEventSource final : public CComObjectRoot<CConnectionPointContainerImpl> {
public:
    CEventSource() : events(AddConnectionPoint(DIID_ITestEvents)) {}
    CConnectionPoint &events;
};

// The way to a sink of another process that does not answer in time (RPC_E_TIMEOUT: its wait ran
// out) or whose process has gone: the end of each call started gives that result at once and
// keeps the deadline it was given.
class CUnansweringChannel final : public IRpcChannel {
public:
    explicit CUnansweringChannel(HRESULT result) : m_result(result) {}
    HRESULT Invoke(REFIID, DISPID, WORD, DISPPARAMS *, VARIANT *, UINT *) override { return m_result; }
    HRESULT QueryInterface(REFIID, void **object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    CallEnd Start(REFIID, DISPID, WORD, DISPPARAMS *) override
    {
        return [this](Clock::time_point deadline) {
            deadlines.push_back(deadline);
            return m_result;
        };
    }
    std::vector<Clock::time_point> deadlines;

private:
    const HRESULT m_result;
};

// The way to a sink of another process that answers every call: it notes when each call starts
// and when its end is waited for.
class CNotingChannel final : public IRpcChannel {
public:
    explicit CNotingChannel(std::vector<std::string> &notes) : m_notes(notes) {}
    HRESULT Invoke(REFIID, DISPID, WORD, DISPPARAMS *, VARIANT *, UINT *) override { return S_OK; }
    HRESULT QueryInterface(REFIID, void **object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    CallEnd Start(REFIID, DISPID, WORD, DISPPARAMS *) override
    {
        const std::string call = std::to_string(m_started++);
        m_notes.push_back("start " + call);
        return [this, call](Clock::time_point) {
            m_notes.push_back("end " + call);
            return S_OK;
        };
    }

private:
    std::vector<std::string> &m_notes;
    int m_started = 0;
};

CComPtr<IUnknown> ProxyOn(const std::shared_ptr<IRpcChannel> &channel)
{
    CComPtr<IUnknown> proxy;
    EXPECT_EQ(CreateProxy(channel, DIID_ITestEvents, reinterpret_cast<void **>(&proxy)), S_OK);
    return proxy;
}

CComPtr<CRecordingSink> NewSink()
{
    CComPtr<CRecordingSink> sink(new CRecordingSink);
    sink->Release();
    return sink;
}

CComPtr<CEventSource> NewSource()
{
    RegisterTestTypes();
    CComPtr<CEventSource> source(new CEventSource);
    source->Release();
    return source;
}

// The test events' point of a new source, its calls to sinks of other processes bounded to 250 ms,
// and the drops it reports.
struct SBoundedPoint {
    SBoundedPoint() : source(NewSource()), point(source->events)
    {
        point.SetSinkCallBound(250, [this](DWORD cookie, HRESULT result) { drops.emplace_back(cookie, result); });
    }
    CComPtr<CEventSource> source;
    CConnectionPoint &point;
    Drops drops;
};

DWORD Advise(CConnectionPoint &point, IUnknown *sink)
{
    DWORD cookie = 0;
    EXPECT_EQ(point.Advise(sink, &cookie), S_OK);
    return cookie;
}

void Fire(CConnectionPoint &point, const char *text) { point.FireDispatch(DISPID_OnText, {CComVariant(text)}); }

TEST(ConnectionPointTest, AdviseUnadviseAndFiringSkipsTheEmptySlot)
{
    CComPtr<ITestObject> source;
    ASSERT_EQ(CreateTestObject(ITestObject::Iid, reinterpret_cast<void **>(&source)), S_OK);
    CComPtr<CRecordingSink> first(new CRecordingSink), second(new CRecordingSink), third(new CRecordingSink);
    first->Release();
    second->Release();
    third->Release();
    DWORD cookie1 = 0, cookie2 = 0, cookie3 = 0;
    ASSERT_EQ(AtlAdvise(source, first.p(), DIID_ITestEvents, &cookie1), S_OK);
    ASSERT_EQ(AtlAdvise(source, second.p(), DIID_ITestEvents, &cookie2), S_OK);
    ASSERT_EQ(AtlAdvise(source, third.p(), DIID_ITestEvents, &cookie3), S_OK);
    EXPECT_EQ(cookie2, cookie1 + 1);

    ASSERT_EQ(AtlUnadvise(source, DIID_ITestEvents, cookie2), S_OK);
    EXPECT_EQ(AtlUnadvise(source, DIID_ITestEvents, cookie2), CONNECT_E_NOCONNECTION);
    BSTR text = Utf8ToBstr("hello");
    EXPECT_EQ(source->Fire(text), S_OK);
    SysFreeString(text);
    EXPECT_EQ(first->Events(), std::vector<std::string>{"text:hello"});
    EXPECT_TRUE(second->Events().empty());
    EXPECT_EQ(third->Events(), std::vector<std::string>{"text:hello"});

    // An event argument that is an object: the sink reads it back while the event runs.
    text = Utf8ToBstr("carried");
    EXPECT_EQ(source->FireObject(text), S_OK);
    SysFreeString(text);
    EXPECT_EQ(first->Events().back(), "object:carried");

    CComPtr<IUnknown> notASink;
    CreateTestObject(IID_IUnknown, reinterpret_cast<void **>(&notASink));
    DWORD cookie = 0;
    EXPECT_EQ(AtlAdvise(source, notASink, DIID_ITestEvents, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(AtlAdvise(source, first.p(), ITestObject::Iid, &cookie), CONNECT_E_NOCONNECTION);
    AtlUnadvise(source, DIID_ITestEvents, cookie1);
    AtlUnadvise(source, DIID_ITestEvents, cookie3);
}

TEST(ConnectionPointTest, ABoundDropsASinkThatIsLateOrGoneOnceAndKeepsItsCookieUntilItUnadvises)
{
    SBoundedPoint bounded;
    CConnectionPoint &point = bounded.point;
    const Drops &drops = bounded.drops;
    const auto late = std::make_shared<CUnansweringChannel>(RPC_E_TIMEOUT);
    const auto gone = std::make_shared<CUnansweringChannel>(RPC_S_SERVER_UNAVAILABLE_HR);
    CComPtr<CRecordingSink> first = NewSink(), last = NewSink();
    const DWORD firstCookie = Advise(point, first.p());
    const DWORD lateCookie = Advise(point, ProxyOn(late));
    const DWORD goneCookie = Advise(point, ProxyOn(gone));
    const DWORD lastCookie = Advise(point, last.p());

    const auto fired = Clock::now();
    Fire(point, "one");
    Fire(point, "two");
    const std::vector<std::string> both{"text:one", "text:two"};
    EXPECT_EQ(first->Events(), both);
    EXPECT_EQ(last->Events(), both);
    EXPECT_EQ(drops, (Drops{{lateCookie, RPC_E_TIMEOUT}, {goneCookie, RPC_S_SERVER_UNAVAILABLE_HR}}));
    ASSERT_EQ(late->deadlines.size(), 1u) << "not called again once dropped";
    EXPECT_GE(late->deadlines[0], fired + std::chrono::milliseconds(250));
    EXPECT_LE(late->deadlines[0], Clock::now() + std::chrono::milliseconds(250));

    // A dropped sink's cookie names no other sink until its owner lets it go.
    CComPtr<CRecordingSink> newcomer = NewSink();
    const DWORD newCookie = Advise(point, newcomer.p());
    EXPECT_GT(newCookie, lastCookie);
    EXPECT_EQ(point.Unadvise(lateCookie), S_OK);
    EXPECT_EQ(point.Unadvise(lateCookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(Advise(point, NewSink().p()), lateCookie);
    EXPECT_EQ(point.Unadvise(firstCookie), S_OK);
}

// A sink belongs to the process that advised it (this one: ""): the process has a sink here until
// it unadvises it or the sink is dropped.
TEST(ConnectionPointTest, AProcessHasASinkUntilItUnadvisesOrItsSinkIsDropped)
{
    SBoundedPoint bounded;
    CConnectionPoint &point = bounded.point;
    const std::string thisProcess;
    EXPECT_FALSE(point.HasSinkOf(thisProcess));
    const DWORD gone =
        Advise(point, ProxyOn(std::make_shared<CUnansweringChannel>(RPC_S_SERVER_UNAVAILABLE_HR)));
    EXPECT_TRUE(point.HasSinkOf(thisProcess));
    EXPECT_FALSE(point.HasSinkOf(":1.42"));
    Fire(point, "one");
    EXPECT_FALSE(point.HasSinkOf(thisProcess)) << "dropped";

    CComPtr<CRecordingSink> sink = NewSink();
    const DWORD advised = Advise(point, sink.p());
    EXPECT_TRUE(point.HasSinkOf(thisProcess));
    EXPECT_EQ(point.Unadvise(advised), S_OK);
    EXPECT_FALSE(point.HasSinkOf(thisProcess));
    EXPECT_EQ(point.Unadvise(gone), S_OK);
}

TEST(ConnectionPointTest, WithoutABoundEverySinkIsWaitedForAndNoneIsDropped)
{
    CComPtr<CEventSource> source = NewSource();
    CConnectionPoint &point = source->events;
    const auto gone = std::make_shared<CUnansweringChannel>(RPC_S_SERVER_UNAVAILABLE_HR);
    const DWORD goneCookie = Advise(point, ProxyOn(gone));
    Fire(point, "one");
    Fire(point, "two");
    EXPECT_EQ(gone->deadlines, std::vector<Clock::time_point>(2, Clock::time_point::max()));
    EXPECT_EQ(point.Unadvise(goneCookie), S_OK);
}

// Firing ahead: a sink of another process gets its calls without a wait each, at most the given
// number left under way, their ends waited for oldest first; a sink of this process is called at
// once; the calls the firing apartment has queued run before each event.
TEST(ConnectionPointTest, FiringAheadLeavesAtMostTheGivenCallsUnderWayAndServesTheApartmentFirst)
{
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
    {
        CComPtr<CEventSource> source = NewSource();
        CConnectionPoint &point = source->events;
        std::vector<std::string> notes;
        const DWORD remote = Advise(point, ProxyOn(std::make_shared<CNotingChannel>(notes)));
        CComPtr<CRecordingSink> local = NewSink();
        const DWORD localCookie = Advise(point, local.p());
        const auto fire = [&](int n) {
            EXPECT_EQ(point.FireDispatchAhead(DISPID_OnText, {CComVariant(std::to_string(n).c_str())}, 2), S_OK);
        };
        for (int n = 0; n < 5; ++n)
            fire(n);
        EXPECT_EQ(notes, (std::vector<std::string>{"start 0", "start 1", "start 2", "end 0", "start 3", "end 1",
                                                   "start 4", "end 2"}));
        EXPECT_EQ(local->Events(),
                  (std::vector<std::string>{"text:0", "text:1", "text:2", "text:3", "text:4"}));
        EXPECT_EQ(point.WaitForFiredAhead(), S_OK);
        EXPECT_EQ(std::vector<std::string>(notes.end() - 2, notes.end()), (std::vector<std::string>{"end 3", "end 4"}));

        notes.clear();
        ASSERT_TRUE(CApartment::Current()->Post({[&] { notes.push_back("served"); }, {}}));
        fire(5);
        EXPECT_EQ(notes, (std::vector<std::string>{"served", "start 5"}));
        EXPECT_EQ(point.WaitForFiredAhead(), S_OK);
        EXPECT_EQ(point.Unadvise(remote), S_OK);
        EXPECT_EQ(point.Unadvise(localCookie), S_OK);
    }
    CoUninitialize();
}

TEST(ConnectionPointTest, FiringAheadDropsASinkThatIsLateAtItsEndAsFiringDoes)
{
    SBoundedPoint bounded;
    CConnectionPoint &point = bounded.point;
    const Drops &drops = bounded.drops;
    const auto late = std::make_shared<CUnansweringChannel>(RPC_E_TIMEOUT);
    const DWORD lateCookie = Advise(point, ProxyOn(late));
    EXPECT_EQ(point.FireDispatchAhead(DISPID_OnText, {CComVariant("one")}, 4), S_OK);
    EXPECT_TRUE(drops.empty()) << "dropped before its end was waited for";
    EXPECT_EQ(point.WaitForFiredAhead(), RPC_E_TIMEOUT);
    EXPECT_EQ(drops, (Drops{{lateCookie, RPC_E_TIMEOUT}}));
    EXPECT_EQ(point.FireDispatchAhead(DISPID_OnText, {CComVariant("two")}, 4), S_OK);
    EXPECT_EQ(late->deadlines.size(), 1u) << "called again once dropped";
    EXPECT_EQ(point.Unadvise(lateCookie), S_OK);
}

} // namespace
