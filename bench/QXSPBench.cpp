// Measures the automation object across processes on a private session bus: the round trip of
// GetUserName, GetCurrentCalls with ten calls, and TelephonyAddCall fanned out to three client
// processes (notifications sent to the host back to back, so events overlap: a throughput, not a
// latency); beside them, in the same run, a plain sdbus-c++ method call (bench/PlainBus.h) and the
// ratios to it. No goal is set for these; the COM layer's goals, with their same-hop floors, are
// qx-com-bench's. Run it without arguments.

#include "bench/BenchRun.h"
#include "bench/PlainBus.h"
#include "testing/peer_process/PeerProcess.h"

#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kRoundTrips = 2000;
constexpr int kCallReads = 1000;
constexpr int kEvents = 300;
constexpr int kClients = 3;

using plain_bus::Clock;
using plain_bus::MicrosecondsPer;

int Measure()
{
    const bench_run::CStateRoot root("qx-qxsp-bench");
    if (!root.Ready())
        return 1;
    plain_bus::CPlainPeers plainPeers;
    const double plain = plainPeers.RoundTrip(kRoundTrips);

    qxsp_test::CPeerProcess host({QX_QXSP_TEST_PEER, "-Host"});
    if (!host.WaitForLine("ready")) {
        std::fprintf(stderr, "the automation object's host did not start\n");
        return 1;
    }
    host.Send("calls-ten");
    if (!host.WaitForLine("done calls-ten")) {
        std::fprintf(stderr, "the host did not add the ten calls\n");
        return 1;
    }
    CComPtr<IQXSP> object;
    if (FAILED(CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                reinterpret_cast<void **>(&object)))) {
        std::fprintf(stderr, "cannot create the automation object\n");
        return 1;
    }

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
        if (!clients.back()->WaitForLine("ready")) {
            std::fprintf(stderr, "a client process did not start\n");
            return 1;
        }
    }
    // The first new call is also selected: one event more.
    start = Clock::now();
    for (int i = 0; i < kEvents; ++i)
        host.Send("notify|TelephonyAddCall|call-" + std::to_string(i) + "|1|Ann|555|0");
    for (auto &client : clients)
        if (!client->WaitForCount("event ", kEvents + 1)) {
            std::fprintf(stderr, "a client did not receive every event\n");
            return 1;
        }
    const double fanOut = MicrosecondsPer(start, kEvents);
    object.Release();

    std::printf("%-50s %9.1f us   (the floor)\n", "plain sdbus-c++ method-call round trip", plain);
    std::printf("%-50s %9.1f us   %5.2f x plain\n", "GetUserName round trip", userName, userName / plain);
    std::printf("%-50s %9.1f us   %5.2f x plain\n", "GetCurrentCalls with 10 calls", currentCalls,
                currentCalls / plain);
    std::printf("%-50s %9.1f us   %5.2f x plain\n", "TelephonyAddCall to 3 clients, back to back",
                fanOut, fanOut / plain);
    clients.clear();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (const int plain = plain_bus::RunPlainMode(argc, argv); plain >= 0)
        return plain;
    CoInitialize(nullptr);
    RegisterQXSPTypes();
    EnableLocalServers();
    int result = 1;
    try {
        result = Measure();
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    CoUninitialize();
    return result;
}
