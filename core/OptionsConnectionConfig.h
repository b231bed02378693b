/*
 * Carries the connection options as typed, without parsing or checking them; whoever opens the
 * connection has to do both.
 */
#pragma once
// Telephony server connection options. Ports are kept as the decimal text the user typed.

#include <string>

class COptionsConnectionConfig {
public:
    COptionsConnectionConfig() = default;
    COptionsConnectionConfig(const COptionsConnectionConfig &) = default;
    COptionsConnectionConfig &operator=(const COptionsConnectionConfig &) = default;
    virtual ~COptionsConnectionConfig() = default;

    std::string GetHostAddress() const { return m_hostAddress; }
    void SetHostAddress(const std::string &value) { m_hostAddress = value; }
    // May be empty or not a number, since the setter accepts any text.
    std::string GetHostPort() const { return m_hostPort; }
    void SetHostPort(const std::string &value) { m_hostPort = value; }
    std::string GetSecureHostPort() const { return m_secureHostPort; }
    void SetSecureHostPort(const std::string &value) { m_secureHostPort = value; }
    // Does not change what the port getters return: both ports are kept side by side, so the
    // caller picks one by this flag and switching it loses neither.
    bool GetUseSecureConn() const { return m_useSecureConn; }
    void SetUseSecureConn(bool value) { m_useSecureConn = value; }
    char GetFeatureState() const { return m_featureState; }
    void SetFeatureState(char value) { m_featureState = value; }

private:
    std::string m_hostAddress;
    std::string m_hostPort;
    std::string m_secureHostPort;
    bool m_useSecureConn = false;
    // Zero until set; any character is accepted.
    char m_featureState = 0;
};
