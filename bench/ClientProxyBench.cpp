// Measures the clients' proxies to the server process (a toolbar's CQXTBProxy and the Outlook
// add-in's CQXTBProxy2, over the shared client core) against the fake server process qx-fake-sp on
// a private session bus: the round trips of GetUserName and DialNumber through each proxy, and one
// event through the proxy's receiver to an IQX_SP_Events target; beside them, in the same run, the
// same calls on the raw IQXSP reference and the same event to a raw dispatch sink, each with as
// many plain round trips more as the proxy's path made calls to and from the fake beyond the raw
// one (counted on the bus, BusCallCounter.h), and the ratios to them. Then the memory that one
// more connected proxy of each kind costs this process (heap in use, and resident size). No goal
// is set for these. Run it without arguments.

#include "bench/BenchRun.h"
#include "bench/BusCallCounter.h"
#include "bench/CountingEventSink.h"
#include "bench/FakeServerBench.h"
#include "bench/ProcessMemory.h"
#include "ie_toolbars/common/QXTBProxy.h"
#include "outlook_addin/QXTBProxy2.h"

#include "testing/fake_server_process/FakeServerProcess.h"
#include "testing/support/MessagePump.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench_memory::HeapInUse;
using bench_memory::StatusKiB;

constexpr int kRoundTrips = 2000;
constexpr int kEvents = 1000;
constexpr int kProxies = 200;

using Clock = std::chrono::steady_clock;

double MicrosecondsPer(Clock::time_point start, int count)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

// A client's event target that counts the calls removed and does nothing else.
class CCountingTarget final : public IQX_SP_Events {
public:
    HRESULT OnAddVCard(BSTR, BSTR, BSTR) override { return S_OK; }
    HRESULT OnOptionsDialogVisible(bool) override { return S_OK; }
    HRESULT OnServicesDialogVisible(bool) override { return S_OK; }
    HRESULT OnSessionStateChanged(ESPSessionState) override { return S_OK; }
    HRESULT OnServiceStateChanged(ESPSessionState) override { return S_OK; }
    HRESULT OnTelephonyAddCall(BSTR, ESPCallState, BSTR, BSTR, LONG) override { return S_OK; }
    HRESULT OnTelephonyUpdateCall(BSTR, ESPCallState, BSTR, BSTR) override { return S_OK; }
    HRESULT OnTelephonyRemoveCall(BSTR) override
    {
        ++removed;
        return S_OK;
    }
    HRESULT OnTelephonyCallControlInfo(BSTR, bool, bool, bool) override { return S_OK; }
    HRESULT OnTelephonyClearSwitchboard() override { return S_OK; }
    HRESULT OnTelephonyUpdateTransferTarget(BSTR) override { return S_OK; }
    HRESULT OnShowHTML(BSTR) override { return S_OK; }
    HRESULT OnServiceConfigChanged(ESPModifyServices, ESPServiceState) override { return S_OK; }
    HRESULT OnTarvexConfigChanged(ESPServiceState, LONG) override { return S_OK; }
    HRESULT OnUpdateProfileDetails(LONG, LONG) override { return S_OK; }
    HRESULT OnRefreshSearchMRU(SAFEARRAY *) override { return S_OK; }
    HRESULT OnRefreshDialMRU(SAFEARRAY *) override { return S_OK; }
    HRESULT OnLinesBoxSelectionChange(BSTR) override { return S_OK; }
    HRESULT OnTelephonyUpdateVoiceMail(VARIANT_BOOL, VARIANT_BOOL) override { return S_OK; }
    int removed = 0;
};

// A time per operation, and the calls to and from the fake per operation.
struct STimed {
    double us = 0;
    double hops = 0;
};

bench_bus::CBusCallCounter *g_counter = nullptr;

STimed TimeCalls(int count, const std::function<void()> &call)
{
    call();
    const long hops = g_counter->Calls();
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        call();
    const double us = MicrosecondsPer(start, count);
    return {us, static_cast<double>(g_counter->Calls() - hops) / count};
}

// The time per event of `kEvents` events fired by the fake, until `received` counts them all.
STimed TimeEvents(testing_fake_sp::CFakeServerControl &control, const int &received)
{
    const int before = received;
    const long hops = g_counter->Calls();
    const auto start = Clock::now();
    if (FAILED(control.FireRepeatedly("TelephonyRemoveCall call-1", kEvents)) ||
        !testing_support::PumpMessagesUntil([&] { return received - before >= kEvents; }, 120000))
        throw std::runtime_error("the events did not all arrive");
    const double us = MicrosecondsPer(start, kEvents);
    return {us, static_cast<double>(g_counter->Calls() - hops) / kEvents};
}

// The floor of a proxy's operation: the raw one, and a plain round trip for each call more that
// the proxy's path made.
double Floor(const STimed &raw, const STimed &proxy, double roundTripUs)
{
    return raw.us + std::max(proxy.hops - raw.hops, 0.0) * roundTripUs;
}

template <class P> CComPtr<P> ConnectedProxy()
{
    P *made = nullptr;
    P::CreateInstance(&made);
    CComPtr<P> proxy(made);
    made->Release();
    if (FAILED(proxy->Connect()))
        throw std::runtime_error("a proxy did not connect");
    return proxy;
}

struct SProxyFigures {
    STimed name;         // per GetUserName
    STimed dial;         // per DialNumber
    STimed event;        // per event to the target
    double heap = 0;     // bytes of heap per connected proxy
    double resident = 0; // bytes resident per connected proxy
};

