/*
 * Plays the server's side of TCP connections for tests, either step by step from a script on its
 * own thread or driven directly by the test. A script is a list of functions that LoopbackServer
 * runs in order on the connection it accepts, until one returns false. Each connection has a
 * second thread that records incoming bytes, while sending happens on the caller's thread. Waits
 * rest on a condition variable in the server or in the connection, so a change to the state they
 * test must be made under that object's mutex and then announced. Destroying the server stops the
 * script first and lets go of the connections after that.
 */
#include "testing/loopback/LoopbackServer.h"
#include "testing/support/Deadline.h"

#include <cerrno>
#include <stdexcept>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_loopback {

int BindLoopback(unsigned short *port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        throw std::runtime_error("loopback fixture: cannot create a socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname then writes the chosen port into the same
    // structure.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(s);
        throw std::runtime_error("loopback fixture: cannot bind to 127.0.0.1");
    }
    *port = ntohs(address.sin_port);
    return s;
}

LoopbackAddress::LoopbackAddress(unsigned short port, const char *host)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // Numeric host and port only, so no name lookup takes place and a host name makes the
    // constructor throw.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    if (::getaddrinfo(host, std::to_string(port).c_str(), &hints, &m_list) != 0)
        throw std::runtime_error(std::string("loopback fixture: cannot resolve ") + host);
}

LoopbackAddress::~LoopbackAddress()
{
    if (m_list)
        ::freeaddrinfo(m_list);
}

LoopbackAddress::LoopbackAddress(LoopbackAddress &&other) noexcept : m_list(other.m_list)
{
    // Leaves the source empty, so that the list is freed once.
    other.m_list = nullptr;
}

// The socket is bound but never put into listening, which is what makes connections to it fail.
RefusingPort::RefusingPort() { m_socket = BindLoopback(&m_port); }

RefusingPort::~RefusingPort() { ::close(m_socket); }

// --- LoopbackConnection ---

LoopbackConnection::LoopbackConnection(int socket, bool reading)
    : m_socket(socket), m_reading(reading), m_recorder([this] { Record(); })
{
}

void LoopbackConnection::ResumeReading()
{
    std::lock_guard lock(m_lock);
    m_reading = true;
    m_changed.notify_all();
}

LoopbackConnection::~LoopbackConnection() { Close(); }

void LoopbackConnection::Record()
{
    {
        std::unique_lock lock(m_lock);
        // A connection that is not reading waits here. Shutting must end the wait too, or the join
        // in ShutOnce would never return.
        m_changed.wait(lock, [this] { return m_reading || m_shutting; });
    }
    char buffer[4096];
    for (;;) {
        // No lock is held while receiving, so tests can look at the recorded bytes while the
        // client is silent.
        const ssize_t received = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (received < 0 && errno == EINTR)
            continue;
        std::lock_guard lock(m_lock);
        // An error counts as the end of the stream, just as an orderly close does.
        if (received <= 0) {
            m_ended = true;
            m_changed.notify_all();
            return;
        }
        m_received.append(buffer, static_cast<std::size_t>(received));
        m_changed.notify_all();
    }
}

