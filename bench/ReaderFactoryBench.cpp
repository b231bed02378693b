// Throughput of the receive path as the server process runs it: N documents sent by a TLS server
// on the loopback interface are read by the socket reader thread over the product's TLS socket,
// cut, saved to the received-document files and the XML traffic log, and turned into messages by
// the message factory with the real answer classes, with the default logging on (level INFO, so
// the traffic log too, as a user's default settings give). A group directory answer is also
// handed to the group directory, which builds its contacts from it (in place of the last answer's,
// as a new load does). In the same run, the same bytes are parsed in memory by plain libxml2; the
// ratio of the two times is printed beside the goal. Both are measured in five alternating rounds
// and their medians compared, by the wall clock and by the processor time the process used (which
// depends far less on the machine's load; it includes the TLS server's encryption).
//
//   ReaderFactoryBench [callUpdates] [directoryAnswers]     (defaults 10000 and 200)
//
// Workloads: a KTP callUpdate (a real call event, about 0.7 KB) and a ZRI group directory answer
// of 500 rows (about 75 KB).

#include "bench/CountingHandler.h"
#include "connection/SocketReader.h"
#include "connection/SslSocket.h"
#include "connection/XmlTrafficLog.h"
#include "control/ApplicationController.h"
#include "core/Folders.h"
#include "core/LanguageAndLogSettings.h"
#include "core/Logger.h"
#include "dataprotocol/ZRIMessageClasses.h"
#include "directories/QXZRIGroupDirectory.h"
#include "platform/files/KnownFolders.h"
#include "platform/tls/CertificateStore.h"
#include "testing/documents/ReceivedDocuments.h"
#include "testing/support/RegistrySeed.h"
#include "testing/tls/TlsTestServer.h"

#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// The processor time this process has used, in seconds.
double ProcessSeconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Documents per second by the clock on the wall and by the processor time used. The second
// hardly depends on what else the machine runs.
struct SRate {
    double wall;
    double cpu;
};

// Measures `count` documents of work done by `run` (which returns when they are done).
template <class Run> SRate Rate(int count, Run run)
{
    const Clock::time_point start = Clock::now();
    const double cpuStart = ProcessSeconds();
    run();
    return {count / Seconds(Clock::now() - start), count / (ProcessSeconds() - cpuStart)};
}

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::exit(1);
}

// The TLS server of the run, presenting a certificate of a CA that the user trusts.
class CTlsPeer {
public:
    CTlsPeer() : m_server(m_certificates.Issue("localhost"))
    {
        if (!platform::tls::CCertificateStore::Open("ROOT")->Add(m_certificates.Authority()))
            Fail("cannot trust the test CA");
    }
    testing_tls::TlsTestServer &Server() { return m_server; }

private:
    testing_tls::TestCertificates m_certificates;
    testing_tls::TlsTestServer m_server;
};

// Documents per second through the TLS socket, the socket reader and the factory; each message
// goes to `consumer` as well.
SRate ReaderRate(CTlsPeer &peer, const std::string &document, int count, const CCountingHandler::Consumer &consumer)
{
    std::string stream;
    stream.reserve((document.size() + 1) * count);
    for (int i = 0; i < count; ++i)
        stream += document + "\n";

    CSslSocket socket;
    socket.SetCertificateExceptionsFile(GetProfileConfFilePath("CertificateExceptions.conf", "bench"));
    testing_tls::TlsTestServer &server = peer.Server();
    if (socket.Open(server.Address().Get(), "localhost", std::to_string(server.Port())) != 0)
        Fail("cannot connect to the TLS server");
    const std::shared_ptr<testing_tls::TlsTestConnection> connection = server.WaitForConnection();
    if (!connection || !connection->WaitForHandshake())
        Fail("the TLS server accepted no connection");
    CCountingHandler handler(consumer);
    CSocketReader reader;
    reader.EnableTrafficLog(true);
    reader.Start(&socket, &handler);
    bool complete = false;
    const SRate rate = Rate(count, [&] {
        std::thread sender([&] { connection->Send(stream); });
        reader.Start();
        complete = handler.WaitFor(count);
        sender.join();
    });
    socket.Close();
    reader.Stop();
    reader.TerminateThread();
    connection->Close();
    if (!complete)
        Fail("the connection ended before every message arrived");
    return rate;
}

