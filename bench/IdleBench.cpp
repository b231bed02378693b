// Measures what the server program and the Outlook stand-in cost while the user does nothing:
//  1. the server program, started through COM by this process (a client that then only serves its
//     messages) and logged in over TLS to the telephony server simulator of this process;
//  2. the same server with qx-outlook-host (the Outlook stand-in program, Outlook 14) running, the
//     add-in library registered by its own export and connected to the server.
// Each phase waits kSettleMs (the log-in's or Outlook's start's own work) and then watches an idle
// window: the CPU time and the wake-ups of every thread of the process (ThreadActivity.h), printed
// per 30 s beside the goals: at most 20 ms of CPU time per 30 s, and no wake-up that no timer of
// the design asks for. While idle the design asks for two:
//  - the server's offline check, every 1000 ms on its window's thread: one wake-up of that thread;
//  - the add-in's keep-alive, a GetUserName every 5000 ms from a thread of its own through Outlook's
//    main thread: the keep-alive thread wakes for its period and again when its call returns, the
//    main thread wakes for the call and again for the server's answer, and the server's window
//    thread wakes for the call.
// (The add-in's 2-second refresh timer runs on the stand-in's window clock, which stands still
// unless a test moves it: it never ticks here.)
// The wake-ups allowed are those of as many ticks as the window can hold (it begins anywhere in a
// period). Each thread that woke is listed with its figures. Run without arguments (a window of
// 10 s), or with the window in seconds:
//   qx-idle-bench [SECONDS]

#include "bench/BenchRun.h"
#include "bench/EndToEndBench.h"
#include "bench/ThreadActivity.h"
#include "hosts/outlook/OutlookFiles.h"
#include "testing/bus/PrivateBus.h"
#include "testing/peer_process/PeerProcess.h"
#include "testing/qxsp_events/EventSink.h"
#include "testing/support/MessagePump.h"

#include "server_process/contract/IQXSP.h"
#include "server_process/contract/QX_Vst_Ent_SPLib.h"

#include "platform/com/CoApi.h"
#include "platform/com/ConnectionPoint.h"
#include "platform/com/LocalServer.h"
#include "platform/ui/MessageLoop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using bench_idle::SThreadActivity;

constexpr DWORD kDefaultWindowMs = 10000;
constexpr DWORD kSettleMs = 3000;
constexpr DWORD kPatienceMs = 60000;
constexpr double kGoalCpuMs = 20;
// The design's timers while idle, and the wake-ups each tick needs (see above).
constexpr double kOfflineCheckMs = 1000;
constexpr double kKeepAliveMs = 5000;
constexpr double kServerWakesPerOfflineCheck = 1;
constexpr double kServerWakesPerKeepAlive = 1;
constexpr double kOutlookWakesPerKeepAlive = 4;

// Serves this thread's messages (the events of this process's client) for `milliseconds`.
void Serve(DWORD milliseconds)
{
    const UINT_PTR timer = SetTimer(nullptr, 0, milliseconds, nullptr);
    MSG message;
    while (GetMessage(&message, nullptr, 0, 0) > 0) {
        if (message.message == WM_TIMER && message.hwnd == nullptr && message.wParam == timer)
            break;
        DispatchMessage(&message);
    }
    KillTimer(nullptr, timer);
}

// This process as a client of the server: its object and a sink whose events are kept as lines.
class CClient {
public:
    ~CClient() { Release(); }
    void Connect()
    {
        RegisterQXSPTypes();
        EnableLocalServers();
        if (const HRESULT hr = CoCreateInstance(CLSID_QXSPProxy, nullptr, CLSCTX_LOCAL_SERVER, IID_IQXSP,
                                                reinterpret_cast<void **>(&m_server));
            FAILED(hr))
            throw std::runtime_error("the server program did not start: " + outlook_host::HResultText(hr));
        LONG cookie = 0;
        m_server->GetHTMLDisplayCookie(&cookie);
        m_sink.Attach(new qxsp_test::CEventSink);
        if (FAILED(AtlAdvise(m_server, m_sink, DIID__IQXSPEvents, &m_advise)))
            throw std::runtime_error("the client's sink was refused");
    }
    void LogIn()
    {
        m_server->Login();
        if (!testing_support::PumpMessagesUntil([&] { return Heard("OnSessionStateChanged 2"); },
                                                kPatienceMs))
            throw std::runtime_error("the server did not log in");
    }
    void Release()
    {
        if (!m_server)
            return;
        AtlUnadvise(m_server, DIID__IQXSPEvents, m_advise);
        m_server->Release();
        m_server = nullptr;
    }

private:
    bool Heard(const std::string &line)
    {
        const std::vector<std::string> events = m_sink->Events();
        return std::find(events.begin(), events.end(), line) != events.end();
    }

