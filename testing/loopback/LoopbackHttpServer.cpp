/*
 * Serves scripted HTTP answers to a test's client, one connection at a time, on one background
 * thread. The constructor opens the listener and the stop pipe before it starts that thread, which
 * then takes one queued answer for each request head it has read in full. The test and the thread
 * share the answer queue and the request list under one mutex, and a condition variable announces
 * new requests. Destruction writes to the stop pipe, which the thread polls beside the socket it
 * waits on, and joins the thread before it closes the descriptors.
 */
#include "testing/loopback/LoopbackHttpServer.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_loopback {

namespace {

constexpr const char *kEndOfHead = "\r\n\r\n";

// A listening TCP socket bound to the loopback address of the family; its port goes to *port.
int ListenLoopback(bool ipv6, unsigned short *port)
{
    const int s = ::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        throw std::runtime_error("loopback HTTP server: cannot create a socket");
    // The zeroed storage leaves the port at 0, which asks the system for a free one; getsockname
    // below reads back the choice.
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ipv6) {
        auto *address = reinterpret_cast<sockaddr_in6 *>(&storage);
        address->sin6_family = AF_INET6;
        address->sin6_addr = in6addr_loopback;
        length = sizeof *address;
    } else {
        auto *address = reinterpret_cast<sockaddr_in *>(&storage);
        address->sin_family = AF_INET;
        address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *address;
    }
    // Once listen succeeds the kernel queues connections, so a client may connect before the
    // serving thread first accepts.
    if (::bind(s, reinterpret_cast<sockaddr *>(&storage), length) != 0 || ::listen(s, 16) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr *>(&storage), &length) != 0) {
        ::close(s);
        throw std::runtime_error("loopback HTTP server: cannot listen on the loopback address");
    }
    *port = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6 *>(&storage)->sin6_port
                       : reinterpret_cast<sockaddr_in *>(&storage)->sin_port);
    return s;
}

void SendAll(int socket, const std::string &bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // A send may take only part of the bytes, hence the offset. MSG_NOSIGNAL makes writing to
        // a closed peer an error, where SIGPIPE would by default end the test process.
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(const char *host) : m_ipv6(std::strchr(host, ':') != nullptr)
{
    m_listener = ListenLoopback(m_ipv6, &m_port);
    if (::pipe2(m_stopPipe, O_CLOEXEC) != 0) {
        ::close(m_listener);
        throw std::runtime_error("loopback HTTP server: cannot create a pipe");
    }
    m_thread = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // The byte is never read back, so the pipe stays readable and later waits see the stop too.
    const char stop = 1;
    (void)!::write(m_stopPipe[1], &stop, 1);
    m_thread.join();
    ::close(m_listener);
    ::close(m_stopPipe[0]);
    ::close(m_stopPipe[1]);
}

std::string LoopbackHttpServer::Origin() const
{
    return std::string("http://") + (m_ipv6 ? "[::1]" : "127.0.0.1") + ":" + std::to_string(m_port);
}

void LoopbackHttpServer::Answer(std::string response)
{
    AnswerAfter(std::chrono::milliseconds{0}, std::move(response));
}

void LoopbackHttpServer::AnswerAfter(std::chrono::milliseconds delay, std::string response)
{
    std::lock_guard lock(m_lock);
    m_answers.push_back({std::move(response), delay});
}

void LoopbackHttpServer::AnswerNothing() { Answer({}); }

std::string LoopbackHttpServer::Redirect(int status, const std::string &headerLines)
{
    return "HTTP/1.1 " + std::to_string(status) + " Redirect\r\n" + headerLines +
           "Content-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string LoopbackHttpServer::Ok()
{
    // Content-Length counts "<p/>" and its line end: 4 + 2 = 6.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 6\r\nConnection: close\r\n\r\n<p/>\r\n";
}

std::vector<std::string> LoopbackHttpServer::Requests() const
{
    std::lock_guard lock(m_lock);
    return m_requests;
}

bool LoopbackHttpServer::WaitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, testing_support::Scaled(timeout), [&] { return m_requests.size() >= count; });
}

bool LoopbackHttpServer::WaitReadable(int socket, int timeoutMs) const
{
    pollfd fds[2] = {{socket, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        // The stop wins even when the socket is ready as well. Hang-ups and errors also count as
        // ready, so that the call that follows reports them.
        return n > 0 && fds[1].revents == 0 && fds[0].revents != 0;
    }
}

void LoopbackHttpServer::Serve()
{
    while (WaitReadable(m_listener, -1)) {
        const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        ServeConnection(connection);
        ::close(connection);
    }
}

void LoopbackHttpServer::ServeConnection(int socket)
{
    // Bounds each wait for more bytes, not the reading of the whole head.
    const int readBoundMs = static_cast<int>(testing_support::Prompt().count());
    std::string head;
    char buffer[4096];
    // The whole head is searched after each read, since the blank line that ends it may be split
    // between two reads.
    while (head.find(kEndOfHead) == std::string::npos) {
        if (!WaitReadable(socket, readBoundMs))
            return;
        const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            return;
        head.append(buffer, static_cast<std::size_t>(n));
    }
    SAnswer answer{Ok()};
    {
        // Recording the request and taking its answer under one lock keeps the two in step. A
        // waiter may wake before the answer has been sent.
        std::lock_guard lock(m_lock);
        // The + 2 keeps the last header's line end and drops the blank line: in "GET /
        // HTTP/1.1\r\nHost: a\r\n\r\n" the match is at 23, so 25 characters are kept.
        m_requests.push_back(head.substr(0, head.find(kEndOfHead) + 2));
        if (!m_answers.empty()) {
            answer = std::move(m_answers.front());
            m_answers.pop_front();
        }
        m_changed.notify_all();
    }
    if (answer.delay.count() > 0) {
        // Only the server's stop ends the delay early; the client's going does not.
        pollfd stop{m_stopPipe[0], POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + answer.delay;
        // The time left is worked out again after each poll, so an interrupted wait does not start
        // over: a 500 ms delay interrupted after 200 ms goes on for about 300.
        for (auto left = answer.delay; left.count() > 0;
             left = std::chrono::duration_cast<std::chrono::milliseconds>(until -
                                                                          std::chrono::steady_clock::now())) {
            const int n = ::poll(&stop, 1, static_cast<int>(left.count()));
            if (n > 0)
                return;
            if (n < 0 && errno != EINTR)
                break;
        }
    }
    if (answer.response.empty()) {
        // Held until the client gives up or the server goes.
        while (WaitReadable(socket, -1) && ::recv(socket, buffer, sizeof buffer, 0) > 0) {
        }
        return;
    }
    SendAll(socket, answer.response);
    ::shutdown(socket, SHUT_WR);
}

} // namespace testing_loopback
