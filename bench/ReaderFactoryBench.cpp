// Throughput of the receive path: N documents sent by a loopback server are read by the socket
// reader thread, cut, saved to the received-message file and turned into messages by the message
// factory. In the same run, the same bytes are parsed in memory by plain libxml2; the ratio of the
// two times is printed beside the goal. Both are measured in five alternating rounds and their
// medians compared, by the wall clock and by the processor time the process used (which depends
// far less on the machine's load; it includes the loopback server's sending).
//
//   ReaderFactoryBench [callUpdates] [directoryAnswers]     (defaults 5000 and 200)
//
// Workloads: a KTP callUpdate (a real call event, about 0.7 KB) and a ZRI group directory answer
// of 500 rows (about 75 KB). The directory answer class lives in the data protocol; a stand-in
// that parses nothing takes its place, so the figure is the reader's and the factory's work.

#include "bench/CountingHandler.h"
#include "connection/GenericMessage.h"
#include "connection/K31Socket.h"
#include "connection/SocketReader.h"
#include "connection/XMLMessageProcessor.h"
#include "connection/ZRIXMLMessage.h"
#include "platform/files/KnownFolders.h"
#include "testing/documents/ReceivedDocuments.h"
#include "testing/loopback/LoopbackServer.h"

#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

namespace {

using Clock = std::chrono::steady_clock;

// Stands in for the group directory answer class.
class CBenchDirectoryAnswer : public CZRIXMLMessage {
public:
    CBenchDirectoryAnswer() { SetMessageType(3); }
};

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

// Documents per second through the socket reader and the factory.
SRate ReaderRate(const std::string &document, int count)
{
    std::string stream;
    stream.reserve((document.size() + 1) * count);
    for (int i = 0; i < count; ++i)
        stream += document + "\n";

    testing_loopback::LoopbackServer server;
    server.Run(testing_loopback::LoopbackScript().Send(std::move(stream)).Hold());
    K31Socket socket;
    if (socket.Open(server.Address().Get(), "127.0.0.1", std::to_string(server.Port())) != 0) {
        std::fprintf(stderr, "cannot connect to the loopback server\n");
        std::exit(1);
    }
    CCountingHandler handler;
    CSocketReader reader;
    reader.Start(&socket, &handler);
    bool complete = false;
    const SRate rate = Rate(count, [&] {
        reader.Start();
        complete = handler.WaitFor(count);
    });
    socket.Close();
    reader.Stop();
    reader.TerminateThread();
    server.Release();
    if (!complete) {
        std::fprintf(stderr, "the connection ended before every message arrived\n");
        std::exit(1);
    }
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
            if (!parsed) {
                std::fprintf(stderr, "libxml2 could not parse the document\n");
                std::exit(1);
            }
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
    std::printf("  %-14s reader+factory %8.0f docs/s   libxml2 in memory %8.0f docs/s   %5.2f x libxml2's time   "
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
void Report(const char *name, const std::string &document, int count, SGoal goal)
{
    constexpr int kRounds = 5;
    const int share = std::max(1, count / kRounds);
    std::vector<double> readerWall, plainWall, readerCpu, plainCpu;
    for (int round = 0; round < kRounds; ++round) {
        const SRate reader = ReaderRate(document, share);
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

// A private state root for the received files, removed at the end.
class CStateRoot {
public:
    CStateRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qx-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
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

int Count(int argc, char **argv, int index, int fallback)
{
    return argc > index ? std::max(1, std::atoi(argv[index])) : fallback;
}

} // namespace

int main(int argc, char **argv)
{
    const int callUpdates = Count(argc, argv, 1, 5000);
    const int directoryAnswers = Count(argc, argv, 2, 200);
    CStateRoot root;
    StartWinsock();
    XMLMessageProcessor::RegisterZRIClass(ZRIMessageClass::GroupDirectoryResponse,
                                          &NewZRIMessage<CBenchDirectoryAnswer>);
    Report("callUpdate", testing_documents::CallUpdateDocument(4711), callUpdates, {15000, 0});
    Report("group directory, 500 rows", testing_documents::GroupDirectoryDocument(500), directoryAnswers,
           {0, 1.5});
    return 0;
}
