#pragma once
// The floors of the cross-process benchmarks, in plain sdbus-c++ on the session bus: a hub
// process whose method "Add" answers at once and whose method "Fan" makes N plain calls to N sink
// processes at once and answers when all have answered (the hops of one event fanned out to N
// clients: the caller's call, N parallel calls, their answers, the answer), and the sink processes.
// A benchmark program runs these modes of itself: its main calls RunPlainMode first.

#include <sdbus-c++/sdbus-c++.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace plain_bus {

constexpr const char *kHubName = "org.qx.bench.Plain";
constexpr const char *kInterface = "org.qx.Bench";
constexpr int kMaxSinks = 10;

using Clock = std::chrono::steady_clock;

inline double MicrosecondsPer(Clock::time_point start, int count)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

inline std::string SinkName(int index) { return "org.qx.bench.Sink" + std::to_string(index); }

// A process of this program in another mode; ended (SIGTERM) and waited for when it goes.
class CChildProcess {
public:
    explicit CChildProcess(const std::vector<std::string> &arguments)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            std::vector<char *> argv{const_cast<char *>("/proc/self/exe")};
            for (const auto &argument : arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            ::execv("/proc/self/exe", argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        m_output = fds[0];
    }
    ~CChildProcess()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_output);
    }
    CChildProcess(const CChildProcess &) = delete;
    CChildProcess &operator=(const CChildProcess &) = delete;

    // The next line the process writes; "" at its end.
    std::string ReadLine()
    {
        std::string line;
        char c = 0;
        while (::read(m_output, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }
    pid_t Pid() const { return m_pid; }
    // Waits for the process to end by itself; its exit status.
    int Wait()
    {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    }

private:
    pid_t m_pid = -1;
    int m_output = -1;
};

// A sink: answers "Add".
inline int Sink(const std::string &name)
{
    auto connection = sdbus::createSessionBusConnection(name);
    auto object = sdbus::createObject(*connection, "/bench");
    object->registerMethod("Add").onInterface(kInterface).implementedAs([](int a, int b) { return a + b; });
    object->finishRegistration();
    std::printf("ready\n");
    std::fflush(stdout);
    connection->enterEventLoop();
    return 0;
}

// The hub. Its calls to the sinks go out on a connection of their own, served by the method's own
// thread while it waits: no other thread takes part.
inline int Hub()
{
    auto connection = sdbus::createSessionBusConnection(kHubName);
    auto outgoing = sdbus::createSessionBusConnection();
    std::vector<std::unique_ptr<sdbus::IProxy>> sinks;
    for (int i = 0; i < kMaxSinks; ++i)
        sinks.push_back(sdbus::createProxy(*outgoing, SinkName(i), "/bench"));
    auto object = sdbus::createObject(*connection, "/bench");
    object->registerMethod("Add").onInterface(kInterface).implementedAs([](int a, int b) { return a + b; });
    object->registerMethod("Fan").onInterface(kInterface).implementedAs([&](int count) {
        int pending = count;
        int failed = 0;
        for (int i = 0; i < count; ++i)
            sinks[i]->callMethodAsync("Add").onInterface(kInterface).withArguments(i, 1).uponReplyInvoke(
                [&](const sdbus::Error *error, int) {
                    --pending;
                    failed += error != nullptr;
                });
        while (pending > 0) {
            if (outgoing->processPendingRequest())
                continue;
            const sdbus::IConnection::PollData poll = outgoing->getEventLoopPollData();
            pollfd ready{poll.fd, poll.events, 0};
            ::poll(&ready, 1, 100);
        }
        return failed;
    });
    object->finishRegistration();
    std::printf("ready\n");
    std::fflush(stdout);
    connection->enterEventLoop();
    return 0;
}

// Runs the mode named by the arguments, if any: its exit status, else -1.
inline int RunPlainMode(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "-PlainHub") == 0)
        return Hub();
    if (argc > 2 && std::strcmp(argv[1], "-PlainSink") == 0)
        return Sink(SinkName(std::atoi(argv[2])));
    return -1;
}

// The plain side of a benchmark: the hub and up to kMaxSinks sinks in processes of their own, and
// a proxy of the hub on a connection of this process.
class CPlainPeers {
public:
    CPlainPeers() : m_hub({"-PlainHub"})
    {
        if (m_hub.ReadLine() != "ready")
            throw std::runtime_error("the plain hub did not start");
        m_connection = sdbus::createSessionBusConnection();
        m_proxy = sdbus::createProxy(*m_connection, kHubName, "/bench");
    }
    // Starts sinks until there are `count`.
    void SetSinks(int count)
    {
        while (static_cast<int>(m_sinks.size()) < count) {
            m_sinks.push_back(std::make_unique<CChildProcess>(
                std::vector<std::string>{"-PlainSink", std::to_string(m_sinks.size())}));
            if (m_sinks.back()->ReadLine() != "ready")
                throw std::runtime_error("a plain sink did not start");
        }
    }
    // One round trip of "Add".
    void Call(int i)
    {
        int sum = 0;
        m_proxy->callMethod("Add").onInterface(kInterface).withArguments(i, 1).storeResultsTo(sum);
    }
    // One call that fans out to the first `sinks` sinks (started before with SetSinks).
    void Fan(int sinks)
    {
        int failed = 0;
        m_proxy->callMethod("Fan").onInterface(kInterface).withArguments(sinks).storeResultsTo(failed);
        if (failed != 0)
            throw std::runtime_error("a plain sink did not answer");
    }
    // Microseconds per round trip of "Add", over `count` calls.
    double RoundTrip(int count)
    {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i)
            Call(i);
        return MicrosecondsPer(start, count);
    }
    // Microseconds per call that fans out to `sinks` sinks, over `count` calls.
    double FanOut(int sinks, int count)
    {
        SetSinks(sinks);
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i)
            Fan(sinks);
        return MicrosecondsPer(start, count);
    }
    // The hub's process and the sinks' started so far.
    std::vector<pid_t> Processes() const
    {
        std::vector<pid_t> processes{m_hub.Pid()};
        for (const auto &sink : m_sinks)
            processes.push_back(sink->Pid());
        return processes;
    }

private:
    CChildProcess m_hub;
    std::vector<std::unique_ptr<CChildProcess>> m_sinks;
    std::unique_ptr<sdbus::IConnection> m_connection;
    std::unique_ptr<sdbus::IProxy> m_proxy;
};

} // namespace plain_bus
