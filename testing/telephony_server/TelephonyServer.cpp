#include "testing/telephony_server/TelephonyServer.h"
#include "testing/telephony_server/KTPEvents.h"
#include "testing/support/Deadline.h"

#include "testing/tls/TlsServerSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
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

// The address the simulator listens on, as clients are given it.
constexpr const char *kListenAddress = "127.0.0.1";

// A listening socket on the loopback interface, with the port the system chose.
int Listen(unsigned short &port)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, kListenAddress, &address.sin_addr);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        listen(listener, 8) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        throw std::runtime_error("telephony server: cannot listen on the loopback interface");
    port = ntohs(address.sin_port);
    return listener;
}

} // namespace

testing_tls::TestIdentity TelephonyServer::Identity(const testing_tls::TestCertificates &authority)
{
    return authority.Issue(std::vector<std::string>{"localhost", kListenAddress});
}

// One client connection: the plain socket, or a TLS session over it.
class TelephonyServer::Stream {
public:
    Stream(int socket, SSL_CTX *context) : m_socket(socket)
    {
        if (context)
            m_session = std::make_unique<testing_tls::TlsServerSession>(socket, context);
    }
    ~Stream()
    {
        m_session.reset();
        close(m_socket);
    }
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // The TLS handshake; true at once for a plain connection.
    bool Begin() { return !m_session || m_session->Handshake(); }
    // The count of bytes received, or 0 once the connection has ended.
    int Receive(char *buffer, int size)
    {
        if (m_session)
            return m_session->Receive(buffer, size);
        const ssize_t count = recv(m_socket, buffer, static_cast<std::size_t>(size), 0);
        return count > 0 ? static_cast<int>(count) : 0;
    }
    bool Send(const std::string &bytes)
    {
        if (m_session)
            return m_session->Send(bytes);
        for (std::size_t sent = 0; sent < bytes.size();) {
            const ssize_t count = send(m_socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                return false;
            sent += static_cast<std::size_t>(count);
        }
        return true;
    }
    // Ends the connection; a Receive in progress returns.
    void Shut()
    {
        if (m_session) {
            m_session->Stop();
            m_session->Close();
        } else {
            shutdown(m_socket, SHUT_RDWR);
        }
    }

    // The nonces this connection was given and has not signed with (the scenario's Answer reads
    // and changes them under its lock).
    TelephonyScenario::SConnectionNonces nonces;

private:
    int m_socket;
    std::unique_ptr<testing_tls::TlsServerSession> m_session;
};

TelephonyServer::TelephonyServer(SAccount account) : m_scenario(std::move(account))
{
    m_listener = Listen(m_port);
    m_acceptor = std::thread([this] { Accept(); });
}

TelephonyServer::TelephonyServer(SAccount account, const testing_tls::TestIdentity &identity)
    : m_scenario(std::move(account)), m_context(testing_tls::NewServerContext(identity))
{
    m_listener = Listen(m_port);
    m_secureListener = Listen(m_securePort);
    m_acceptor = std::thread([this] { Accept(); });
}

TelephonyServer::~TelephonyServer()
{
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        for (const auto &connection : m_connections)
            connection->Shut();
    }
    m_changed.notify_all(); // ends a pause before an answer
    m_acceptor.join();
    for (std::thread &server : m_servers)
        server.join();
    m_connections.clear();
    close(m_listener);
    if (m_secureListener >= 0)
        close(m_secureListener);
    SSL_CTX_free(m_context);
}

void TelephonyServer::Accept()
{
    pollfd listeners[] = {{m_listener, POLLIN, 0}, {m_secureListener, POLLIN, 0}};
    const nfds_t count = m_secureListener >= 0 ? 2 : 1;
    for (;;) {
        if (poll(listeners, count, 50) < 0)
            return;
        std::lock_guard lock(m_lock);
        if (m_stopping)
            return;
        for (nfds_t i = 0; i < count; ++i) {
            if (!(listeners[i].revents & POLLIN))
                continue;
            const int socket = accept4(listeners[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (socket < 0)
                continue;
            // An answer of several documents leaves at once: without this the second document
            // waits for the client's delayed acknowledgement of the first.
            const int noDelay = 1;
            setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
            auto stream = std::make_shared<Stream>(socket, i == 1 ? m_context : nullptr);
            m_connections.push_back(stream);
            m_servers.emplace_back([this, stream] { Serve(*stream); });
        }
    }
}

void TelephonyServer::Serve(Stream &stream)
{
    if (!stream.Begin())
        return;
    std::string pending;
    char buffer[4096];
    while (const int count = stream.Receive(buffer, sizeof buffer)) {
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
            PauseBeforeAnswering();
            for (const std::string &answer : m_scenario.Answer(document, stream.nonces))
                SendDocument(stream, answer);
        }
    }
    // The client has ended its side (or the connection failed): end ours too, as a server does,
    // so that a client closing after its last document does not wait out its close bound.
    stream.Shut();
}

void TelephonyServer::DelayAnswers(std::function<std::chrono::milliseconds()> delay)
{
    std::lock_guard lock(m_lock);
    m_answerDelay = std::move(delay);
}

void TelephonyServer::PauseBeforeAnswering()
{
    std::chrono::milliseconds pause{0};
    {
        std::lock_guard lock(m_lock);
        if (m_answerDelay)
            pause = m_answerDelay();
    }
    // The simulated server's own slowness, not a test's wait.
    std::unique_lock lock(m_lock);
    m_changed.wait_for(lock, pause, [this] { return m_stopping; });
}

bool TelephonyServer::SendDocument(Stream &stream, const std::string &document)
{
    std::lock_guard lock(m_sendLock);
    return stream.Send(document + '\0');
}

bool TelephonyServer::ReportDoNotDisturb(bool on)
{
    m_scenario.Services().SetServiceAnswer("UserDoNotDisturbGetRequest", std::string("<isActive>") +
                                                                             (on ? "true" : "false") +
                                                                             "</isActive><ringSplash>false</ringSplash>");
    SProfileUpdate profile;
    if (!Push(ProfileUpdateDocument(profile)))
        return false;
    profile.dnd = true;
    return Push(ProfileUpdateDocument(profile));
}

std::shared_ptr<TelephonyServer::Stream> TelephonyServer::Newest() const
{
    std::lock_guard lock(m_lock);
    return m_connections.empty() ? nullptr : m_connections.back();
}

bool TelephonyServer::Push(const std::string &document)
{
    const std::shared_ptr<Stream> stream = Newest();
    return stream && SendDocument(*stream, document);
}

bool TelephonyServer::AnswerReceived(const std::string &command)
{
    // Answered as the documents of the connection the answers go to.
    const std::shared_ptr<Stream> stream = Newest();
    if (!stream)
        return false;
    bool answered = false;
    for (const std::string &document : Received()) {
        if (document.find(command) == std::string::npos)
            continue;
        for (const std::string &answer : m_scenario.Answer(document, stream->nonces))
            if (!SendDocument(*stream, answer))
                return false;
        answered = true;
    }
    return answered;
}

void TelephonyServer::DropConnections()
{
    std::lock_guard lock(m_lock);
    for (const auto &connection : m_connections)
        connection->Shut();
}

std::vector<std::string> TelephonyServer::Received() const
{
    std::lock_guard lock(m_lock);
    return m_received;
}

bool TelephonyServer::WaitForReceived(const std::string &text, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_lock);
    return m_changed.wait_for(lock, testing_support::Scaled(timeout), [&] {
        for (const std::string &document : m_received) {
            if (document.find(text) != std::string::npos)
                return true;
        }
        return false;
    });
}

} // namespace testing_telephony
