// Measures the Outlook add-in's command bars in the Outlook stand-in, with the fake server process
// qx-fake-sp running on a private session bus as the add-in's server: the add-in library,
// registered by its own DllRegisterServer, is disconnected and connected again 20 times, each
// connection timed from OnConnection until it returns with both bars built (and checked there).
// Building is mostly cross-process calls to the server: the calls to and from the fake of one
// connection are counted on the bus (BusCallCounter.h: the proxy's creation and advise, the
// cookie, the features, the state, and the events the full update brings), and as many plain
// GetFeatureAvailability round trips to the fake, timed in the same run, are the floor the
// connection is given as a multiple of. Then the resident memory the host
// gained from its start to the end of the connections, beside a host started without the add-in
// (its floor). No goal is set for these. Run it without arguments.

#include "bench/BenchRun.h"
#include "bench/BusCallCounter.h"
#include "bench/FakeServerBench.h"
#include "bench/OutlookAddinBench.h"
#include "bench/ProcessMemory.h"
#include "hosts/outlook/OutlookFiles.h"
#include "hosts/outlook/OutlookHost.h"

#include "testing/support/LibraryChecks.h"
#include "testing/support/RegistrySeed.h"

#include "platform/office/CommandBars.h"
#include "platform/outlook/OutlookWrappers.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kConnections = 20;
constexpr const char *kProgId = "KiRoOL.kiRoOLAddin";
const char *const kBars[] = {"Telephony Toolbar Services", "Telephony Toolbar Call Control "};

using Clock = std::chrono::steady_clock;
using outlook_host::COutlookHost;

// Both of the add-in's bars are on the first explorer, with their controls.
bool BothBarsBuilt(COutlookHost &host)
{
    int built = 0;
    host.Run([&] {
        CComPtr<_Explorer> explorer = static_cast<_Application &>(host.Application()).ActiveExplorer();
        CComPtr<IDispatch> dispatch = explorer->GetCommandBars();
        CComPtr<CommandBars> bars;
        dispatch->QueryInterface(CommandBars::Iid, reinterpret_cast<void **>(&bars));
        for (LONG index = 1; index <= bars->GetCount(); ++index) {
            CComPtr<CommandBar> bar = bars->GetItem(index);
            const std::string name(bar->GetName());
            for (const char *ours : kBars)
                built += name == ours && bar->GetControls()->GetCount() > 0 ? 1 : 0;
        }
    });
    return built == 2;
}

struct SConnections {
    double msPerConnection = 0;
    long calls = 0;             // the calls to and from the fake of one connection
    double msPerRoundTrips = 0; // as many plain round trips
    long residentGrowth = 0;    // KiB, from the host's start
};

SConnections Connect(testing_fake_sp::CFakeServerControl &control)
{
    SConnections run;
    const long residentBefore = bench_memory::ResidentKiB();
    COutlookHost host(COutlookHost::EMode::Running);
    if (!BothBarsBuilt(host))
        throw std::runtime_error("Outlook started without both bars");
    bench_bus::CBusCallCounter counter(bench_fake_sp::FakeServerBusName());
    double ms = 0;
    long calls = 0;
    for (int i = 0; i < kConnections; ++i) {
        if (host.DisconnectAddIn(kProgId) != S_OK)
            throw std::runtime_error("the add-in did not disconnect");
        const long before = counter.Calls();
        const auto start = Clock::now();
        if (host.ConnectAddIn(kProgId) != S_OK)
            throw std::runtime_error("the add-in did not connect");
        ms += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        calls += counter.Calls() - before;
        if (!BothBarsBuilt(host))
            throw std::runtime_error("a connection without both bars");
    }
    run.msPerConnection = ms / kConnections;
    run.calls = (calls + kConnections / 2) / kConnections;
    run.residentGrowth = bench_memory::ResidentKiB() - residentBefore;
    host.Quit();

    run.msPerRoundTrips =
        bench_fake_sp::RoundTripsMs(control, run.calls * kConnections, keSPFAOLSearch) / kConnections;
    return run;
}

long HostWithoutAddInGrowth()
{
    const long residentBefore = bench_memory::ResidentKiB();
    COutlookHost host(COutlookHost::EMode::Running);
    const long growth = bench_memory::ResidentKiB() - residentBefore;
    host.Quit();
    return growth;
}

int Measure()
{
    bench_outlook::COutlookBenchSetUp setUp("qx-outlook-bars-bench");
    if (!setUp.Ready())
        return 1;
    testing_fake_sp::CFakeServerControl &control = setUp.Control();

    const long floorGrowth = HostWithoutAddInGrowth();
    bench_outlook::RegisterAddin(QX_OUTLOOK_ADDIN_LIBRARY);
    const SConnections run = Connect(control);
    testing_support::CallLibraryExport(QX_OUTLOOK_ADDIN_LIBRARY, "DllUnregisterServer");

    std::printf("%-64s %9.2f ms   (the floor)\n",
                (std::to_string(run.calls) + " GetFeatureAvailability round trips to qx-fake-sp").c_str(),
                run.msPerRoundTrips);
    std::printf("%-64s %9.2f ms   %6.2f x floor\n", "connection, from OnConnection to both bars built",
                run.msPerConnection, run.msPerConnection / run.msPerRoundTrips);
    std::printf("%-64s %9ld\n", "cross-process calls to and from the server per connection", run.calls);
    std::printf("%-64s %9ld KiB resident   (the floor)\n", "host's growth, started without the add-in",
                floorGrowth);
    std::printf("%-64s %9ld KiB resident\n",
                ("host's growth, started with the add-in and connected " + std::to_string(kConnections) +
                 " times more")
                    .c_str(),
                run.residentGrowth);
    control.Release();
    return 0;
}

} // namespace

int main() { return bench_run::RunMeasure(Measure); }
