#pragma once
#include <openssl/ssl.h>

#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace telephony_test {

// A TLS client on a loopback connection. Without a CA file it trusts whatever the server
// presents; with one, the server's chain must lead to that CA and name "localhost".
class TlsClient {
public:
    explicit TlsClient(unsigned short port, const std::string &caFile = "")
        : m_context(SSL_CTX_new(TLS_client_method())),
          m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (!caFile.empty()) {
            SSL_CTX_set_verify(m_context, SSL_VERIFY_PEER, nullptr);
            SSL_CTX_load_verify_locations(m_context, caFile.c_str(), nullptr);
        }
        m_ssl = SSL_new(m_context);
        if (!caFile.empty())
            SSL_set1_host(m_ssl, "localhost");
        m_open = ::connect(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                 SSL_set_fd(m_ssl, m_socket) == 1 && SSL_connect(m_ssl) == 1;
    }
    ~TlsClient()
    {
        SSL_free(m_ssl);
        SSL_CTX_free(m_context);
        if (m_socket >= 0)
            ::close(m_socket);
    }
    TlsClient(const TlsClient &) = delete;
    TlsClient &operator=(const TlsClient &) = delete;

    bool IsOpen() const { return m_open; }
    bool Send(const std::string &text)
    {
        return SSL_write(m_ssl, text.data(), int(text.size())) == int(text.size());
    }
    // Reads until what arrived holds `text`; false when the connection ended first.
    bool ReadUntil(const std::string &text)
    {
        std::string arrived;
        char buffer[4096];
        int got;
        while (arrived.find(text) == std::string::npos) {
            if ((got = SSL_read(m_ssl, buffer, sizeof buffer)) <= 0)
                return false;
            arrived.append(buffer, std::size_t(got));
        }
        return true;
    }
    // Drops the connection with a reset, unread data and all.
    void Reset()
    {
        const linger noLinger{1, 0};
        ::setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger);
        ::close(m_socket);
        m_socket = -1;
    }

private:
    SSL_CTX *m_context;
    SSL *m_ssl = nullptr;
    int m_socket;
    bool m_open = false;
};

} // namespace telephony_test
