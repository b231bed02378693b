// Throughput of the receive path as the server process runs it: N documents sent by a TLS server
// on the loopback interface are read by the socket reader thread over the product's TLS socket,
// cut, saved to the received-document files and the XML traffic log, and turned into messages by
// the message factory with the real answer classes, with the default logging on (level INFO, so
// the traffic log too, as a user's default settings give). A group directory answer is also
// handed to the group directory, which builds its contacts from it (in place of the last answer's,
// as a new load does).
//
// The floor is the work of the same path that is not the product's own: a plain OpenSSL client of
// the same server reads the same bytes in a blocking loop on a fresh thread (as the reader runs on
// one), cuts them at each closing tag and has libxml2 parse each document and free it. Product and
// floor are measured in five alternating rounds and their medians compared, by the wall clock and
// by the processor time of the receiving thread (which depends far less on the machine's load;
// the TLS server's encryption is in neither). Each line prints the goal beside the figure it
// applies to (a callUpdate: at least 30,000 a second, in at most 1.5 times the floor's time), and
// the heap blocks the receiving thread allocates per document are printed beside the floor's
// (bench/AllocationCount.h). Both run in the same, warm heap state: one heap for every thread (the threads of a
// run would otherwise take their heaps from a pool in the order they start, so the floor's thread
// would parse in a heap of its own while the reader parses among the contacts the directory
// holds), never trimmed or handed back to the system during the run (else which side's thread
// finds live blocks above its own would decide which side pays page faults for every document: a
// plain parse frees all it made, so its heap would be trimmed and grown again each time).
//
//   ReaderFactoryBench [callUpdates] [directoryAnswers]     (defaults 10000 and 200)
//
// Workloads: a KTP callUpdate (a real call event, about 0.7 KB) and a ZRI group directory answer
// of 500 rows (about 80 KB).

