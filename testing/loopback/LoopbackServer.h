#pragma once
// A TCP server on 127.0.0.1 (a port of the system's choosing) that tests script: it accepts a
// connection and, on a thread of its own, sends chunks, waits, holds the connection open and
// closes it, step by step, while it records everything the client sends. Tests can also accept
// and drive a connection from their own thread.
//
//   LoopbackServer server;
//   server.Run(LoopbackScript().Send("<a>1</Quor").Wait(20ms).Send("velDocument>").Hold());
//   socket.Open(server.Address().Get(), "127.0.0.1", ...);
//
// The server works on plain POSIX sockets, independent of the layer the tests exercise.

#include "testing/support/Deadline.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct addrinfo;

namespace testing_loopback {

using namespace std::chrono_literals;

// How long the fixture waits for anything a test expects to happen, before the run's scaling
// (testing/support/Deadline.h): every wait here scales the bound it is given.
inline constexpr std::chrono::milliseconds kDefaultTimeout = testing_support::kPrompt;

// A TCP socket bound to 127.0.0.1 on a port of the system's choosing; its port goes to *port.
// Throws std::runtime_error when it cannot be made.
int BindLoopback(unsigned short *port);

// A resolved stream address of the loopback interface, as the connection code takes it.
class LoopbackAddress {
public:
    explicit LoopbackAddress(unsigned short port, const char *host = "127.0.0.1");
    ~LoopbackAddress();
    LoopbackAddress(LoopbackAddress &&other) noexcept;
    LoopbackAddress &operator=(LoopbackAddress &&) = delete;
    LoopbackAddress(const LoopbackAddress &) = delete;
    LoopbackAddress &operator=(const LoopbackAddress &) = delete;

    const addrinfo *Get() const { return m_list; }

private:
    addrinfo *m_list = nullptr;
};

// A loopback port on which nothing listens (held bound, so no one else takes it): connecting
// to it is refused.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;
    unsigned short Port() const { return m_port; }

private:
    int m_socket = -1;
    unsigned short m_port = 0;
};

// One accepted connection, seen from the server's side. Everything the client sends is
// recorded from the moment of accepting.
class LoopbackConnection {
public:
    // A connection made not `reading` takes nothing from the client until ResumeReading, as a
    // stalled server does: the client's sends fill the socket buffers and then block.
    explicit LoopbackConnection(int socket, bool reading = true);
    ~LoopbackConnection();
    LoopbackConnection(const LoopbackConnection &) = delete;
    LoopbackConnection &operator=(const LoopbackConnection &) = delete;

    // Sends all of the bytes; false when the connection is closed or the send fails.
    bool Send(std::string_view bytes);
    // Closes the connection: the client reads the end of the stream, and a later write of the
    // client is answered with a reset.
    void Close();
    // Resets the connection (the client's receive fails with a connection reset).
    void Abort();

    void ResumeReading();

    std::string Received() const;
    // Waits until the bytes received so far contain `text`.
    bool WaitForReceived(std::string_view text, std::chrono::milliseconds timeout = kDefaultTimeout) const;
    // Waits until the client has closed its side (or the connection is closed here).
    bool WaitForPeerClose(std::chrono::milliseconds timeout = kDefaultTimeout) const;

private:
    void Record();
    void Shut(bool reset);
    void ShutOnce(bool reset);

    std::mutex m_sendLock; // serialises sends and the close of the descriptor
    int m_socket;
    std::once_flag m_shut;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::string m_received; // guarded by m_lock
    bool m_ended = false;   // guarded by m_lock: no more bytes will be recorded
    bool m_reading;         // guarded by m_lock
    bool m_shutting = false; // guarded by m_lock
    std::thread m_recorder; // last, so that it starts when everything it uses exists
};

class LoopbackServer;

// The steps a server runs, in order, against one connection.
class LoopbackScript {
public:
    using Step = std::function<bool(LoopbackServer &, LoopbackConnection &)>;

    LoopbackScript &Send(std::string bytes);
    LoopbackScript &Wait(std::chrono::milliseconds duration);
    // Waits until the client has sent `text` (the script ends when it does not arrive in time).
    LoopbackScript &WaitForReceived(std::string text, std::chrono::milliseconds timeout = kDefaultTimeout);
    // Keeps the connection as it is until the test calls LoopbackServer::Release.
    LoopbackScript &Hold();
    LoopbackScript &Close();
    LoopbackScript &Abort();
    // A step of the test's own; returning false ends the script.
    LoopbackScript &Do(Step step);

private:
    friend class LoopbackServer;
    std::vector<Step> m_steps;
};

class LoopbackServer {
public:
    LoopbackServer();
    // Releases a hold, stops the script and closes every connection.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer &) = delete;
    LoopbackServer &operator=(const LoopbackServer &) = delete;

    unsigned short Port() const { return m_port; }
    LoopbackAddress Address() const { return LoopbackAddress(m_port); }

    // Accepts the next connection on the server's thread and runs the script on it. A script
    // still running from an earlier Run is waited for first.
    void Run(LoopbackScript script);
    // Waits until the script of the last Run has run all its steps (or ended early).
    bool WaitForScript(std::chrono::milliseconds timeout = kDefaultTimeout);
    // Ends the current Hold step (and any later one).
    void Release();
    // The connection the last Run accepted, waiting for it to be accepted; null on time-out.
    std::shared_ptr<LoopbackConnection>
    WaitForConnection(std::chrono::milliseconds timeout = kDefaultTimeout);
    // Accepts a connection on the calling thread, without a script; null on time-out. With
    // `reading` false the connection reads nothing until its ResumeReading.
    std::shared_ptr<LoopbackConnection> Accept(std::chrono::milliseconds timeout = kDefaultTimeout,
                                               bool reading = true);

    // For script steps: sleeps for `duration` or until the server stops; false when it stopped.
    bool Sleep(std::chrono::milliseconds duration);
    // For script steps: waits until Release or the server stops; false when it stopped.
    bool WaitForRelease();

private:
    void RunScript(LoopbackScript script);
    void JoinScript();

    int m_listener = -1;
    unsigned short m_port = 0;
    std::thread m_script;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stopping = false;                                        // guarded by m_lock
    bool m_released = false;                                        // guarded by m_lock
    bool m_scriptDone = true;                                       // guarded by m_lock
    std::shared_ptr<LoopbackConnection> m_current;                  // guarded by m_lock
    std::vector<std::shared_ptr<LoopbackConnection>> m_connections; // guarded by m_lock
};

} // namespace testing_loopback
