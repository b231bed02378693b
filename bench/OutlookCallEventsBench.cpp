// Measures the Outlook add-in's call-control bar following the server's call events, in the
// Outlook stand-in with the fake server process qx-fake-sp on a private session bus: with 1, 3 and
// 10 calls listed (the others stay while one call comes and goes), 1,000 events of a call's life
// (added, its permissions, selected, picked up, removed, 200 times) are fired by the fake to the
// add-in. Each event is one cross-process call from the fake, and its handler asks the server for
// more (the conference, the features, the active calls, the selection): every call to and from the
// fake is counted on the bus (BusCallCounter.h), the fake's own firing requests included, and the
// floor of an event is as many plain GetFeatureAvailability round trips to the fake, timed in the
// same run; the time per event is given as a multiple of it. No goal is set for these. Run it
// without arguments.

#include "bench/BenchRun.h"
#include "bench/BusCallCounter.h"
#include "bench/FakeServerBench.h"
#include "bench/OutlookAddinBench.h"
#include "hosts/outlook/OutlookHost.h"

#include "testing/support/LibraryChecks.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

constexpr int kLives = 200;
constexpr int kEventsPerLife = 5;
constexpr long kRoundTrips = 1000;

using Clock = std::chrono::steady_clock;

std::string Call(int number) { return "c" + std::to_string(number); }

// One call's life as the server reports it.
std::string Life(const std::string &id)
{
    return "TelephonyAddCall " + id + "|1|Caller " + id + "|555" + id + "|0\n" + "TelephonyCallControlInfo " + id +
           "|true|true|true\n" + "OnLinesBoxSelectionChange " + id + "\n" + "TelephonyUpdateCall " + id +
           "|2|Caller " + id + "|555" + id + "\n" + "TelephonyRemoveCall " + id + "\n";
}

struct SRun {
    double msPerEvent = 0;
    double callsPerEvent = 0; // to the server, the add-in's
    double hopsPerEvent = 0;  // every call to and from the fake
};

SRun FeedEvents(testing_fake_sp::CFakeServerControl &control, bench_bus::CBusCallCounter &counter, int listed)
{
    std::string standing;
    for (int number = 1; number < listed; ++number)
        standing += "TelephonyAddCall " + Call(number) + "|3|Held " + Call(number) + "|555|0\n";
    if (control.Fire("TelephonyClearSwitchboard\n" + standing) != S_OK)
        throw std::runtime_error("the fake did not fire");
    const std::string life = Life(Call(listed));
    control.ClearCalls();
    const long hopsBefore = counter.Calls();
    const auto start = Clock::now();
    for (int i = 0; i < kLives; ++i)
        if (control.Fire(life) != S_OK)
            throw std::runtime_error("the fake did not fire");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    const long hops = counter.Calls() - hopsBefore;
    constexpr double events = kLives * kEventsPerLife;
    return {ms / events, static_cast<double>(control.Calls().size()) / events, hops / events};
}

int Measure()
{
    bench_outlook::COutlookBenchSetUp setUp("qx-outlook-call-events-bench");
    if (!setUp.Ready())
        return 1;
    testing_fake_sp::CFakeServerControl &control = setUp.Control();
    // The user is logged in; the active-call history names the first two calls.
    if (!control.Script("session 2\nhistory 0|c1\nhistory 1|c2\n").empty())
        throw std::runtime_error("the fake refused the script");
    bench_outlook::RegisterAddin(QX_OUTLOOK_ADDIN_LIBRARY);

    SRun runs[3];
    const int listed[3] = {1, 3, 10};
    {
        bench_bus::CBusCallCounter counter(bench_fake_sp::FakeServerBusName());
        outlook_host::COutlookHost host(outlook_host::COutlookHost::EMode::Running);
        for (int i = 0; i < 3; ++i)
            runs[i] = FeedEvents(control, counter, listed[i]);
        host.Quit();
    }
    testing_support::CallLibraryExport(QX_OUTLOOK_ADDIN_LIBRARY, "DllUnregisterServer");
    const double roundTripMs = bench_fake_sp::RoundTripsMs(control, kRoundTrips, keSPFAOLSearch) / kRoundTrips;

    std::printf("%-56s %9.3f ms\n", "GetFeatureAvailability round trip to qx-fake-sp", roundTripMs);
    for (int i = 0; i < 3; ++i) {
        const std::string label = "call event with " + std::to_string(listed[i]) + " call" +
                                  (listed[i] == 1 ? "" : "s") + " listed";
        const double floorMs = runs[i].hopsPerEvent * roundTripMs;
        std::printf(
            "  %-54s %9.3f ms   (the floor: %.2f round trips, the event's calls to and from the fake)\n",
            "floor", floorMs, runs[i].hopsPerEvent);
        std::printf("%-56s %9.3f ms   %6.2f x floor   %5.2f server calls per event\n", label.c_str(),
                    runs[i].msPerEvent, runs[i].msPerEvent / floorMs, runs[i].callsPerEvent);
    }
    control.Release();
    return 0;
}

} // namespace

int main() { return bench_run::RunMeasure(Measure); }