#include "bench/AllocationCount.h"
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
#include <malloc.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// The processor time a thread has used so far, in seconds.
double ThreadSeconds(clockid_t clock)
{
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The calling thread's clock of processor time.
clockid_t ThisThreadClock()
{
    clockid_t clock{};
    if (::pthread_getcpuclockid(::pthread_self(), &clock) != 0)
        return CLOCK_THREAD_CPUTIME_ID;
    return clock;
}

// Documents per second by the clock on the wall (from the first byte sent to the last document
// handled) and by the processor time of the receiving thread alone, from its start: the second
// hardly depends on what else the machine runs, and the TLS server's encryption, work of neither
// side, is not in it. With them, the heap blocks the receiving thread allocated per document.
struct SRate {
    double wall;
    double cpu;
    double allocations;
};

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
SRate ReaderRate(CTlsPeer &peer, const std::string &stream, int count, const CCountingHandler::Consumer &consumer)
{
    CSslSocket socket;
    socket.SetCertificateExceptionsFile(GetProfileConfFilePath("CertificateExceptions.conf", "bench"));
    testing_tls::TlsTestServer &server = peer.Server();
    if (socket.Open(server.Address().Get(), "localhost", std::to_string(server.Port())) != 0)
        Fail("cannot connect to the TLS server");
    const std::shared_ptr<testing_tls::TlsTestConnection> connection = server.WaitForConnection();
    if (!connection || !connection->WaitForHandshake())
        Fail("the TLS server accepted no connection");
    // The reader's thread is made by its Start and lives on after the last document: its clock is
    // taken at the first message and read once the last has been handled.
    std::atomic<clockid_t> readerClock{CLOCK_THREAD_CPUTIME_ID};
    std::atomic<bool> clockTaken{false};
    // The reader's allocations from the first message handed on to the last, read on its thread.
    int handled = 0;
    std::uint64_t firstAllocations = 0, lastAllocations = 0;
    CCountingHandler handler([&](CGenericMessage *message) {
        if (!clockTaken.exchange(true)) {
            readerClock = ThisThreadClock();
            firstAllocations = bench_allocations::OfThisThread();
        }
        if (consumer)
            consumer(message);
        if (++handled == count)
            lastAllocations = bench_allocations::OfThisThread();
    });
    CSocketReader reader;
    reader.EnableTrafficLog(true);
    reader.Start(&socket, &handler);
    const Clock::time_point start = Clock::now();
    std::thread sender([&] { connection->Send(stream); });
    reader.Start();
    const bool complete = handler.WaitFor(count);
    const double allocations =
        count > 1 ? static_cast<double>(lastAllocations - firstAllocations) / (count - 1) : 0;
    const SRate rate = {count / Seconds(Clock::now() - start), count / ThreadSeconds(readerClock), allocations};
    sender.join();
    socket.Close();
    reader.Stop();
    reader.TerminateThread();
    connection->Close();
    if (!complete)
        Fail("the connection ended before every message arrived");
    return rate;
}

// A plain OpenSSL client connected to the run's server: defaults of the library, TLS 1.2 or later
// as the product asks, no check of the certificate (the handshake is not measured).
class CPlainTlsClient {
public:
    explicit CPlainTlsClient(testing_tls::TlsTestServer &server)
    {
        m_context = SSL_CTX_new(TLS_client_method());
        if (!m_context || SSL_CTX_set_min_proto_version(m_context, TLS1_2_VERSION) != 1)
            Fail("cannot make the plain client's TLS context");
        const testing_loopback::LoopbackAddress loopback = server.Address();
        const addrinfo *address = loopback.Get();
        m_socket = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
        if (m_socket < 0 || ::connect(m_socket, address->ai_addr, address->ai_addrlen) != 0)
            Fail("the plain client cannot connect to the TLS server");
        m_ssl = SSL_new(m_context);
        if (!m_ssl || SSL_set_fd(m_ssl, m_socket) != 1 || SSL_connect(m_ssl) != 1)
            Fail("the plain client's handshake failed");
    }
    ~CPlainTlsClient()
    {
        SSL_free(m_ssl);
        SSL_CTX_free(m_context);
        ::close(m_socket);
    }
    CPlainTlsClient(const CPlainTlsClient &) = delete;
    CPlainTlsClient &operator=(const CPlainTlsClient &) = delete;

    // Reads `count` documents as they come, parsing and freeing each; false when the stream ends
    // first or a document does not parse.
    bool ReadAndParse(int count)
    {
        constexpr std::string_view kDelimiter = "</QuorvelDocument>";
        std::string buffer;
        std::size_t start = 0;  // where the next document's text begins
        std::size_t search = 0; // how far the buffer is known to hold no closing tag
        char chunk[16384];
        for (int parsed = 0; parsed < count;) {
            const void *found = ::memmem(buffer.data() + search, buffer.size() - search, kDelimiter.data(),
                                         kDelimiter.size());
            if (!found) {
                buffer.erase(0, start);
                search = buffer.size() >= kDelimiter.size() ? buffer.size() - kDelimiter.size() + 1 : 0;
                start = 0;
                const int received = SSL_read(m_ssl, chunk, sizeof chunk);
                if (received <= 0)
                    return false;
                buffer.append(chunk, static_cast<std::size_t>(received));
                continue;
            }
            start = std::min(buffer.find('<', start), buffer.size()); // the separator before it goes
            const std::size_t end = static_cast<std::size_t>(static_cast<const char *>(found) - buffer.data()) +
                                    kDelimiter.size();
            xmlDocPtr document = xmlReadMemory(buffer.data() + start, static_cast<int>(end - start), nullptr, nullptr,
                                               XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
            if (!document)
                return false;
            xmlFreeDoc(document);
            ++parsed;
            start = search = end;
        }
        return true;
    }

private:
    SSL_CTX *m_context = nullptr;
    SSL *m_ssl = nullptr;
    int m_socket = -1;
};

// Documents per second through the floor: the plain client reading and parsing on a fresh thread.
SRate PlainReceiveRate(CTlsPeer &peer, const std::string &stream, int count)
{
    testing_tls::TlsTestServer &server = peer.Server();
    CPlainTlsClient client(server);
    const std::shared_ptr<testing_tls::TlsTestConnection> connection = server.WaitForConnection();
    if (!connection || !connection->WaitForHandshake())
        Fail("the TLS server accepted no plain connection");
    bool complete = false;
    double readerSeconds = 0;
    std::uint64_t allocations = 0;
    const Clock::time_point start = Clock::now();
    std::thread sender([&] { connection->Send(stream); });
    std::thread reader([&] {
        const std::uint64_t before = bench_allocations::OfThisThread();
        complete = client.ReadAndParse(count);
        readerSeconds = ThreadSeconds(CLOCK_THREAD_CPUTIME_ID);
        allocations = bench_allocations::OfThisThread() - before;
    });
    reader.join();
    const SRate rate = {count / Seconds(Clock::now() - start), count / readerSeconds,
                        static_cast<double>(allocations) / count};
    sender.join();
    connection->Close();
    if (!complete)
        Fail("the plain client did not read and parse every document");
    return rate;
}

// What a workload must reach: a rate of its own (0: none) and at most `slowdown` times the time
// the floor takes (0: none).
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
    std::printf("  %-14s receive path %8.0f docs/s", measure, reader);
    if (goal.rate != 0)
        std::printf(" (goal >= %.0f)", goal.rate);
    std::printf("   floor %8.0f docs/s   %5.2f x the floor's time", plain, slowdown);
    if (goal.slowdown != 0)
        std::printf(" (goal <= %.2f x)", goal.slowdown);
    std::printf("   %s\n", met ? "met" : "MISSED");
}

// The two rates are measured in turns, a share of the documents each time, and the medians are
// compared, so that a change in the machine's load affects both alike.
void Report(CTlsPeer &peer, const char *name, const std::string &document, int count, SGoal goal,
            const CCountingHandler::Consumer &consumer = {})
{
    constexpr int kRounds = 5;
    const int share = std::max(1, count / kRounds);
    std::string stream;
    stream.reserve((document.size() + 1) * share);
    for (int i = 0; i < share; ++i)
        stream.append(document).append("\n");
    std::vector<double> readerWall, plainWall, readerCpu, plainCpu, readerAllocations, plainAllocations;
    for (int round = 0; round < kRounds; ++round) {
        const SRate reader = ReaderRate(peer, stream, share, consumer);
        const SRate plain = PlainReceiveRate(peer, stream, share);
        readerWall.push_back(reader.wall);
        readerCpu.push_back(reader.cpu);
        readerAllocations.push_back(reader.allocations);
        plainWall.push_back(plain.wall);
        plainCpu.push_back(plain.cpu);
        plainAllocations.push_back(plain.allocations);
    }
    std::printf("%s: %zu bytes, %d documents; floor: plain OpenSSL read loop and libxml2 parse\n", name,
                document.size(), share * kRounds);
    ReportLine("wall clock", Median(readerWall), Median(plainWall), goal);
    ReportLine("thread time", Median(readerCpu), Median(plainCpu), goal);
    std::printf("  %-14s receive path %8.1f per doc   floor %8.1f per doc\n", "allocations",
                Median(readerAllocations), Median(plainAllocations));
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
    // One warm heap for product and floor alike (see the top of this file), set before any thread.
    constexpr int kNeverBytes = 1 << 30;
    ::mallopt(M_ARENA_MAX, 1);
    ::mallopt(M_TRIM_THRESHOLD, kNeverBytes);
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    CStateRoot root;
    StartWinsock();
    StartDefaultLogging();
    RegisterZRIMessageClasses();
    CTlsPeer peer;
    CQXZRIGroupDirectory group;
    Report(peer, "callUpdate", testing_documents::CallUpdateDocument(4711), callUpdates, {30000, 1.5});
    Report(peer, "group directory, 500 rows, contacts built", testing_documents::GroupDirectoryDocument(500),
           directoryAnswers, {0, 2.5}, [&](CGenericMessage *message) {
               group.ClearResults(); // as a new load of the directory does: one answer's contacts at a time
               group.ProcessResponse(message);
           });
    CloseLogFile();
    return 0;
}
