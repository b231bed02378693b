// Measures the Firefox library QXTBProxyFF as the extension uses it, on the extension's thread (a
// single-threaded apartment with its message loop), with the fake server process qx-fake-sp on a
// private session bus as its server: the click-to-dial round trip (the DialNumber export until the
// window's callback has had "-AddCall", which the fake fires before it answers the dial) and
// GetCurrentCalls of 10 calls as text. The floors, in the same run on the same thread: the raw
// IQXSP calls, DialNumber until a raw sink has had TelephonyAddCall, and GetCurrentCalls as an
// array of records, each with a plain round trip more for each call to or from the fake that the
// library's path made beyond the raw one (counted on the bus, BusCallCounter.h); each time is the
// median of 1000 calls, in rounds that alternate with the floor's. Then the resident size of the process once
// the library is loaded and its Initialize has made the object, beside the size before the load (the floor).
// No goal is set. Run it without arguments.

#include "bench/BenchRun.h"
#include "bench/BusCallCounter.h"
#include "bench/CountingEventSink.h"
#include "bench/FakeServerBench.h"
#include "bench/ProcessMemory.h"
#include "hosts/firefox/ExtensionThread.h"
#include "hosts/firefox/FirefoxLibrary.h"
#include "hosts/firefox/ToolbarEventCallback.h"

#include "testing/fake_server_process/FakeServerProcess.h"
#include "testing/support/RegistrySeed.h"

#include "server_process/contract/IQXSP.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/ComBSTR.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/LocalServer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace firefox_host;

// Each side's calls come in rounds that alternate with the other side's.
constexpr int kRounds = 5;
constexpr int kRoundTrips = 200; // per round
constexpr int kCalls = 10;
constexpr const char *kAddCall = "TelephonyAddCall c1|2|Ann|5551234|0";
constexpr DWORD kPatienceMs = 120000;

using Clock = std::chrono::steady_clock;

// The window's callback: counts the "-AddCall" events and frees every text, as the script does.
class CAddedCallWindow final : public IToolbarEventSink {
public:
    void OnToolbarEvent(int, const OLECHAR *eventName, BSTR eventData) override
    {
        if (eventName && std::u16string_view(eventName) == u"QX_Vst_Ent_Toolbar_FF-AddCall")
            ++added;
        SysFreeString(eventData);
    }
    int added = 0;
};

// The middle of the times taken, in microseconds: a median, so that the machine's other work in a
// few calls does not weigh on it.
double MedianMicroseconds(std::vector<Clock::duration> times)
{
    std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2), times.end());
    return std::chrono::duration<double, std::micro>(times[times.size() / 2]).count();
}

using Times = std::vector<Clock::duration>;

// The time of each of `kRoundTrips` calls of `call`, after one that is not timed, added to `times`.
void TimeCalls(Times &times, const std::function<void()> &call)
{
    call();
    for (int i = 0; i < kRoundTrips; ++i) {
        const auto start = Clock::now();
        call();
        times.push_back(Clock::now() - start);
    }
}

// The round trip of each of `kRoundTrips` dials (after one that is not timed), added to `times`:
// before each, the fake is told to fire one TelephonyAddCall during the dial; the round trip ends
// when `added` has counted it.
void TimeDials(Times &times, CExtensionThread &thread, testing_fake_sp::CFakeServerControl &control,
               const int &added, const std::function<void()> &dial)
{
    for (int i = 0; i <= kRoundTrips; ++i) {
        if (const std::string refusal = control.Script(std::string("during DialNumber|") + kAddCall);
            !refusal.empty())
            throw std::runtime_error("the fake refused the script: " + refusal);
        const int expected = added + 1;
        const auto start = Clock::now();
        dial();
        if (!thread.ServeUntil([&] { return added == expected; }, kPatienceMs))
            throw std::runtime_error("a dial brought no call");
        if (i > 0)
            times.push_back(Clock::now() - start);
    }
}

// The current calls of the fake.
std::string TenCalls()
{
    std::string script = "no-calls\n";
    for (int i = 1; i <= kCalls; ++i)
        script += "call c" + std::to_string(i) + "|2|Caller " + std::to_string(i) + "|55510" + std::to_string(i) +
                  "|0|false|true|false\n";
    return script;
}

