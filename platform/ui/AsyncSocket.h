#pragma once
// An asynchronous TCP socket driven by the message loop of the thread that creates it, shaped
// like the class library's CAsyncSocket: calls never block (a connect in progress and a send or
// receive that cannot go on fail with WSAEWOULDBLOCK), and the socket's progress arrives as
// OnConnect, OnReceive, OnSend, OnAccept and OnClose on that thread, through a hidden window of
// the thread. Errors are left for GetLastError (WSA codes).

#include "platform/ui/AsyncSelect.h"

#include <string>

class CAsyncSocket {
public:
    static constexpr long kAllEvents = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CONNECT | FD_CLOSE;

    CAsyncSocket() = default;
    // Closes the socket.
    virtual ~CAsyncSocket();
    CAsyncSocket(const CAsyncSocket &) = delete;
    CAsyncSocket &operator=(const CAsyncSocket &) = delete;

    // A non-blocking IPv4 socket, bound to `port` (0: any) and `address` (null: any), whose
    // notifications of `events` come to this object on the calling thread.
    BOOL Create(UINT port = 0, int type = SOCK_STREAM, long events = kAllEvents, LPCSTR address = nullptr);
    BOOL AsyncSelect(long events = kAllEvents);

    // Starts connecting to a dotted address or a host name (its first IPv4 address). Returns
    // FALSE with WSAEWOULDBLOCK while the connect goes on; OnConnect tells how it ended.
    virtual BOOL Connect(LPCSTR hostAddress, UINT port);
    virtual BOOL Connect(const sockaddr *address, int addressLength);
    BOOL Listen(int backlog = 5);
    // Takes a waiting connection into `connected`, which then notifies on this thread.
    virtual BOOL Accept(CAsyncSocket &connected, sockaddr *address = nullptr, int *addressLength = nullptr);

    // Bytes sent or received, 0 from Receive when the peer has closed, SOCKET_ERROR on failure.
    virtual int Send(const void *buffer, int length, int flags = 0);
    virtual int Receive(void *buffer, int length, int flags = 0);
    BOOL ShutDown(int how = SD_SEND);
    virtual void Close();

    // The bound address and port.
    BOOL GetSockName(std::string &address, UINT &port);
    static int GetLastError() { return winsock::WSAGetLastError(); }

    SOCKET m_hSocket = INVALID_SOCKET;

protected:
    virtual void OnReceive(int) {}
    virtual void OnSend(int) {}
    virtual void OnOutOfBandData(int) {}
    virtual void OnAccept(int) {}
    virtual void OnConnect(int) {}
    virtual void OnClose(int) {}

private:
    friend struct SSocketNotifications;
    BOOL Attach(SOCKET s, long events);

    long m_events = 0;
};
