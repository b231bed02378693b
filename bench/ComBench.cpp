// Measures the COM layer across processes on a private session bus, each figure beside a floor of
// plain sdbus-c++ with the same hops, measured in the same run (bench/PlainBus.h):
//  - the round trip of a call to a local server, beside a plain method call;
//  - one event fanned out to 1, 3 and 10 client processes (the caller's call to the server, which
//    fires the event to every advised sink at once and returns when all have handled it), beside
//    one plain call to a hub that makes 1, 3 or 10 plain calls at once to as many processes.
// Each pair is measured in alternating rounds and their medians compared. Run it without arguments.
//
// For counting what a call costs (system calls, wake-ups) under a tracer, which a loaded machine
// does not distort: `qx-com-bench -Calls N` makes N COM calls only, `-PlainCalls N` N plain ones,
// `-Events N` fires N events to one client process, `-PlainEvents N` makes N plain calls fanned out
// to one process.

#include "bench/PlainBus.h"
#include "testing/bus/PrivateBus.h"
#include "tests/platform/com/support/SinkClient.h"
#include "tests/platform/com/support/TestInterface.h"

#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/com/Registrar.h"
#include "platform/ui/MessageLoop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRounds = 15;
constexpr int kRoundTrips = 150; // per round
constexpr int kEvents = 40;      // per round
constexpr int kClientCounts[] = {1, 3, 10};

using plain_bus::Clock;
using plain_bus::MicrosecondsPer;

// The goals, as ratios to the floors measured in the same run.
constexpr double kCallGoal = 1.3;
constexpr double kFanOutGoal = 1.3;

void ReportFloor(const std::string &name, double micros)
{
    std::printf("%-50s %9.1f us   (the floor)\n", name.c_str(), micros);
}

void ReportRatio(const std::string &name, double micros, double floor, double goal)
{
    const double ratio = micros / floor;
    std::printf("%-50s %9.1f us   %5.2f x floor   goal <= %.2f  %s\n", name.c_str(), micros, ratio, goal,
                ratio <= goal ? "met" : "MISSED");
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The medians of two measures taken in turns, so that a change in the machine's load affects both alike.
std::pair<double, double> Alternate(const std::function<double()> &floor, const std::function<double()> &measure)
{
    std::vector<double> floors, measures;
    for (int round = 0; round < kRounds; ++round) {
        floors.push_back(floor());
        measures.push_back(measure());
    }
    return {Median(floors), Median(measures)};
}

bool Fire(ITestObject *object, const char *text)
{
    BSTR event = Utf8ToBstr(text);
    const HRESULT result = object->Fire(event); // returns when every sink has handled the event
    SysFreeString(event);
    return SUCCEEDED(result);
}

// A private state root and session bus, with the COM test server registered; false (said on
// stderr) when one cannot be made.
bool PrepareRun(std::string &root)
{
    root = (std::filesystem::temp_directory_path() / "qx-com-bench-XXXXXX").string();
    if (!mkdtemp(root.data())) {
        std::fprintf(stderr, "cannot make a state root\n");
        return false;
    }
    if (!testing_bus::StartPrivateSessionBus()) {
        std::fprintf(stderr, "cannot start a private session bus\n");
        return false;
    }
    setenv("QX_STATE_ROOT", root.c_str(), 1);
    const char *script = "HKCR { NoRemove CLSID { ForceRemove {6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F06} = s 'Bench' "
                         "{ LocalServer32 = s '%MODULE%' } } }";
    if (FAILED(RegistrarRun(script, {{"MODULE", QX_COM_TEST_SERVER}}, true))) {
        std::fprintf(stderr, "cannot register the COM test server\n");
        return false;
    }
    return true;
}

// The calls of one kind alone, `count` of them, for a tracer to count what each costs.
int CallsOnly(bool com, int count)
{
    std::string root;
    if (!PrepareRun(root))
        return 1;
    double micros = 0;
    if (com) {
        CComPtr<ITestObject> object;
        if (FAILED(CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_LOCAL_SERVER, ITestObject::Iid,
                                    reinterpret_cast<void **>(&object))))
            return 1;
        LONG sum = 0;
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i)
            object->Add(i, 1, &sum);
        micros = MicrosecondsPer(start, count);
    } else {
        plain_bus::CPlainPeers plain;
        micros = plain.RoundTrip(count);
    }
    std::printf("%d %s calls, %.1f us each\n", count, com ? "COM" : "plain", micros);
    std::filesystem::remove_all(root);
    return 0;
}

