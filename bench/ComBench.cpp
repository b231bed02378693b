// Measures the COM layer across processes on a private session bus, each figure beside a floor of
// plain sdbus-c++ with the same hops, measured in the same run (bench/PlainBus.h):
//  - the round trip of a call to a local server, beside a plain method call;
//  - one event fanned out to 1, 3 and 10 client processes (the caller's call to the server, which
//    fires the event to every advised sink at once and returns when all have handled it), beside
//    one plain call to a hub that makes 1, 3 or 10 plain calls at once to as many processes.
// Each pair is measured call by call in turn (a floor call, then a measured one, the order changing
// from pair to pair), so that the machine's load and the scheduler's placing of the processes on
// CPUs fall on both alike; the medians of the rounds are compared. Beside each wall time stands the
// CPU time per call of every process the call involves (this one, the bus daemon, the server or
// hub, the clients or sinks), all threads together. Run it without arguments.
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
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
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

// What one call costs, in microseconds: the time it took, and the CPU time the processes it
// involves ran meanwhile.
struct SFigure {
    double wall = 0;
    double cpu = 0;
};

void ReportFloor(const std::string &name, SFigure floor)
{
    std::printf("%-50s %9.1f us  CPU %7.1f us   (the floor)\n", name.c_str(), floor.wall, floor.cpu);
}

void ReportRatio(const std::string &name, SFigure measured, SFigure floor, double goal)
{
    const double ratio = measured.wall / floor.wall;
    std::printf("%-50s %9.1f us  CPU %7.1f us   %5.2f x floor (CPU %4.2f x)   goal <= %.2f  %s\n", name.c_str(),
                measured.wall, measured.cpu, ratio, measured.cpu / floor.cpu, goal, ratio <= goal ? "met" : "MISSED");
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The CPU time that a set of processes has run, every thread together: this process and the
// others given (the kernel keeps a clock of each, readable by any process of the same user).
// Reading the others' clocks costs this process system calls, which fall outside what is measured:
// its own clock is read last before a call and first after it.
class CProcessesCpu {
public:
    explicit CProcessesCpu(const std::vector<pid_t> &others)
    {
        for (const pid_t pid : others) {
            clockid_t clock{};
            if (pid <= 0 || clock_getcpuclockid(pid, &clock) != 0)
                throw std::runtime_error("no CPU clock of process " + std::to_string(pid));
            m_others.push_back(clock);
        }
    }
    // Microseconds, on a scale Before and After share.
    double Before() const
    {
        const double others = Others();
        return others + Read(CLOCK_PROCESS_CPUTIME_ID);
    }
    double After() const
    {
        const double own = Read(CLOCK_PROCESS_CPUTIME_ID);
        return own + Others();
    }

private:
    static double Read(clockid_t clock)
    {
        timespec now{};
        clock_gettime(clock, &now);
        return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
    }
    double Others() const
    {
        double total = 0;
        for (const clockid_t clock : m_others)
            total += Read(clock);
        return total;
    }

    std::vector<clockid_t> m_others;
};

// The floor's and the measured operation's cost per call: kRounds rounds of `calls` pairs, each
// pair a floor call and a measured one in turn (which comes first changes from pair to pair), each
// call timed and its processes' CPU time read around it alone; the medians of the rounds.
std::pair<SFigure, SFigure> Interleave(const CProcessesCpu &cpu, int calls, const std::function<void(int)> &floor,
                                       const std::function<void(int)> &measure)
{
    std::vector<double> floorWall, floorCpu, measuredWall, measuredCpu;
    for (int round = 0; round < kRounds; ++round) {
        SFigure floorSum, measuredSum;
        auto timed = [&](const std::function<void(int)> &call, int i, SFigure &sum) {
            const double cpuBefore = cpu.Before();
            const auto start = Clock::now();
            call(i);
            sum.wall += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
            sum.cpu += cpu.After() - cpuBefore;
        };
        for (int i = 0; i < calls; ++i) {
            if (i % 2 == 0) {
                timed(floor, i, floorSum);
                timed(measure, i, measuredSum);
            } else {
                timed(measure, i, measuredSum);
                timed(floor, i, floorSum);
            }
        }
        floorWall.push_back(floorSum.wall / calls);
        floorCpu.push_back(floorSum.cpu / calls);
        measuredWall.push_back(measuredSum.wall / calls);
        measuredCpu.push_back(measuredSum.cpu / calls);
    }
    return {{Median(floorWall), Median(floorCpu)}, {Median(measuredWall), Median(measuredCpu)}};
}

// The bus daemon's process.
pid_t BusProcess() { return testing_bus::NameOwnerProcessId("org.freedesktop.DBus"); }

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
    const pid_t server = testing_bus::NameOwnerProcessId(LocalServerBusName(CLSID_TestLocalObject));
    std::vector<pid_t> processes = plain.Processes();
    processes.push_back(BusProcess());
    processes.push_back(server);

    const auto [plainCall, comCall] = Interleave(
        CProcessesCpu(processes), kRoundTrips, [&](int i) { plain.Call(i); }, [&](int i) { object->Add(i, 1, &sum); });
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
        plain.SetSinks(count);
        std::vector<pid_t> fanProcesses = plain.Processes();
        fanProcesses.push_back(BusProcess());
        fanProcesses.push_back(server);
        for (const auto &client : clients)
            fanProcesses.push_back(client->Pid());
        const auto [floor, fanOut] = Interleave(
            CProcessesCpu(fanProcesses), kEvents, [&](int) { plain.Fan(count); },
            [&](int) { fired = Fire(object, "event") && fired; });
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