struct STimes {
    Times dial;         // round trips
    Times currentCalls; // GetCurrentCalls of kCalls calls
    long dialHops = 0;  // calls to and from the fake during the dials
    long currentCallsHops = 0;
};

bench_bus::CBusCallCounter *g_counter = nullptr;

// Runs `measure` and adds the calls to and from the fake it made to `hops`.
void CountingHops(long &hops, const std::function<void()> &measure)
{
    const long before = g_counter->Calls();
    measure();
    hops += g_counter->Calls() - before;
}

// The floor: a client of its own on the raw IQXSP, with a sink.
void MeasureRaw(STimes &times, CExtensionThread &thread, testing_fake_sp::CFakeServerControl &control)
{
    CComPtr<IQXSP> raw;
    if (FAILED(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                reinterpret_cast<void **>(&raw))))
        throw std::runtime_error("no raw IQXSP");
    LONG cookie = 0;
    raw->GetHTMLDisplayCookie(&cookie);
    CComPtr<CCountingEventSink> sink(new CCountingEventSink(DISPID_TelephonyAddCall));
    sink->Release();
    DWORD advise = 0;
    if (FAILED(AtlAdvise(raw, sink.p(), DIID__IQXSPEvents, &advise)))
        throw std::runtime_error("the raw sink was not advised");

    CComBSTR number("5551234");
    CountingHops(times.dialHops, [&] {
        TimeDials(times.dial, thread, control, sink->count, [&] { raw->DialNumber(number); });
    });
    CountingHops(times.currentCallsHops, [&] {
        TimeCalls(times.currentCalls, [&] {
            SAFEARRAY *calls = nullptr;
            if (FAILED(raw->GetCurrentCalls(&calls)) || !calls || calls->rgsabound[0].cElements != kCalls)
                throw std::runtime_error("GetCurrentCalls did not list the calls");
            SafeArrayDestroy(calls);
        });
    });
    AtlUnadvise(raw, DIID__IQXSPEvents, advise);
}

// The library as the extension uses it: loaded, one window's callback, Initialize.
void MeasureLibrary(STimes &times, CExtensionThread &thread, testing_fake_sp::CFakeServerControl &control,
                    CFirefoxLibrary &library, const CAddedCallWindow &window)
{
    const SExport &dial = *FindExport("DialNumber");
    const SExport &currentCalls = *FindExport("GetCurrentCalls");
    CountingHops(times.dialHops, [&] {
        TimeDials(times.dial, thread, control, window.added, [&] { library.Call(dial, {{0, u"5551234"}}); });
    });
    CountingHops(times.currentCallsHops, [&] {
        TimeCalls(times.currentCalls, [&] {
            if (library.Call(currentCalls, {}).text.value_or(u"").empty())
                throw std::runtime_error("GetCurrentCalls gave no text");
        });
    });
}

void Load(CFirefoxLibrary &library)
{
    if (CFirefoxLibrary::RegisterServer(QX_FIREFOX_LIBRARY).value_or(E_FAIL) != S_OK)
        throw std::runtime_error("the library did not register");
    std::string error;
    if (!library.Load(QX_FIREFOX_LIBRARY, error))
        throw std::runtime_error(error);
}

// The extension's window opens: its callback, then Initialize, which makes the object.
void OpenWindow(const CFirefoxLibrary &library)
{
    library.Call(*FindExport("OnActionCompleteCallBack"), {{1, {}}});
    if (library.Call(*FindExport("Initialize"), {}).number != 1)
        throw std::runtime_error("Initialize made no object");
}

// The window closes; the object goes with its sink.
void CloseWindow(const CFirefoxLibrary &library)
{
    if (library.Call(*FindExport("Disconnect"), {}).number != 1)
        throw std::runtime_error("Disconnect did not release the object");
}

