// Measures the COM layer across processes on a private session bus: the round trip of a call to
// a local server, the same round trip as a plain sdbus-c++ method call, and one event fanned out
// to three client processes, in fifteen alternating rounds. Prints the medians and their ratios to
// the plain round trips beside the goals; run it without arguments.

#include "testing/bus/PrivateBus.h"
#include "tests/platform/com/support/TestInterface.h"

#include "platform/com/Apartment.h"
#include "platform/com/CoApi.h"
#include "platform/com/LocalServer.h"
#include "platform/com/Registrar.h"
#include "platform/ui/MessageLoop.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRounds = 15;
constexpr int kRoundTrips = 150; // per round
constexpr int kEvents = 40;      // per round
constexpr int kSinkClients = 3;
constexpr const char *kPlainName = "org.qx.bench.Plain";

using Clock = std::chrono::steady_clock;

// The goals, as ratios to the plain round trips measured in the same run.
constexpr double kCallGoal = 1.3;
constexpr double kFanOutGoal = 1.5;

void ReportRatio(const char *name, double micros, double floor, const char *of, double goal)
{
    const double ratio = micros / floor;
    std::printf("%-44s %9.1f us   %5.2f %-10s goal <= %.2f  %s\n", name, micros, ratio, of, goal,
                ratio <= goal ? "met" : "MISSED");
}

double MicrosecondsPer(Clock::time_point start, int count)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

// A plain sdbus-c++ server with one method that adds two numbers.
int PlainServer()
{
    auto connection = sdbus::createSessionBusConnection(kPlainName);
    auto object = sdbus::createObject(*connection, "/bench");
    object->registerMethod("Add").onInterface("org.qx.Bench").implementedAs([](int a, int b) { return a + b; });
    object->finishRegistration();
    connection->enterEventLoop();
    return 0;
}

// A client whose sink counts events; it ends after `expected` events.
class CCountingSink final : public CComObjectRoot<IDispatch> {
public:
    explicit CCountingSink(int expected) : m_expected(expected) {}
    HRESULT QueryInterface(REFIID riid, void **object) override
    {
        if (riid != DIID_ITestEvents && riid != IID_IDispatch && riid != IID_IUnknown) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    HRESULT GetTypeInfoCount(UINT *count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        if (++m_received == m_expected)
            PostQuitMessage(0);
        return S_OK;
    }

private:
    int m_expected;
    int m_received = 0;
};

int SinkClient(int expected)
{
    CComPtr<ITestObject> object;
    if (FAILED(CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_LOCAL_SERVER, ITestObject::Iid,
                                reinterpret_cast<void **>(&object))))
        return 1;
    CComPtr<CCountingSink> sink(new CCountingSink(expected));
    sink->Release();
    DWORD cookie = 0;
    if (FAILED(AtlAdvise(object, sink.p(), DIID_ITestEvents, &cookie)))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);
    RunMessageLoop();
    AtlUnadvise(object, DIID_ITestEvents, cookie);
    return 0;
}

// Starts this program in another mode; returns its pid and the read end of its output.
pid_t StartSelf(const std::vector<std::string> &arguments, int *output)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        std::vector<char *> argv{const_cast<char *>("/proc/self/exe")};
        for (const auto &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        _exit(127);
    }
    close(fds[1]);
    *output = fds[0];
    return pid;
}

