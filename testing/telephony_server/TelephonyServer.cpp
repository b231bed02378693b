#include "testing/telephony_server/TelephonyServer.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_telephony {

namespace {

// The end of the first whole document in `text` (npos when none has arrived yet).
std::size_t DocumentEnd(const std::string &text)
{
    for (const std::string tag : {"</c:QuorvelDocument>", "</QuorvelDocument>"}) {
        if (std::size_t at = text.find(tag); at != std::string::npos)
            return at + tag.size();
    }
    return std::string::npos;
}

} // namespace

TelephonyServer::TelephonyServer(SAccount account) : m_scenario(std::move(account))
{
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(m_listener, 8) != 0 ||
        getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("telephony server: cannot listen on the loopback interface");
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { Accept(); });
}

TelephonyServer::~TelephonyServer()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        for (int connection : m_connections)
            shutdown(connection, SHUT_RDWR);
    }
    shutdown(m_listener, SHUT_RDWR);
    m_acceptor.join();
    for (std::thread &server : m_servers)
        server.join();
    for (int connection : m_connections)
        close(connection);
    close(m_listener);
}

void TelephonyServer::Accept()
{
    for (;;) {
        pollfd waiting{m_listener, POLLIN, 0};
        if (poll(&waiting, 1, 50) < 0)
            return;
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        if (!(waiting.revents & POLLIN))
            continue;
        int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        m_connections.push_back(connection);
        m_servers.emplace_back([this, connection] { Serve(connection); });
    }
}

void TelephonyServer::Serve(int socket)
{
    std::string pending;
    char buffer[4096];
    for (;;) {
        ssize_t count = recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0)
            return;
        pending.append(buffer, static_cast<std::size_t>(count));
        for (std::size_t end = DocumentEnd(pending); end != std::string::npos; end = DocumentEnd(pending)) {
            std::string document = pending.substr(0, end);
            pending.erase(0, end);
            document.erase(0, document.find('<'));
            {
                std::lock_guard lock(m_lock);
                m_received.push_back(document);
            }
            m_changed.notify_all();
            for (const std::string &answer : m_scenario.Answer(document))
                SendDocument(socket, answer);
        }
    }
}

bool TelephonyServer::SendDocument(int socket, const std::string &document)
{
    std::lock_guard lock(m_sendLock);
    const std::string framed = document + '\0';
    for (std::size_t sent = 0; sent < framed.size();) {
        ssize_t count = send(socket, framed.data() + sent, framed.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

bool TelephonyServer::Push(const std::string &document)
{
    int socket = -1;
    {
        std::lock_guard lock(m_lock);
        if (m_connections.empty())
            return false;
        socket = m_connections.back();
    }
    return SendDocument(socket, document);
}

std::vector<std::string> TelephonyServer::Received() const
{
    std::lock_guard lock(m_lock);
    return m_received;
}

bool TelephonyServer::WaitForReceived(const std::string &text, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, timeout, [&] {
        for (const std::string &document : m_received) {
            if (document.find(text) != std::string::npos)
                return true;
        }
        return false;
    });
}

} // namespace testing_telephony
