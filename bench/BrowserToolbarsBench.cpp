// Measures the two toolbar libraries in the browser stand-in: 20 windows opened one after another,
// each timed until both bars are shown, then all closed and the libraries freed
// (CoFreeUnusedLibraries), with the fake server process qx-fake-sp running on a private session bus
// as the toolbars' server. The floor, in the same run and the same host, is 20 windows without any
// bar (nothing registered yet); the time per window with both bars is given as a multiple of it.
// Then how much the host's memory grew once every window was closed (heap in use and resident
// size), beside the floor's growth: the libraries must leave nothing behind. No goal is set for
// these. Then the time per window until the services toolbar is built (its window named), beside
// as many plain GetFeatureAvailability round trips to the fake as one building makes calls to and
// from the fake (every call, counted on the bus, BusCallCounter.h: the connection, the advise, the
// cookie, the features, the state), timed in the same run: building is mostly those round trips.
// Run it without arguments.

#include "bench/BenchRun.h"
#include "bench/BusCallCounter.h"
#include "bench/FakeServerBench.h"
#include "bench/ProcessMemory.h"
#include "hosts/browser/BrowserHost.h"

#include "testing/fake_server_process/FakeServerProcess.h"
#include "testing/support/RunProgram.h"

#include "server_process/contract/IQXSP.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/ui/Window.h"
#include "platform/win/Library.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWindows = 20;
const CLSID kBands[] = {MakeGuid("F10D927F-D3DF-4734-98AB-DD258253F5FD"),
                        MakeGuid("6F6690B9-C5DB-4F08-8833-F2EF4DEE956B")};
const char *const kLibraries[] = {QX_IE_S_LIBRARY, QX_IE_CC_LIBRARY};

using Clock = std::chrono::steady_clock;

long HeapInUse() { return static_cast<long>(bench_memory::HeapInUse()); }
using bench_memory::ResidentKiB;

bool BothBarsShown(const browser_host::CBrowserHost &host, int window)
{
    int shown = 0;
    for (const browser_host::SLayoutBand &band : host.Layout(window))
        for (const CLSID &clsid : kBands)
            shown += band.clsid == clsid && band.visible ? 1 : 0;
    return shown == 2;
}

struct SRun {
    double msPerWindow = 0;
    long heapGrowth = 0;     // bytes
    long residentGrowth = 0; // KiB
};

// Opens kWindows windows (each until both bars are shown, when `bars`), closes them all and frees
// the unused libraries.
SRun Run(browser_host::CBrowserHost &host, bool bars)
{
    malloc_trim(0);
    const long heapBefore = HeapInUse();
    const long residentBefore = ResidentKiB();
    std::vector<int> windows;
    const auto start = Clock::now();
    for (int i = 0; i < kWindows; ++i) {
        windows.push_back(host.OpenWindow());
        if (bars && !BothBarsShown(host, windows.back()))
            throw std::runtime_error("a window opened without both bars");
    }
    SRun run;
    run.msPerWindow = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kWindows;
    for (const int window : windows)
        host.CloseWindow(window);
    CoFreeUnusedLibraries();
    for (const char *library : kLibraries)
        if (GetModuleHandleA(library))
            throw std::runtime_error(std::string("still loaded after every window closed: ") + library);
    malloc_trim(0);
    run.heapGrowth = HeapInUse() - heapBefore;
    run.residentGrowth = ResidentKiB() - residentBefore;
    return run;
}

// The services toolbar names its window last when it is built.
bool ServicesToolbarBuilt(const browser_host::CBrowserHost &host, int window)
{
    for (const browser_host::SLayoutBand &band : host.Layout(window)) {
        char text[64] = {};
        if (band.clsid == kBands[0] && band.bandWindow &&
            GetWindowText(band.bandWindow, text, sizeof text) > 0)
            return std::string(text) == "kiRo_Veld_IE_S";
    }
    return false;
}

struct SBuild {
    double msPerWindow = 0;     // until the services toolbar is built
    long roundTrips = 0;        // calls to and from the fake of one building
    double msPerRoundTrips = 0; // as many plain round trips
};

// Opens kWindows windows, each until its services toolbar is built (a look at the window's name is
// the event waited for), then closes them; then times the same number of round trips per window.
SBuild RunServicesBuilt(browser_host::CBrowserHost &host, testing_fake_sp::CFakeServerControl &control)
{
    SBuild build;
    std::vector<int> windows;
    bench_bus::CBusCallCounter counter(bench_fake_sp::FakeServerBusName());
    const auto start = Clock::now();
    for (int i = 0; i < kWindows; ++i) {
        const long hopsBefore = i == 0 ? counter.Calls() : 0;
        windows.push_back(host.OpenWindow());
        while (!ServicesToolbarBuilt(host, windows.back()))
            std::this_thread::yield();
        // The first window's calls, with no other window open to follow the events its connection
        // brings: its two toolbars' connections, advises, cookies, features and state.
        if (i == 0)
            build.roundTrips = counter.Calls() - hopsBefore;
    }
    build.msPerWindow = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kWindows;
    for (const int window : windows)
        host.CloseWindow(window);
    CoFreeUnusedLibraries();

    build.msPerRoundTrips = bench_fake_sp::RoundTripsMs(control, build.roundTrips * kWindows, keSPFAIESearch) / kWindows;
    return build;
}

int Measure()
{
    const bench_run::CStateRoot root("qx-browser-toolbars-bench");
    if (!root.Ready())
        return 1;
    testing_fake_sp::CFakeServerControl control;
    if (!bench_fake_sp::StartFakeServer(control))
        return 1;

    SRun floor, bars;
    SBuild services;
    {
        browser_host::CBrowserHost host;
        // The host's lasting parts (window class, threads' first allocations) before anything counts.
        host.CloseWindow(host.OpenWindow());
        floor = Run(host, false);
        for (const char *library : kLibraries) {
            const testing_support::SProgramRun seed =
                testing_support::RunProgram({QX_REGISTRY_SEED, "register", library});
            if (seed.exitCode != 0)
                throw std::runtime_error("registration failed: " + seed.output);
        }
        // The first window with the bars shows them on a new row once; later ones are the steady state.
        host.CloseWindow(host.OpenWindow());
        CoFreeUnusedLibraries();
        bars = Run(host, true);
        services = RunServicesBuilt(host, control);
    }
    std::printf("%-60s %9.2f ms   (the floor)\n", "window without bars, opened", floor.msPerWindow);
    std::printf("%-60s %9.2f ms   %6.2f x floor\n", "window with both toolbars, opened until both are shown",
                bars.msPerWindow, bars.msPerWindow / floor.msPerWindow);
    std::printf("%-60s %9ld bytes of heap, %6ld KiB resident   (the floor)\n",
                "host's growth after 20 windows without bars closed", floor.heapGrowth, floor.residentGrowth);
    std::printf("%-60s %9ld bytes of heap, %6ld KiB resident\n",
                "host's growth after 20 windows with both toolbars closed", bars.heapGrowth,
                bars.residentGrowth);
    std::printf(
        "%-60s %9.2f ms   (the floor)\n",
        (std::to_string(services.roundTrips) + " GetFeatureAvailability round trips (a window's calls)")
            .c_str(),
        services.msPerRoundTrips);
    std::printf("%-60s %9.2f ms   %6.2f x floor\n",
                "window with both toolbars, opened until services is built", services.msPerWindow,
                services.msPerWindow / services.msPerRoundTrips);
    control.Release();
    return 0;
}

} // namespace

int main() { return bench_run::RunMeasure(Measure); }
