#pragma once
// The application controller's one door to the connection: resolves the server's host name,
// asks the socket manager to open the connection on each resolved address in turn, remembers
// whether and where it is connected, and closes the connection.
//
// A login thread connects while the disconnect thread (or the shutdown) may be closing: a
// connection attempt waits until a disconnect under way has completed, then opens a new
// connection. The disconnect is marked from the moment it is decided (BeginDisconnect), so an
// attempt started before the disconnect thread runs waits for it too.

#include "control/SocketAdapterModel.h"
#include "platform/net/Winsock.h"
#include "platform/sync/CriticalSection.h"
#include "platform/sync/Waitable.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class CSocketManager;

class CSocketAdapter {
public:
    // A resolved address list with the deleter that releases it; null when none.
    using AddressList = std::unique_ptr<addrinfo, void (*)(addrinfo *)>;
    // Resolves a host and a port text to stream-socket addresses of any family.
    using Resolver = std::function<AddressList(const std::string &host, const std::string &port)>;

    // Resolves with getaddrinfo.
    CSocketAdapter();
    explicit CSocketAdapter(Resolver resolver);
    ~CSocketAdapter();
    CSocketAdapter(const CSocketAdapter &) = delete;
    CSocketAdapter &operator=(const CSocketAdapter &) = delete;

    static AddressList ResolveWithGetAddrInfo(const std::string &host, const std::string &port);

    void SetSocketManager(CSocketManager *manager);
    // The user's answer to an untrusted certificate, for the next connection.
    void SetSslExceptionAction(int action);

    // Connects to the first address of the host that accepts; true when connected (at once when
    // already connected). A certificate error ends the attempt (see GetCertificateError).
    bool EstablishServerConnection(const std::string &host, const std::string &port);
    // Marks a disconnect as under way before the thread that runs it starts.
    void BeginDisconnect();
    // Closes the connection and ends the disconnect under way; nothing when not connected and no
    // disconnect was begun. Disconnects run one at a time: a second one (the shutdown's while the
    // lost connection's is still closing) waits for the first and finds nothing left to close.
    void Disconnect();
    // The certificate error of the last attempt; 0 none.
    int GetCertificateError() const;
    // Not connected, no host or port, no disconnect under way.
    void Reset();

    bool IsConnected() const;
    std::string GetHost() const;
    std::string GetPort() const;

private:
    // Waits until no disconnect is under way; returns with the lock held.
    void WaitForDisconnect(CSingleLock &lock);
    void EndDisconnect();

    Resolver m_resolver;
    CSocketManager *m_socketManager = nullptr;
    mutable CCriticalSection m_lock; // guards the model, the flag and the certificate error
    CSocketAdapterModel m_model;
    bool m_disconnecting = false;
    int m_certificateError = 0;
    HANDLE m_disconnected; // manual reset; signalled while no disconnect is under way
    // Held through a whole disconnect: the socket manager's close must not run twice at once, or
    // the second would delete the socket under the first one's reader and writer.
    std::mutex m_disconnectLock;
};
