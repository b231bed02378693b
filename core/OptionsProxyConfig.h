#pragma once
// Proxy options of the update check's HTTP fetch (the telephony connection never uses them).
// A plain record. The plain password lives in memory only; the registry holds the encrypted
// form, and the application controller converts between the two.

#include <string>

class COptionsProxyConfig {
public:
    bool GetUseProxy() const { return m_useProxy; }
    void SetUseProxy(bool value) { m_useProxy = value; }
    std::string GetProxyServer() const { return m_proxyServer; }
    void SetProxyServer(const std::string &value) { m_proxyServer = value; }
    std::string GetProxyPort() const { return m_proxyPort; }
    void SetProxyPort(const std::string &value) { m_proxyPort = value; }
    std::string GetProxyUsername() const { return m_proxyUsername; }
    void SetProxyUsername(const std::string &value) { m_proxyUsername = value; }
    std::string GetProxyPassword() const { return m_proxyPassword; }
    void SetProxyPassword(const std::string &value) { m_proxyPassword = value; }
    std::string GetStoredProxyPassword() const { return m_storedProxyPassword; }
    void SetStoredProxyPassword(const std::string &value) { m_storedProxyPassword = value; }
    int GetProxyType() const { return m_proxyType; }
    void SetProxyType(int value) { m_proxyType = value; }

private:
    bool m_useProxy = false;
    std::string m_proxyServer;
    std::string m_proxyPort;
    std::string m_proxyUsername;
    std::string m_proxyPassword;
    std::string m_storedProxyPassword;
    // 0 SOCKS4, 1 SOCKS4A, 2 SOCKS5, 3 HTTP/1.1; 0 until the settings store sets it.
    int m_proxyType = 0;
};
