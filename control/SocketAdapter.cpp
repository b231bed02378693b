/*
 * Opens and closes the server connection through the socket manager and records the outcome in a
 * small model. Resolving, opening and closing run without m_lock, which covers just the short
 * state changes, so queries such as IsConnected do not wait for the network. The m_disconnecting
 * flag and the m_disconnected event change together and hold back connection attempts, while
 * m_disconnectLock keeps disconnects apart. The socket manager has to be set before the first
 * connection attempt.
 */
#include "control/SocketAdapter.h"

#include "connection/SocketManager.h"
#include "core/Logger.h"

namespace {

constexpr const char *kClass = "CSocketAdapter";

// A function-pointer deleter must be supplied even for an empty list; unique_ptr does not call it
// on null.
void NoAddresses(addrinfo *) {}

} // namespace

CSocketAdapter::CSocketAdapter() : CSocketAdapter(&ResolveWithGetAddrInfo) {}

// With a manual-reset event one SetEvent releases every waiting attempt, where an auto-reset event
// would wake just one.
CSocketAdapter::CSocketAdapter(Resolver resolver)
    : m_resolver(std::move(resolver)), m_disconnected(CreateEvent(nullptr, TRUE, TRUE, nullptr))
{
}

CSocketAdapter::~CSocketAdapter() { CloseHandle(m_disconnected); }

CSocketAdapter::AddressList CSocketAdapter::ResolveWithGetAddrInfo(const std::string &host,
                                                                   const std::string &port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type getaddrinfo may list the same address once per type, and each copy
    // would be tried.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    if (winsock::getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0)
        return AddressList(nullptr, &NoAddresses);
    return AddressList(list, &winsock::freeaddrinfo);
}

void CSocketAdapter::SetSocketManager(CSocketManager *manager) { m_socketManager = manager; }

void CSocketAdapter::SetSslExceptionAction(int action)
{
    if (m_socketManager == nullptr) {
        LogEntry(LOG_ERROR, kClass, "SetSslExceptionAction", "Socket Manager is NULL");
        return;
    }
    m_socketManager->SetSslExceptionAction(action);
}

bool CSocketAdapter::EstablishServerConnection(const std::string &host, const std::string &port)
{
    {
        CSingleLock lock(&m_lock);
        // This has to come before the state is read: during a disconnect the model still says
        // connected, and the attempt would report success on a connection that is being closed.
        WaitForDisconnect(lock);
        if (m_model.GetState() == CSocketAdapterModel::kConnected)
            return true;
    }
    const AddressList addresses = m_resolver(host, port);
    if (!addresses) {
        LogEntry(LOG_WARNING, kClass, "EstablishServerConnection",
                 "Unable to retrieve the getaddrinfo. Host \"" + host + "\", port \"" + port + "\".");
        return false;
    }
    if (m_socketManager == nullptr || host.empty() || port.empty())
        return false;
    for (const addrinfo *address = addresses.get(); address != nullptr; address = address->ai_next) {
        int certificateError = 0;
        const bool opened = m_socketManager->Open(address, host, port, certificateError);
        CSingleLock lock(&m_lock);
        // Overwritten for each address tried, so after a failed loop it holds the result of the
        // last one.
        m_certificateError = certificateError;
        if (opened) {
            m_model.SetState(CSocketAdapterModel::kConnected);
            m_model.SetServer(host, port);
            return true;
        }
        // The user must answer for the certificate first; another address would ask the same.
        if (certificateError > 0)
            return false;
    }
    return false;
}

void CSocketAdapter::WaitForDisconnect(CSingleLock &lock)
{
    // The flag is tested again after each wait because another disconnect may begin between the
    // signal and retaking the lock. The lock is given up while waiting, since the disconnect needs
    // it to finish.
    while (m_disconnecting) {
        lock.Unlock();
        WaitForSingleObject(m_disconnected, INFINITE);
        lock.Lock();
    }
}

void CSocketAdapter::BeginDisconnect()
{
    CSingleLock lock(&m_lock);
    m_disconnecting = true;
    ResetEvent(m_disconnected);
}

void CSocketAdapter::Disconnect()
{
    std::lock_guard disconnecting(m_disconnectLock);
    {
        CSingleLock lock(&m_lock);
        if (m_model.GetState() == CSocketAdapterModel::kNotConnected) {
            // A disconnect that was begun must still end, or later connects would wait forever.
            if (m_disconnecting)
                EndDisconnect();
            return;
        }
        // Repeats what BeginDisconnect does, because Disconnect may also be called without it.
        m_disconnecting = true;
        ResetEvent(m_disconnected);
    }
    // The state changes only after Close returns, so until then IsConnected still answers true and
    // new attempts wait on the flag.
    if (m_socketManager != nullptr)
        m_socketManager->Close();
    CSingleLock lock(&m_lock);
    m_model.SetState(CSocketAdapterModel::kNotConnected);
    EndDisconnect();
}

// The caller holds m_lock, so the flag and the event are not seen out of step.
void CSocketAdapter::EndDisconnect()
{
    m_disconnecting = false;
    SetEvent(m_disconnected);
}

int CSocketAdapter::GetCertificateError() const
{
    CSingleLock lock(&m_lock);
    return m_certificateError;
}

void CSocketAdapter::Reset()
{
    // Only the bookkeeping is cleared, and waiting attempts are released; the socket manager is
    // not asked to close anything.
    CSingleLock lock(&m_lock);
    m_model.Reset();
    EndDisconnect();
}

bool CSocketAdapter::IsConnected() const
{
    CSingleLock lock(&m_lock);
    return m_model.GetState() == CSocketAdapterModel::kConnected;
}

std::string CSocketAdapter::GetHost() const
{
    CSingleLock lock(&m_lock);
    return m_model.GetHost();
}

std::string CSocketAdapter::GetPort() const
{
    CSingleLock lock(&m_lock);
    return m_model.GetPort();
}
