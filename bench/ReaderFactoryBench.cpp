// Throughput of the receive path: N documents sent by a loopback server are read by the socket
// reader thread, cut, saved to the received-message file and turned into messages by the message
// factory. In the same run, the same bytes are parsed in memory by plain libxml2, and the ratio of
// the two rates is printed.
//
//   ReaderFactoryBench [callUpdates] [directoryAnswers]     (defaults 5000 and 200)
//
// Workloads: a KTP callUpdate (a real call event, about 0.7 KB) and a ZRI group directory answer
// of 500 rows (about 75 KB). The directory answer class lives in the data protocol; a stand-in
// that parses nothing takes its place, so the figure is the reader's and the factory's work.

#include "connection/GenericMessage.h"
#include "connection/K31Socket.h"
#include "connection/SocketHandler.h"
#include "connection/SocketReader.h"
#include "connection/XMLMessageProcessor.h"
#include "connection/ZRIXMLMessage.h"
#include "platform/files/KnownFolders.h"
#include "testing/documents/ReceivedDocuments.h"
#include "testing/loopback/LoopbackServer.h"

#include <libxml/parser.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Counts the messages the reader hands on and wakes the waiting main thread at the last one.
class CCountingHandler : public ISocketHandler {
public:
    bool ProcessMessage(CGenericMessage *) override
    {
        std::lock_guard lock(m_lock);
        ++m_messages;
        m_changed.notify_all();
        return true;
    }
    void ProcessSocketShutdown() override
    {
        std::lock_guard lock(m_lock);
        m_shutdown = true;
        m_changed.notify_all();
    }
    // False when the connection ended first.
    bool WaitFor(int messages)
    {
        std::unique_lock lock(m_lock);
        m_changed.wait(lock, [&] { return m_messages >= messages || m_shutdown; });
        return m_messages >= messages;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_messages = 0;
    bool m_shutdown = false;
};

// Stands in for the group directory answer class.
class CBenchDirectoryAnswer : public CZRIXMLMessage {
public:
    CBenchDirectoryAnswer() { SetMessageType(3); }
};

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

// Documents per second through the socket reader and the factory.
double ReaderRate(const std::string &document, int count)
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
    const Clock::time_point start = Clock::now();
    reader.Start();
    const bool complete = handler.WaitFor(count);
    const Clock::duration elapsed = Clock::now() - start;
    socket.Close();
    reader.Stop();
    reader.TerminateThread();
    server.Release();
    if (!complete) {
        std::fprintf(stderr, "the connection ended before every message arrived\n");
        std::exit(1);
    }
    return count / Seconds(elapsed);
}

// Documents per second parsed by libxml2 from memory, with the same parser options the system
// uses (no network, no entity loading).
double PlainParseRate(const std::string &document, int count)
{
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < count; ++i) {
        xmlDocPtr parsed = xmlReadMemory(document.data(), static_cast<int>(document.size()), "memory.xml",
                                         nullptr, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR);
        if (!parsed) {
            std::fprintf(stderr, "libxml2 could not parse the document\n");
            std::exit(1);
        }
        xmlFreeDoc(parsed);
    }
    return count / Seconds(Clock::now() - start);
}

void Report(const char *name, const std::string &document, int count)
{
    const double reader = ReaderRate(document, count);
    const double plain = PlainParseRate(document, count);
    std::printf("%-28s %8zu bytes %7d docs   reader+factory %10.0f docs/s   libxml2 in memory %10.0f docs/s   "
                "ratio %.3f\n",
                name, document.size(), count, reader, plain, reader / plain);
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
    Report("callUpdate", testing_documents::CallUpdateDocument(4711), callUpdates);
    Report("group directory, 500 rows", testing_documents::GroupDirectoryDocument(500), directoryAnswers);
    return 0;
}
