#pragma once
// An asynchronous TCP client socket that reaches its target directly or through a proxy:
// SOCKS4, SOCKS4A, SOCKS5 (optionally with user name and password) or an HTTP/1.1 proxy with
// CONNECT (optionally with Basic authorization). It runs the proxy handshake itself inside its
// connect and receive notifications; while the handshake runs the owner's Send and Receive fail
// with WSAEWOULDBLOCK, and once the operation is back to none the owner uses the socket as a
// plain connection to the target. SOCKS tunnels announce themselves with OnSend(0); an HTTP
// tunnel is ready when the operation is none after the base OnReceive. A failed handshake closes
// the socket and calls OnProxyOperationFailed.
//
// The owner overrides OnConnect and OnReceive and calls these first.

#include "platform/ui/AsyncSocket.h"

#include <string>
#include <vector>

class CAsyncProxySocket : public CAsyncSocket {
public:
    enum EProxyType { kNoProxy = 0, kSocks4 = 1, kSocks4a = 2, kSocks5 = 3, kHttp11 = 4 };
    enum EProxyOperation { kOperationNone = 0, kOperationConnect = 1 };

    CAsyncProxySocket() = default;
    ~CAsyncProxySocket() override;

    void SetProxy(int type);
    void SetProxy(int type, const std::string &host, int port);
    void SetProxy(int type, const std::string &host, int port, const std::string &user,
                  const std::string &password);

    BOOL Connect(LPCSTR hostName, UINT port) override;
    BOOL Connect(const sockaddr *address, int addressLength) override;
    int Send(const void *buffer, int length, int flags = 0) override;
    int Receive(void *buffer, int length, int flags = 0) override;
    void Close() override;

protected:
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    // The handshake of `operation` failed; the socket is already closed.
    virtual void OnProxyOperationFailed(int operation) = 0;

    std::string m_targetHost;        // empty when the target was given as an address
    std::vector<BYTE> m_replyBuffer; // the proxy reply being collected
    int m_replyLength = 0;           // bytes expected for it
    int m_replyCount = 0;            // bytes of it received so far
    std::string m_httpResponse;      // the HTTP proxy's response so far
    int m_progress = 0;              // handshake steps completed
    int m_operation = kOperationNone;
    uint16_t m_targetPort = 0;    // network byte order
    uint32_t m_targetAddress = 0; // network byte order; 0 when only the name is known
    int m_proxyType = kNoProxy;
    std::string m_proxyHost;
    int m_proxyPort = 0;
    std::string m_user;
    std::string m_password;
    bool m_useAuthentication = false;

private:
    enum class ECollect { Complete, Pending, Failed };

    // Starts the TCP connect to the proxy: 1 connected, 0 pending, -1 failed.
    int StartProxyConnect();
    bool SendWhole(const std::vector<BYTE> &request);
    // Reads towards a reply of `length` bytes without reading past it.
    ECollect CollectReply(int length);
    void FreeReply();
    void Fail();
    // Ends a SOCKS handshake: the tunnel stands; the owner hears it through OnSend(0).
    void SocksTunnelReady();

    void ReceiveSocks4Reply();
    void ReceiveSocks5Reply();
    void ReceiveHttpResponse();
    // Sends the SOCKS5 authentication (progress 2) or connect request (progress 3).
    bool SendSocks5Step(int progress);
    std::vector<BYTE> Socks4ConnectRequest() const;
    std::vector<BYTE> Socks5ConnectRequest() const;
    bool HttpConnectRequest(std::vector<BYTE> &request) const;
};