// The raw IQXSP's figures, and a plain round trip (a raw GetUserName).
struct SRawFigures {
    STimed name, dial, event;
};

template <class P> SProxyFigures MeasureProxy(testing_fake_sp::CFakeServerControl &control, BSTR number)
{
    SProxyFigures figures;
    CCountingTarget target;
    CComPtr<P> proxy = ConnectedProxy<P>();
    proxy->SetCallback(&target);
    figures.name = TimeCalls(kRoundTrips, [&] {
        BSTR name = nullptr;
        proxy->GetUserName(&name);
        SysFreeString(name);
    });
    figures.dial = TimeCalls(kRoundTrips, [&] { proxy->DialNumber(number); });
    control.ClearCalls();
    figures.event = TimeEvents(control, target.removed);
    proxy->SetCallback(nullptr);
    proxy.Release();

    // One more connected proxy: its object, core and receiver, the server object's proxy and the
    // sink exported to the server. The first one made the process's lasting parts already.
    std::vector<CComPtr<P>> proxies;
    proxies.push_back(ConnectedProxy<P>());
    malloc_trim(0);
    const std::size_t heapBefore = HeapInUse();
    const long residentBefore = StatusKiB("VmRSS:");
    for (int i = 1; i < kProxies; ++i)
        proxies.push_back(ConnectedProxy<P>());
    figures.heap = static_cast<double>(HeapInUse() - heapBefore) / (kProxies - 1);
    figures.resident = static_cast<double>(StatusKiB("VmRSS:") - residentBefore) * 1024 / (kProxies - 1);
    return figures;
}

void PrintOne(const std::string &what, const STimed &figure, const STimed &raw, double roundTripUs)
{
    const double floor = Floor(raw, figure, roundTripUs);
    std::printf("%-60s %9.1f us   %5.2f x floor (%.1f us; %.2f calls to and from the fake, the raw %.2f)\n",
                what.c_str(), figure.us, figure.us / floor, floor, figure.hops, raw.hops);
}

void PrintProxy(const char *proxy, const SProxyFigures &figures, const SRawFigures &raw)
{
    const std::string through = std::string(" through ") + proxy;
    PrintOne("GetUserName" + through, figures.name, raw.name, raw.name.us);
    PrintOne("DialNumber" + through, figures.dial, raw.dial, raw.name.us);
    PrintOne("TelephonyRemoveCall to a target" + through, figures.event, raw.event, raw.name.us);
    std::printf("%-60s %9.0f bytes of heap, %7.0f bytes resident\n",
                ("one more connected " + std::string(proxy)).c_str(), figures.heap, figures.resident);
}

int Measure()
{
    const bench_run::CStateRoot root("qx-client-proxy-bench");
    if (!root.Ready())
        return 1;
    RegisterFakeQXSPTypes();
    EnableLocalServers();
    if (FAILED(testing_fake_sp::RegisterFakeServerProgram())) {
        std::fprintf(stderr, "cannot register qx-fake-sp\n");
        return 1;
    }
    testing_fake_sp::CFakeServerControl control;
    CComPtr<IQXSP> raw;
    if (FAILED(control.Connect()) || FAILED(control->QueryInterface(IID_IQXSP, reinterpret_cast<void **>(&raw)))) {
        std::fprintf(stderr, "qx-fake-sp did not start\n");
        return 1;
    }
    LONG cookie = 0;
    raw->GetHTMLDisplayCookie(&cookie);
    BSTR number = Utf8ToBstr("5551234");
    bench_bus::CBusCallCounter counter(bench_fake_sp::FakeServerBusName());
    g_counter = &counter;

    SRawFigures rawFigures;
    rawFigures.name = TimeCalls(kRoundTrips, [&] {
        BSTR name = nullptr;
        raw->GetUserName(&name);
        SysFreeString(name);
    });
    rawFigures.dial = TimeCalls(kRoundTrips, [&] { raw->DialNumber(number); });
    control.ClearCalls();
    CComPtr<CCountingEventSink> sink(new CCountingEventSink(DISPID_TelephonyRemoveCall));
    sink->Release();
    DWORD advise = 0;
    AtlAdvise(raw, sink.p(), DIID__IQXSPEvents, &advise);
    rawFigures.event = TimeEvents(control, sink->count);
    AtlUnadvise(raw, DIID__IQXSPEvents, advise);

    const SProxyFigures toolbar = MeasureProxy<CQXTBProxy>(control, number);
    const SProxyFigures outlook = MeasureProxy<CQXTBProxy2>(control, number);
    SysFreeString(number);
    g_counter = nullptr;

    std::printf("%-60s %9.1f us   (%.2f calls to and from the fake)\n", "GetUserName on the raw IQXSP",
                rawFigures.name.us, rawFigures.name.hops);
    std::printf("%-60s %9.1f us   (%.2f calls to and from the fake)\n", "DialNumber on the raw IQXSP",
                rawFigures.dial.us, rawFigures.dial.hops);
    std::printf("%-60s %9.1f us   (%.2f calls to and from the fake)\n", "TelephonyRemoveCall to a raw sink",
                rawFigures.event.us, rawFigures.event.hops);
    PrintProxy("CQXTBProxy", toolbar, rawFigures);
    PrintProxy("CQXTBProxy2", outlook, rawFigures);
    raw.Release();
    control.Release();
    return 0;
}

} // namespace

int main() { return bench_run::RunMeasure(Measure); }
