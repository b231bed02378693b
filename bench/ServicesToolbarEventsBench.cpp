// Measures how fast the services toolbars follow the server's call events: the services library
// registered by the installer step and loaded by the browser stand-in in two windows, logged in to
// the fake server process qx-fake-sp on a private session bus, which fires 1,000 call events
// (TelephonyUpdateCall of the one current call) to both toolbars. Each event runs the toolbar's
// conference rule, which asks the server for the conference list. Printed: events per second, the
// server round trips each event causes and GetConferenceCallsIDs per rules run; beside them, in
// the same run, the floor: the plain delivery of the same number of events to a raw dispatch sink,
// and as many plain GetFeatureAvailability round trips as one window's path made calls to and
// from the fake beyond it (counted on the bus, BusCallCounter.h: every call of its rules and what
// the calls let go; the fake delivers to the two windows at once, each on its own thread, so one
// window's calls are the path's length), and the ratio of the time per event to it. No goal is
// set for these. Run it without arguments.

#include "bench/BenchRun.h"
#include "bench/BusCallCounter.h"
#include "bench/CountingEventSink.h"
#include "bench/FakeServerBench.h"
#include "hosts/browser/BrowserHost.h"

#include "testing/fake_server_process/FakeServerProcess.h"
#include "testing/support/MessagePump.h"
#include "testing/support/RunProgram.h"

#include "platform/com/CoApi.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kEvents = 1000;
constexpr int kWindows = 2;
constexpr CLSID kServicesBand = MakeGuid("F10D927F-D3DF-4734-98AB-DD258253F5FD");

using Clock = std::chrono::steady_clock;

double MicrosecondsPer(Clock::time_point start, int count)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

// The services toolbar names its window last when it is built.
bool ServicesToolbarBuilt(const browser_host::CBrowserHost &host, int window)
{
    for (const browser_host::SLayoutBand &band : host.Layout(window)) {
        char text[64] = {};
        if (band.clsid == kServicesBand && band.bandWindow && GetWindowText(band.bandWindow, text, sizeof text) > 0)
            return std::string(text) == "kiRo_Veld_IE_S";
    }
    return false;
}

// Fires kEvents events of `line`; `delivered()` tells when they have all arrived (a look at it is
// the event waited for). The time per event.
double TimeFired(testing_fake_sp::CFakeServerControl &control, const std::string &line,
                 const std::function<bool()> &delivered)
{
    const auto start = Clock::now();
    if (FAILED(control.FireRepeatedly(line, kEvents)))
        throw std::runtime_error("the fake refused the event");
    while (!delivered())
        std::this_thread::yield();
    return MicrosecondsPer(start, kEvents);
}

std::size_t CountOf(const std::vector<std::string> &calls, const std::string &prefix)
{
    return static_cast<std::size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string &call) {
        return call.rfind(prefix, 0) == 0;
    }));
}

int Measure()
{
    const bench_run::CStateRoot root("qx-services-toolbar-events-bench");
    if (!root.Ready())
        return 1;
    testing_fake_sp::CFakeServerControl control;
    CComPtr<IQXSP> raw;
    if (!bench_fake_sp::StartFakeServer(control) ||
        FAILED(control->QueryInterface(IID_IQXSP, reinterpret_cast<void **>(&raw))))
        return 1;
    // Logged in, three-way calling on and one call: every event runs the whole conference rule.
    if (!control.Script("session 2\nservices-state 2\nservice 8|1\ncall c1|2|Ann|555|0|false|false|false\n").empty())
        throw std::runtime_error("the fake refused the script");

    // The floor: the same number of events to a raw sink of this process (the fake fires once a
    // client has its display cookie).
    bench_bus::CBusCallCounter counter(bench_fake_sp::FakeServerBusName());
    LONG cookie = 0;
    raw->GetHTMLDisplayCookie(&cookie);
    CComPtr<CCountingEventSink> sink(new CCountingEventSink(DISPID_TelephonyRemoveCall));
    sink->Release();
    DWORD advise = 0;
    AtlAdvise(raw, sink.p(), DIID__IQXSPEvents, &advise);
    // The sink lives on this thread: its events arrive while the thread pumps (before the browser
    // host replaces the clock that wakes the pump).
    const long rawHopsBefore = counter.Calls();
    const double rawEvent = TimeFired(control, "TelephonyRemoveCall c9", [&] {
        return testing_support::PumpMessagesUntil([&] { return sink->count >= kEvents; }, 300000);
    });
    const long rawHops = counter.Calls() - rawHopsBefore;
    AtlUnadvise(raw, DIID__IQXSPEvents, advise);
    const double roundTrip = bench_fake_sp::RoundTripsMs(control, kEvents, keSPFAIESearch) * 1000 / kEvents;

    const testing_support::SProgramRun seed =
        testing_support::RunProgram({QX_REGISTRY_SEED, "register", QX_IE_S_LIBRARY});
    if (seed.exitCode != 0)
        throw std::runtime_error("registration failed: " + seed.output);
    double perEvent = 0;
    long toolbarHops = 0;
    std::vector<std::string> calls;
    {
        browser_host::CBrowserHost host;
        std::vector<int> windows;
        for (int i = 0; i < kWindows; ++i) {
            windows.push_back(host.OpenWindow());
            while (!ServicesToolbarBuilt(host, windows.back()))
                std::this_thread::yield();
        }
        control.ClearCalls();
        // Each delivery returns once both toolbars have handled the event.
        const LONG before = control.Fired();
        const long hopsBefore = counter.Calls();
        perEvent = TimeFired(control, "TelephonyUpdateCall c1|2|Ann|555",
                             [&] { return control.Fired() - before >= kEvents; });
        toolbarHops = counter.Calls() - hopsBefore;
        calls = control.Calls();
        for (const int window : windows)
            host.CloseWindow(window);
    }
    const std::size_t rulesRuns = static_cast<std::size_t>(kEvents) * kWindows;
    const double roundTrips = static_cast<double>(calls.size()) / kEvents;
    const double conferenceQueries = static_cast<double>(CountOf(calls, "GetConferenceCallsIDs")) / rulesRuns;

    const double extraHops =
        std::max(static_cast<double>(toolbarHops) / kWindows - static_cast<double>(rawHops), 0.0) / kEvents;
    const double floor = rawEvent + extraHops * roundTrip;
    std::printf("%-66s %9.1f us\n", "TelephonyRemoveCall to a raw sink", rawEvent);
    std::printf("%-66s %9.1f us   (the floor: the raw event and %.2f round trips of %.1f us)\n",
                "  with one window's further calls to and from the server", floor, extraHops, roundTrip);
    std::printf("%-66s %9.1f us   %6.2f x floor\n", "TelephonyUpdateCall to the services toolbars of two windows",
                perEvent, perEvent / floor);
    std::printf("%-66s %9.0f\n", "events per second to the two toolbars", 1e6 / perEvent);
    std::printf("%-66s %9.2f\n", "server round trips per event (both toolbars)", roundTrips);
    std::printf("%-66s %9.2f\n", "GetConferenceCallsIDs per rules run", conferenceQueries);
    raw.Release();
    control.Release();
    return 0;
}

} // namespace

int main() { return bench_run::RunMeasure(Measure); }
