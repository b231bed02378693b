// Throughput of call events: N callUpdate documents sent by a loopback server are read by the
// socket reader thread, turned into messages by the message factory and handled by the call
// controller (call state machine, switchboard, its events). In the same run the same stream goes
// through the reader and the factory alone, and the ratio of the two rates is printed.
//
//   CallControllerBench [callUpdates]     (default 6000)
//
// The stream rings, answers and releases one call after another (three documents per call), so
// every kind of switchboard change is in it and the switchboard stays small.

#include "bench/CountingHandler.h"
#include "connection/K31Socket.h"
#include "connection/SocketReader.h"
#include "control/CallController.h"
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/StateRootFixture.h"
#include "testing/telephony_server/KTPEvents.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

std::string CallStream(int documents)
{
    const int states[] = {1, 2, 0};
    std::string stream;
    for (int i = 0; i < documents; ++i) {
        testing_telephony::SCallUpdate update{
            "call-" + std::to_string(i / 3), states[i % 3], 0, "+41441234567", "41", "Ann Smith", 0};
        stream += testing_telephony::CallUpdateDocument(update) + '\0';
    }
    return stream;
}

// Documents per second through the reader and the factory, and the controller when given.
double Rate(const std::string &stream, int count, CCallController *controller)
{
    testing_loopback::LoopbackServer server;
    server.Run(testing_loopback::LoopbackScript().Send(stream).Hold());
    K31Socket socket;
    if (socket.Open(server.Address().Get(), "127.0.0.1", std::to_string(server.Port())) != 0) {
        std::fprintf(stderr, "cannot connect to the loopback server\n");
        std::exit(1);
    }
    CCountingHandler handler(controller == nullptr ? CCountingHandler::Consumer()
                                                   : [controller](CGenericMessage *message) {
                                                         controller->ProcessResponse(message);
                                                     });
    CSocketReader reader;
    reader.Start(&socket, &handler);
    const Clock::time_point start = Clock::now();
    reader.Start();
    const bool complete = handler.WaitFor(count);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    socket.Close();
    reader.Stop();
    reader.TerminateThread();
    server.Release();
    if (!complete) {
        std::fprintf(stderr, "the connection ended before every message arrived\n");
        std::exit(1);
    }
    return count / seconds;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::max(3, std::atoi(argv[1])) : 6000;
    testing_support::ScopedStateRoot root; // the received files stay private to the run
    StartWinsock();
    const std::string stream = CallStream(count);
    CCallController controller;
    // The first connection of the process pays for one-time set-up (received-files folder, parser
    // start-up): a warm-up run keeps it out of both figures.
    Rate(stream, count, nullptr);
    const double readerOnly = Rate(stream, count, nullptr);
    const double controlled = Rate(stream, count, &controller);
    std::printf(
        "callUpdate %7d docs   reader+factory+call controller %10.0f docs/s   reader+factory %10.0f docs/s"
        "   ratio %.3f\n",
        count, controlled, readerOnly, controlled / readerOnly);
    return controller.GetCallCount() == 0 ? 0 : 1;
}
