#pragma once
// An HTTP server on a loopback address (127.0.0.1 or ::1, a port of the system's choosing) that
// answers each request with the next answer the test scripted, one connection per request, and
// records every request's head. A request beyond the script is answered "200 OK". An answer may
// be scripted to leave only after a delay (a slow portal); the server serves nothing else meanwhile.
//
//   LoopbackHttpServer portal;
//   portal.Answer(LoopbackHttpServer::Redirect(302, "/login"));
//   portal.Answer(LoopbackHttpServer::Ok());
//   ... client requests portal.Origin() + "/" ...
//   EXPECT_EQ(portal.Requests().size(), 2u);

#include "testing/loopback/LoopbackServer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_loopback {

class LoopbackHttpServer {
public:
    explicit LoopbackHttpServer(const char *host = "127.0.0.1");
    // Ends a held answer and stops serving.
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    unsigned short Port() const { return m_port; }
    // "http://127.0.0.1:PORT" or "http://[::1]:PORT".
    std::string Origin() const;

    // Queues the whole answer (status line, headers and body) to the next request not yet answered.
    void Answer(std::string response);
    // The same, sent `delay` after the request's head arrived (sooner when the server stops).
    void AnswerAfter(std::chrono::milliseconds delay, std::string response);
    // Queues a request that is read and never answered: its connection stays open until the client
    // closes it or the server goes (later requests wait meanwhile).
    void AnswerNothing();

    // "HTTP/1.1 <status> Redirect" with the given extra header lines (each ending in "\r\n").
    static std::string Redirect(int status, const std::string &headerLines);
    static std::string Ok();

    // Each request's head (request line and headers), in order.
    std::vector<std::string> Requests() const;
    bool WaitForRequests(std::size_t count, std::chrono::milliseconds timeout = kDefaultTimeout) const;

private:
    void Serve();
    void ServeConnection(int socket);
    // Waits until `socket` is readable or the server stops; false when it stopped or timed out.
    bool WaitReadable(int socket, int timeoutMs) const;

    struct SAnswer {
        std::string response; // empty: answers nothing
        std::chrono::milliseconds delay{0};
    };

    int m_listener = -1;
    int m_stopPipe[2] = {-1, -1};
    unsigned short m_port = 0;
    bool m_ipv6 = false;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::deque<SAnswer> m_answers;       // guarded by m_lock
    std::vector<std::string> m_requests; // guarded by m_lock
    std::thread m_thread;                // last, so that it starts when everything it uses exists
};

} // namespace testing_loopback
