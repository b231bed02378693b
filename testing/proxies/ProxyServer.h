#pragma once
// Real proxy servers for tests, each started as a child process on a free loopback port with a
// configuration written by the test, and stopped (by its process id) when the object goes:
//  - dante-server: SOCKS4 and SOCKS5 without authentication;
//  - microsocks: SOCKS5 with user name and password;
//  - tinyproxy: HTTP CONNECT with Basic authorization, to one allowed target port.
// They only accept clients from and connect to 127.0.0.0/8.

#include <memory>
#include <string>
#include <vector>

namespace testing_proxies {

class ProxyServer {
public:
    static std::unique_ptr<ProxyServer> StartDante();
    static std::unique_ptr<ProxyServer> StartMicrosocks(const std::string &user, const std::string &password);
    static std::unique_ptr<ProxyServer> StartTinyproxy(const std::string &user, const std::string &password,
                                                       unsigned short connectPort);
    ~ProxyServer();
    ProxyServer(const ProxyServer &) = delete;
    ProxyServer &operator=(const ProxyServer &) = delete;

    unsigned short Port() const { return m_port; }
    // What the proxy wrote to its output so far (for failure messages).
    std::string Output() const;

private:
    ProxyServer();
    // Writes `name` into the proxy's folder; returns its path.
    std::string WriteFile(const std::string &name, const std::string &content) const;
    // Runs the program and waits until it accepts connections on the port.
    void Start(const std::string &program, const std::vector<std::string> &arguments);

    std::string m_folder;
    unsigned short m_port = 0;
    int m_pid = -1;
};

} // namespace testing_proxies