bool LoopbackConnection::Send(std::string_view bytes)
{
    // Held for the whole message, so two senders cannot mix their bytes and the descriptor is not
    // closed in the middle of a send.
    std::lock_guard lock(m_sendLock);
    while (!bytes.empty()) {
        if (m_socket < 0)
            return false;
        const ssize_t sent = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void LoopbackConnection::Close() { Shut(false); }

void LoopbackConnection::Abort() { Shut(true); }

void LoopbackConnection::Shut(bool reset)
{
    // Only the first Close or Abort takes effect: Close after Abort, or the destructor after
    // either, does nothing. A concurrent second caller waits until the first has finished.
    std::call_once(m_shut, [this, reset] { ShutOnce(reset); });
}

void LoopbackConnection::ShutOnce(bool reset)
{
    if (reset) {
        // Closing with a zero linger time sends a reset; shutting down only the receiving side
        // wakes the recorder without sending an orderly end first.
        const linger noLinger{1, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
    }
    ::shutdown(m_socket, reset ? SHUT_RD : SHUT_RDWR);
    {
        std::lock_guard lock(m_lock);
        m_shutting = true;
        m_changed.notify_all();
    }
    // The recorder uses the descriptor without the send lock, so it must have ended before the
    // descriptor is closed; otherwise it could read from an unrelated socket given the same
    // number. Joining here also means a step or test must not hold m_lock while closing.
    m_recorder.join();
    std::lock_guard lock(m_sendLock);
    ::close(m_socket);
    // The -1 makes a later Send return false instead of writing to a closed descriptor.
    m_socket = -1;
}

std::string LoopbackConnection::Received() const
{
    std::lock_guard lock(m_lock);
    return m_received;
}

bool LoopbackConnection::WaitForReceived(std::string_view text, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_lock);
    // Only what arrived since the last look (and a match straddling its end) is searched again,
    // so that waiting for the end of megabytes costs no more than receiving them.
    std::size_t from = 0;
    return m_changed.wait_for(lock, testing_support::Scaled(timeout), [&] {
        if (m_received.find(text, from) != std::string::npos)
            return true;
        // With 10 bytes received and a text of 4, the next search starts at 7: the last 3 bytes
        // could still begin a match. With fewer bytes than the text it starts at 0 again.
        from = m_received.size() >= text.size() ? m_received.size() - text.size() + 1 : 0;
        return false;
    });
}

bool LoopbackConnection::WaitForPeerClose(std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_lock);
    // m_ended is set by the recorder, so a connection that is not reading does not notice the
    // client's close until ResumeReading.
    return m_changed.wait_for(lock, testing_support::Scaled(timeout), [&] { return m_ended; });
}

// --- LoopbackScript ---

LoopbackScript &LoopbackScript::Do(Step step)
{
    m_steps.push_back(std::move(step));
    return *this;
}

LoopbackScript &LoopbackScript::Send(std::string bytes)
{
    // The bytes move into the step because it runs later, on the script's thread, when the
    // caller's string may be gone.
    return Do([bytes = std::move(bytes)](LoopbackServer &, LoopbackConnection &connection) {
        return connection.Send(bytes);
    });
}

LoopbackScript &LoopbackScript::Wait(std::chrono::milliseconds duration)
{
    return Do([duration](LoopbackServer &server, LoopbackConnection &) { return server.Sleep(duration); });
}

LoopbackScript &LoopbackScript::WaitForReceived(std::string text, std::chrono::milliseconds timeout)
{
    return Do([text = std::move(text), timeout](LoopbackServer &, LoopbackConnection &connection) {
        return connection.WaitForReceived(text, timeout);
    });
}

LoopbackScript &LoopbackScript::Hold()
{
    return Do([](LoopbackServer &server, LoopbackConnection &) { return server.WaitForRelease(); });
}

LoopbackScript &LoopbackScript::Close()
{
    return Do([](LoopbackServer &, LoopbackConnection &connection) {
        connection.Close();
        // Closing does not end the script, so later steps still run, though a Send among them
        // fails and ends it.
        return true;
    });
}

LoopbackScript &LoopbackScript::Abort()
{
    return Do([](LoopbackServer &, LoopbackConnection &connection) {
        connection.Abort();
        return true;
    });
}

// --- LoopbackServer ---

LoopbackServer::LoopbackServer()
{
    m_listener = BindLoopback(&m_port);
    if (::listen(m_listener, 16) != 0) {
        ::close(m_listener);
        throw std::runtime_error("loopback fixture: cannot listen");
    }
}

LoopbackServer::~LoopbackServer()
{
    {
        std::lock_guard lock(m_lock);
        // Ends the waits in Accept, Sleep and WaitForRelease, so the join below can finish; a step
        // busy with something else is waited for.
        m_stopping = true;
        m_changed.notify_all();
    }
    JoinScript();
    {
        std::lock_guard lock(m_lock);
        // Connections close here unless a test still holds a pointer to one, which then lives on
        // until that pointer goes.
        m_current.reset();
        m_connections.clear();
    }
    ::close(m_listener);
}

std::shared_ptr<LoopbackConnection> LoopbackServer::Accept(std::chrono::milliseconds timeout, bool reading)
{
    // A fixed deadline, so the short polls and failed accepts below do not lengthen the total
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + testing_support::Scaled(timeout);
    for (;;) {
        {
            std::lock_guard lock(m_lock);
            if (m_stopping)
                return nullptr;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return nullptr;
        // Short slices, so that a stopping server is noticed.
        pollfd ready{m_listener, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), 20))) <= 0)
            continue;
        const int accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted < 0)
            continue;
        auto connection = std::make_shared<LoopbackConnection>(accepted, reading);
        std::lock_guard lock(m_lock);
        // The list keeps the connection open until the server is destroyed, even if the caller
        // drops its pointer.
        m_connections.push_back(connection);
        return connection;
    }
}

void LoopbackServer::Run(LoopbackScript script)
{
    // A script in a Hold step must be released before the next Run, or this join waits for it
    // without end.
    JoinScript();
    {
        std::lock_guard lock(m_lock);
        // Reset before the thread starts, so that WaitForScript cannot return on the previous
        // script's result and an earlier Release does not end the new script's Hold.
        m_scriptDone = false;
        m_released = false;
        m_current.reset();
    }
    m_script = std::thread([this, script = std::move(script)]() mutable { RunScript(std::move(script)); });
}

void LoopbackServer::RunScript(LoopbackScript script)
{
    // The script runs only if a client connects in time. Either way m_scriptDone is set below,
    // which also frees those waiting for a connection.
    if (auto connection = Accept(std::chrono::minutes(10))) {
        {
            std::lock_guard lock(m_lock);
            m_current = connection;
            m_changed.notify_all();
        }
        for (auto &step : script.m_steps)
            if (!step(*this, *connection))
                break;
    }
    std::lock_guard lock(m_lock);
    m_scriptDone = true;
    m_changed.notify_all();
}

void LoopbackServer::JoinScript()
{
    if (m_script.joinable())
        m_script.join();
}

bool LoopbackServer::WaitForScript(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_lock);
    // True at once when no script was ever run, as m_scriptDone starts out true.
    return m_changed.wait_for(lock, testing_support::Scaled(timeout), [this] { return m_scriptDone; });
}

void LoopbackServer::Release()
{
    std::lock_guard lock(m_lock);
    // The flag stays set until the next Run, so a Release that comes before the script reaches its
    // Hold is not lost.
    m_released = true;
    m_changed.notify_all();
}

std::shared_ptr<LoopbackConnection> LoopbackServer::WaitForConnection(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_lock);
    // A finished script ends the wait too: if it accepted nothing the result is null without
    // waiting out the time limit.
    m_changed.wait_for(lock, testing_support::Scaled(timeout), [this] { return m_current != nullptr || m_scriptDone; });
    return m_current;
}

bool LoopbackServer::Sleep(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_lock);
    // The duration is used as given, without scaling. The wait returns true only for a stop, hence
    // the negation.
    return !m_changed.wait_for(lock, duration, [this] { return m_stopping; });
}

bool LoopbackServer::WaitForRelease()
{
    std::unique_lock lock(m_lock);
    m_changed.wait(lock, [this] { return m_released || m_stopping; });
    // A stop takes precedence over a release, so the script ends instead of going on to its next
    // step.
    return !m_stopping;
}

} // namespace testing_loopback