// `count` events fired to one client process (with `com`) or as many plain calls fanned out to one
// process, for a tracer as CallsOnly.
int EventsOnly(bool com, int count)
{
    std::string root;
    if (!PrepareRun(root))
        return 1;
    if (!com) {
        plain_bus::CPlainPeers plain;
        plain.SetSinks(1);
        std::printf("%d plain calls fanned out to one process, %.1f us each\n", count, plain.FanOut(1, count));
        std::filesystem::remove_all(root);
        return 0;
    }
    CComPtr<ITestObject> object;
    if (FAILED(CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_LOCAL_SERVER, ITestObject::Iid,
                                reinterpret_cast<void **>(&object))))
        return 1;
    plain_bus::CChildProcess client({"-SinkClient"});
    if (client.ReadLine() != "ready")
        return 1;
    bool fired = true;
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        fired = Fire(object, "event") && fired;
    const double micros = MicrosecondsPer(start, count);
    fired = Fire(object, kSinkClientStopText) && client.Wait() == 0 && fired;
    std::printf("%d events to one client, %.1f us each\n", count, micros);
    object.Release();
    std::filesystem::remove_all(root);
    return fired ? 0 : 1;
}

int Measure()
{
    std::string root;
    if (!PrepareRun(root))
        return 1;
    plain_bus::CPlainPeers plain;
    CComPtr<ITestObject> object;
    if (FAILED(CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_LOCAL_SERVER, ITestObject::Iid,
                                reinterpret_cast<void **>(&object)))) {
        std::fprintf(stderr, "cannot create the COM test server's object\n");
        return 1;
    }
    LONG sum = 0;
    object->Add(1, 2, &sum);

    const auto [plainCall, comCall] = Alternate([&] { return plain.RoundTrip(kRoundTrips); },
                                                [&] {
                                                    const auto start = Clock::now();
                                                    for (int i = 0; i < kRoundTrips; ++i)
                                                        object->Add(i, 1, &sum);
                                                    return MicrosecondsPer(start, kRoundTrips);
                                                });
    ReportFloor("plain sdbus-c++ method-call round trip", plainCall);
    ReportRatio("COM call round trip to a local server", comCall, plainCall, kCallGoal);

    std::vector<std::unique_ptr<plain_bus::CChildProcess>> clients;
    bool fired = true;
    for (const int count : kClientCounts) {
        while (static_cast<int>(clients.size()) < count) {
            clients.push_back(std::make_unique<plain_bus::CChildProcess>(std::vector<std::string>{"-SinkClient"}));
            if (clients.back()->ReadLine() != "ready") {
                std::fprintf(stderr, "a sink client did not start\n");
                return 1;
            }
        }
        const auto [floor, fanOut] = Alternate([&] { return plain.FanOut(count, kEvents); },
                                               [&] {
                                                   const auto start = Clock::now();
                                                   for (int i = 0; i < kEvents; ++i)
                                                       fired = Fire(object, "event") && fired;
                                                   return MicrosecondsPer(start, kEvents);
                                               });
        const std::string clientsText = std::to_string(count) + (count == 1 ? " client process" : " client processes");
        ReportFloor("plain call + " + std::to_string(count) + (count == 1 ? " parallel plain call" : " parallel plain calls"), floor);
        ReportRatio("event fanned out to " + clientsText, fanOut, floor, kFanOutGoal);
    }
    fired = Fire(object, kSinkClientStopText) && fired;
    for (auto &client : clients)
        fired = client->Wait() == 0 && fired;
    object.Release();
    std::filesystem::remove_all(root);
    if (!fired) {
        std::fprintf(stderr, "an event did not reach every client\n");
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (const int plain = plain_bus::RunPlainMode(argc, argv); plain >= 0)
        return plain;
    CoInitialize(nullptr);
    RegisterTestTypes();
    EnableLocalServers();
    int result = 1;
    try {
        if (argc > 2 && (std::strcmp(argv[1], "-Calls") == 0 || std::strcmp(argv[1], "-PlainCalls") == 0))
            result = CallsOnly(std::strcmp(argv[1], "-Calls") == 0, std::max(1, std::atoi(argv[2])));
        else if (argc > 2 && (std::strcmp(argv[1], "-Events") == 0 || std::strcmp(argv[1], "-PlainEvents") == 0))
            result = EventsOnly(std::strcmp(argv[1], "-Events") == 0, std::max(1, std::atoi(argv[2])));
        else
            result = argc > 1 && std::strcmp(argv[1], "-SinkClient") == 0 ? RunSinkClient() : Measure();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    CoUninitialize();
    return result;
}
