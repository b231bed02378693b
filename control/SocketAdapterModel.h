#pragma once
// Where the socket adapter is connected: its state (0 not connected, 2 connected), the host and
// the port text. No observers; the adapter guards it.

#include <string>

class CSocketAdapterModel {
public:
    enum { kNotConnected = 0, kConnected = 2 };

    int GetState() const { return m_state; }
    void SetState(int state) { m_state = state; }
    std::string GetHost() const { return m_host; }
    std::string GetPort() const { return m_port; }
    void SetServer(const std::string &host, const std::string &port)
    {
        m_host = host;
        m_port = port;
    }
    void Reset()
    {
        m_state = kNotConnected;
        m_host.clear();
        m_port.clear();
    }

private:
    int m_state = kNotConnected;
    std::string m_host;
    std::string m_port;
};