int Measure()
{
    const bench_run::CStateRoot root("qx-firefox-library-bench");
    if (!root.Ready())
        return 1;
    for (const char *hive : {"HKLM", "HKCU"})
        testing_support::SeedRegistry(std::string("[") + hive +
                                      "\\SOFTWARE\\QuorVel\\QX Vistrel]\n\"version\"=\"20.0.29\"\n"
                                      "\"revision\"=dword:00000000\n");
    RegisterQXSPTypes();
    RegisterFakeQXSPTypes();
    EnableLocalServers();
    if (FAILED(testing_fake_sp::RegisterFakeServerProgram())) {
        std::fprintf(stderr, "cannot register qx-fake-sp\n");
        return 1;
    }

    CAddedCallWindow window;
    SetToolbarEventSink(&window);
    STimes raw, library;
    long residentBefore = 0, residentAfter = 0;
    double roundTripUs = 0;
    {
        CExtensionThread thread;
        CFirefoxLibrary loaded;
        // Everything runs on the extension's thread, the fake's control too. The floor is measured
        // before the library is loaded and after each round of the library's calls, once its
        // object has gone (so no second sink hears the floor's events): both see the machine's
        // load alike.
        thread.Run([&] {
            testing_fake_sp::CFakeServerControl control;
            if (FAILED(control.Connect()))
                throw std::runtime_error("qx-fake-sp did not start");
            if (const std::string refusal = control.Script(TenCalls()); !refusal.empty())
                throw std::runtime_error("the fake refused the calls: " + refusal);
            bench_bus::CBusCallCounter counter(bench_fake_sp::FakeServerBusName());
            g_counter = &counter;
            MeasureRaw(raw, thread, control);
            residentBefore = bench_memory::ResidentKiB();
            Load(loaded);
            OpenWindow(loaded);
            residentAfter = bench_memory::ResidentKiB();
            for (int round = 0; round < kRounds; ++round) {
                if (round > 0)
                    OpenWindow(loaded);
                MeasureLibrary(library, thread, control, loaded, window);
                CloseWindow(loaded);
                MeasureRaw(raw, thread, control);
            }
            loaded.Unload();
            roundTripUs =
                bench_fake_sp::RoundTripsMs(control, kRoundTrips, keSPFAIESearch) * 1000 / kRoundTrips;
            g_counter = nullptr;
        });
    }
    SetToolbarEventSink(nullptr);

    // The calls per operation of each side: the first raw round came before any of the library's.
    const auto perCall = [](long hops, std::size_t calls) { return static_cast<double>(hops) / calls; };
    const auto print = [&](const char *what, const Times &floor, const Times &times, long floorHops,
                           long hops) {
        const double rawHops = perCall(floorHops, floor.size() + kRounds + 1);
        const double libraryHops = perCall(hops, times.size() + kRounds);
        const double floorUs = MedianMicroseconds(floor) + std::max(libraryHops - rawHops, 0.0) * roundTripUs;
        const double us = MedianMicroseconds(times);
        std::printf(
            "%-64s %9.1f us   %5.2f x floor (%.1f us; %.2f calls to and from the fake, the raw %.2f)\n", what,
            us, us / floorUs, floorUs, libraryHops, rawHops);
    };
    std::printf("Medians of %d calls in %d rounds; the floors: the raw IQXSP calls (DialNumber until a raw\n"
                "sink has had TelephonyAddCall; GetCurrentCalls as records), in rounds between them, with a\n"
                "plain round trip (%.1f us) for each call more that the library's path made.\n",
                kRounds * kRoundTrips, kRounds, roundTripUs);
    print("DialNumber export until the callback's -AddCall", raw.dial, library.dial, raw.dialHops,
          library.dialHops);
    print("GetCurrentCalls export of 10 calls as text", raw.currentCalls, library.currentCalls,
          raw.currentCallsHops, library.currentCallsHops);
    std::printf("%-64s %9ld KiB  %5.2f x floor (%ld KiB before the load) +%ld KiB\n",
                "resident size after the library's Initialize", residentAfter,
                static_cast<double>(residentAfter) / static_cast<double>(residentBefore), residentBefore,
                residentAfter - residentBefore);
    return 0;
}

} // namespace

int main() { return bench_run::RunMeasure(Measure); }