std::string ReadLine(int fd)
{
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

// The plain client: a proxy on a connection of its own to a plain server process.
class CPlainClient {
public:
    CPlainClient()
        : m_server(StartSelf({"-PlainServer"}, &m_output)), m_connection(sdbus::createSessionBusConnection()),
          m_proxy(sdbus::createProxy(*m_connection, kPlainName, "/bench"))
    {
        for (int attempt = 0; attempt < 500; ++attempt) {
            try {
                Add(1);
                return;
            } catch (const sdbus::Error &) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    ~CPlainClient()
    {
        kill(m_server, SIGTERM);
        waitpid(m_server, nullptr, 0);
        close(m_output);
    }
    // Microseconds per round trip over `count` calls.
    double Measure(int count)
    {
        const auto start = Clock::now();
        for (int i = 0; i < count; ++i)
            Add(i);
        return MicrosecondsPer(start, count);
    }

private:
    int Add(int value)
    {
        int sum = 0;
        m_proxy->callMethod("Add").onInterface("org.qx.Bench").withArguments(value, 1).storeResultsTo(sum);
        return sum;
    }

    int m_output = -1;
    pid_t m_server;
    std::unique_ptr<sdbus::IConnection> m_connection;
    std::unique_ptr<sdbus::IProxy> m_proxy;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Measure()
{
    const std::string root = (std::filesystem::temp_directory_path() / "qx-com-bench-XXXXXX").string();
    std::string pattern = root;
    if (!mkdtemp(pattern.data()) || !testing_bus::StartPrivateSessionBus())
        return 1;
    setenv("QX_STATE_ROOT", pattern.c_str(), 1);
    const char *script = "HKCR { NoRemove CLSID { ForceRemove {6E2C1D40-3B1A-4C4E-9F0D-2A7B5C8E1F06} = s 'Bench' "
                         "{ LocalServer32 = s '%MODULE%' } } }";
    if (FAILED(RegistrarRun(script, {{"MODULE", QX_COM_TEST_SERVER}}, true)))
        return 1;

    CPlainClient plainClient;
    CComPtr<ITestObject> object;
    if (FAILED(CoCreateInstance(CLSID_TestLocalObject, nullptr, CLSCTX_LOCAL_SERVER, ITestObject::Iid,
                                reinterpret_cast<void **>(&object))))
        return 1;
    LONG sum = 0;
    object->Add(1, 2, &sum);

    std::vector<pid_t> clients;
    std::vector<int> outputs;
    for (int i = 0; i < kSinkClients; ++i) {
        int output = -1;
        clients.push_back(StartSelf({"-SinkClient", std::to_string(kRounds * kEvents)}, &output));
        outputs.push_back(output);
    }
    for (int output : outputs)
        if (ReadLine(output) != "ready")
            return 1;

    // The three are measured in turns and their medians compared, so that a change in the
    // machine's load affects them alike.
    std::vector<double> plainTimes, callTimes, fanOutTimes;
    BSTR text = Utf8ToBstr("event");
    for (int round = 0; round < kRounds; ++round) {
        plainTimes.push_back(plainClient.Measure(kRoundTrips));
        auto start = Clock::now();
        for (int i = 0; i < kRoundTrips; ++i)
            object->Add(i, 1, &sum);
        callTimes.push_back(MicrosecondsPer(start, kRoundTrips));
        start = Clock::now();
        for (int i = 0; i < kEvents; ++i)
            object->Fire(text); // returns when every sink has handled the event
        fanOutTimes.push_back(MicrosecondsPer(start, kEvents));
    }
    SysFreeString(text);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        waitpid(clients[i], nullptr, 0);
        close(outputs[i]);
    }
    const double plain = Median(plainTimes);
    const double roundTrip = Median(callTimes);
    const double fanOut = Median(fanOutTimes);
    object.Release();

    const double threePlain = kSinkClients * plain;
    std::printf("%-44s %9.1f us   (the floor)\n", "plain sdbus-c++ method-call round trip", plain);
    ReportRatio("COM call round trip to a local server", roundTrip, plain, "x plain", kCallGoal);
    ReportRatio("event fanned out to 3 client processes", fanOut, threePlain, "x 3 plain", kFanOutGoal);
    std::filesystem::remove_all(pattern);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "-PlainServer") == 0)
        return PlainServer();
    CoInitialize(nullptr);
    RegisterTestTypes();
    EnableLocalServers();
    const int result = argc > 2 && std::strcmp(argv[1], "-SinkClient") == 0 ? SinkClient(std::atoi(argv[2])) : Measure();
    CoUninitialize();
    return result;
}