// Documents per second parsed by libxml2 from memory, with the same parser options the system
// uses (no network, no entity loading).
SRate PlainParseRate(const std::string &document, int count)
{
    return Rate(count, [&] {
        for (int i = 0; i < count; ++i) {
            xmlDocPtr parsed = xmlReadMemory(document.data(), static_cast<int>(document.size()), "memory.xml",
                                             nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
            if (!parsed)
                Fail("libxml2 could not parse the document");
            xmlFreeDoc(parsed);
        }
    });
}

// What a workload must reach: a rate of its own (0: none) and at most `slowdown` times the time
// libxml2 alone takes (0: none).
struct SGoal {
    double rate;
    double slowdown;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void ReportLine(const char *measure, double reader, double plain, SGoal goal)
{
    const double slowdown = plain / reader;
    const bool met =
        (goal.rate == 0 || reader >= goal.rate) && (goal.slowdown == 0 || slowdown <= goal.slowdown);
    std::printf("  %-14s receive path %8.0f docs/s   libxml2 in memory %8.0f docs/s   %5.2f x libxml2's time   "
                "goal ",
                measure, reader, plain, slowdown);
    if (goal.rate != 0)
        std::printf(">= %.0f docs/s  ", goal.rate);
    if (goal.slowdown != 0)
        std::printf("<= %.2f x  ", goal.slowdown);
    std::printf("%s\n", met ? "met" : "MISSED");
}

// The two rates are measured in turns, a share of the documents each time, and the medians are
// compared, so that a change in the machine's load affects both alike.
void Report(CTlsPeer &peer, const char *name, const std::string &document, int count, SGoal goal,
            const CCountingHandler::Consumer &consumer = {})
{
    constexpr int kRounds = 5;
    const int share = std::max(1, count / kRounds);
    std::vector<double> readerWall, plainWall, readerCpu, plainCpu;
    for (int round = 0; round < kRounds; ++round) {
        const SRate reader = ReaderRate(peer, document, share, consumer);
        const SRate plain = PlainParseRate(document, share);
        readerWall.push_back(reader.wall);
        readerCpu.push_back(reader.cpu);
        plainWall.push_back(plain.wall);
        plainCpu.push_back(plain.cpu);
    }
    std::printf("%s: %zu bytes, %d documents\n", name, document.size(), share * kRounds);
    ReportLine("wall clock", Median(readerWall), Median(plainWall), goal);
    ReportLine("processor time", Median(readerCpu), Median(plainCpu), goal);
}

// A private state root for the received files and the logs, removed at the end.
class CStateRoot {
public:
    CStateRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            Fail("cannot make a state root");
        m_path = pattern;
        ::setenv(platform::kStateRootVariable, m_path.c_str(), 1);
    }
    ~CStateRoot()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

private:
    std::string m_path;
};

// The logging a user's default settings give, started as the application controller starts it.
void StartDefaultLogging()
{
    testing_support::SeedRegistry(std::string("[HKCU\\SOFTWARE\\QuorVel\\") + CApplicationController::kProductKeyName +
                                  "\\User Settings]\n\"logLevel\"=dword:00000001\n");
    std::string baseDirectory;
    int capBytes = 0;
    int level = LOG_INFO;
    bool trafficLog = false;
    GetBaseDirectoryAndLogSettings(CApplicationController::kProductKeyName, baseDirectory, capBytes, level,
                                   trafficLog);
    SetLogOptions(level, capBytes);
    OpenLogFile(kServerLogFileName);
    SetXmlTrafficLogOptions(trafficLog, capBytes);
    std::printf("logging: level %d, XML traffic log %s, cap %d MiB\n", level, trafficLog ? "on" : "off",
                capBytes >> 20);
}

int Count(int argc, char **argv, int index, int fallback)
{
    return argc > index ? std::max(1, std::atoi(argv[index])) : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    const int callUpdates = Count(argc, argv, 1, 10000);
    const int directoryAnswers = Count(argc, argv, 2, 200);
    CStateRoot root;
    StartWinsock();
    StartDefaultLogging();
    RegisterZRIMessageClasses();
    CTlsPeer peer;
    CQXZRIGroupDirectory group;
    Report(peer, "callUpdate", testing_documents::CallUpdateDocument(4711), callUpdates, {30000, 0});
    Report(peer, "group directory, 500 rows, contacts built", testing_documents::GroupDirectoryDocument(500),
           directoryAnswers, {0, 2.5}, [&](CGenericMessage *message) {
               group.ClearResults(); // as a new load of the directory does: one answer's contacts at a time
               group.ProcessResponse(message);
           });
    CloseLogFile();
    return 0;
}
