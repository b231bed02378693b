// Measures the automation object across processes on a private session bus: the round trip of
// GetUserName, GetCurrentCalls with ten calls, and one TelephonyAddCall fanned out to three
// client processes; beside them, in the same run, the COM layer's own figures (qx-com-bench,
// which also measures a plain sdbus-c++ method call), and the ratios to the plain call.
// Run it without arguments.

#include "testing/bus/PrivateBus.h"
#include "tests/server_process/support/PeerProcess.h"

#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRoundTrips = 2000;
constexpr int kCallReads = 1000;
constexpr int kEvents = 300;
constexpr int kClients = 3;

using Clock = std::chrono::steady_clock;

double MicrosecondsPer(Clock::time_point start, int count)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

// The COM layer's figures, from a run of its benchmark; the plain sdbus-c++ round trip is read
// from its first line.
double RunComBench()
{
    std::FILE *output = popen(QX_COM_BENCH, "r");
    if (!output)
        return 0;
    double plain = 0;
    char line[256];
    while (std::fgets(line, sizeof line, output)) {
        std::printf("  %s", line);
        if (plain == 0)
            std::sscanf(line, "plain sdbus-c++ method-call round trip: %lf", &plain);
    }
    pclose(output);
    return plain;
}

int Measure()
{
    std::string root = (std::filesystem::temp_directory_path() / "qx-qxsp-bench-XXXXXX").string();
    if (!mkdtemp(root.data()) || !testing_bus::StartPrivateSessionBus())
        return 1;
    setenv("QX_STATE_ROOT", root.c_str(), 1);
    std::printf("COM layer (qx-com-bench):\n");
    const double plain = RunComBench();
    if (plain <= 0)
        return 1;

    qxsp_test::CPeerProcess host({QX_QXSP_TEST_PEER, "-Host"});
    if (!host.WaitForLine("ready"))
        return 1;
    host.Send("calls-ten");
    if (!host.WaitForLine("done calls-ten"))
        return 1;
    CComPtr<IQXSP> object;
    if (FAILED(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                reinterpret_cast<void **>(&object))))
        return 1;

    BSTR name = nullptr;
    object->GetUserName(&name);
    SysFreeString(name);
    auto start = Clock::now();
    for (int i = 0; i < kRoundTrips; ++i) {
        object->GetUserName(&name);
        SysFreeString(name);
    }
    const double userName = MicrosecondsPer(start, kRoundTrips);

    start = Clock::now();
    for (int i = 0; i < kCallReads; ++i) {
        SAFEARRAY *calls = nullptr;
        object->GetCurrentCalls(&calls);
        SafeArrayDestroy(calls);
    }
    const double currentCalls = MicrosecondsPer(start, kCallReads);

    std::vector<std::unique_ptr<qxsp_test::CPeerProcess>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<qxsp_test::CPeerProcess>(
            std::vector<std::string>{QX_QXSP_TEST_PEER, "-Client"}));
        if (!clients.back()->WaitForLine("ready"))
            return 1;
    }
    // The first new call is also selected: one event more.
    start = Clock::now();
    for (int i = 0; i < kEvents; ++i)
        host.Send("notify|TelephonyAddCall|call-" + std::to_string(i) + "|1|Ann|555|0");
    for (auto &client : clients)
        if (!client->WaitForCount("event ", kEvents + 1))
            return 1;
    const double fanOut = MicrosecondsPer(start, kEvents);
    object.Release();

    std::printf("automation object:\n");
    std::printf("  GetUserName round trip:                   %8.1f us  (%.2f x plain)\n", userName,
                userName / plain);
    std::printf("  GetCurrentCalls with 10 calls:            %8.1f us  (%.2f x plain)\n", currentCalls,
                currentCalls / plain);
    std::printf("  TelephonyAddCall to %d client processes:   %8.1f us  (%.2f x plain)\n", kClients, fanOut,
                fanOut / plain);
    clients.clear();
    std::filesystem::remove_all(root);
    return 0;
}

} // namespace

int main()
{
    CoInitialize(nullptr);
    RegisterQXSPTypes();
    EnableLocalServers();
    const int result = Measure();
    CoUninitialize();
    return result;
}