    IQXSP *m_server = nullptr;
    CComPtr<qxsp_test::CEventSink> m_sink;
    DWORD m_advise = 0;
};

struct SWatched {
    const char *name;
    pid_t pid;
    double allowedWakes; // per 30 s: what the design's timers ask for
    std::map<pid_t, SThreadActivity> before;
};

// Serves this thread for the window while the processes idle, then prints each one's figures.
void Watch(const char *phase, std::vector<SWatched> processes, DWORD windowMs)
{
    for (SWatched &process : processes)
        process.before = bench_idle::ThreadActivity(process.pid);
    Serve(windowMs);
    const double per30s = 30000.0 / windowMs;
    std::printf("%s, idle for %.1f s (figures per 30 s):\n", phase, windowMs / 1000.0);
    for (const SWatched &process : processes) {
        const auto threads = bench_idle::Since(process.before, bench_idle::ThreadActivity(process.pid));
        if (threads.empty())
            throw std::runtime_error(std::string(process.name) + " has gone");
        const SThreadActivity total = bench_idle::Total(threads);
        const double cpuMs = total.cpuNs / 1e6 * per30s;
        const double wakes = total.wakes * per30s;
        std::printf("  %-22s %8.2f ms CPU   goal <= %.0f ms: %s\n", process.name, cpuMs, kGoalCpuMs,
                    cpuMs <= kGoalCpuMs ? "met" : "MISSED");
        std::printf("  %-22s %8.1f wake-ups  goal <= %.1f (the design's timers): %s\n", "", wakes,
                    process.allowedWakes, wakes <= process.allowedWakes + 1e-9 ? "met" : "MISSED");
        for (const auto &[tid, activity] : threads)
            if (activity.wakes > 0)
                std::printf("    thread %-8d %8.2f ms CPU %8.1f wake-ups\n", static_cast<int>(tid),
                            activity.cpuNs / 1e6 * per30s, activity.wakes * per30s);
    }
}

// The most ticks of a timer of `periodMs` that a window can hold (one more than fit in it whole,
// as the window begins anywhere in a period), per 30 s.
double TicksPer30s(DWORD windowMs, double periodMs)
{
    return (static_cast<double>(static_cast<long>(windowMs / periodMs)) + 1) * 30000.0 / windowMs;
}

DWORD WindowMs(int argc, char **argv)
{
    if (argc < 2)
        return kDefaultWindowMs;
    const int seconds = std::atoi(argv[1]);
    if (seconds < 1 || seconds > 3600)
        throw std::runtime_error("the window is a number of seconds from 1 to 3600");
    return static_cast<DWORD>(seconds) * 1000;
}

int Measure(DWORD windowMs)
{
    CClient client;
    client.Connect();
    client.LogIn();
    const pid_t server = testing_bus::NameOwnerProcessId(LocalServerBusName(CLSID_QXSPProxy));
    if (server == 0)
        throw std::runtime_error("no process serves the server's class");
    Serve(kSettleMs);
    const double offlineChecks = TicksPer30s(windowMs, kOfflineCheckMs);
    Watch("server program logged in",
          {{"server program", server, offlineChecks * kServerWakesPerOfflineCheck, {}}}, windowMs);

    outlook_host::Files().SetSwitches({"version=14.0.4760.1000"});
    qxsp_test::CPeerProcess outlook({QX_OUTLOOK_HOST, "run"});
    if (!outlook.WaitForLine("running"))
        throw std::runtime_error("the Outlook stand-in did not start");
    Serve(kSettleMs);
    const double pings = TicksPer30s(windowMs, kKeepAliveMs);
    Watch("Outlook stand-in with the add-in connected to the server",
          {{"Outlook stand-in", outlook.Pid(), pings * kOutlookWakesPerKeepAlive, {}},
           {"server program",
            server,
            offlineChecks * kServerWakesPerOfflineCheck + pings * kServerWakesPerKeepAlive,
            {}}},
          windowMs);
    outlook.Send("quit");
    if (outlook.WaitServingMessages() != 0)
        throw std::runtime_error("the Outlook stand-in did not end well");
    client.Release();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    DWORD windowMs = kDefaultWindowMs;
    try {
        windowMs = WindowMs(argc, argv);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\nusage: qx-idle-bench [SECONDS]\n", error.what());
        return 2;
    }
    bench_run::CStateRoot root("qx-idle-bench");
    if (!root.Ready())
        return 1;
    const auto installation = bench_e2e::InstallServerProgram(QX_OUTLOOK_ADDIN_LIBRARY);
    if (!installation)
        return 1;
    return bench_run::RunMeasure([&] { return Measure(windowMs); });
}
