#include "connection/SocketBase.h"

#include "core/Logger.h"
#include "core/Utils.h"

#include <algorithm>

#include <poll.h>

namespace {

void LogClose(int level, const char *text) { LogEntry(level, "CSocketBase", "Close", text); }

// More than any one receive appends, so that a receive never has to grow the buffer itself.
constexpr std::size_t kReceiveRoom = std::size_t(64) << 10;
// Twice the largest real answer. A document that grows past it is taken to its bound in one step:
// every growth copies the buffer, and doubling up to the bound would hold one and a half times
// the bound at its last copy.
constexpr std::size_t kLargestGrowthStep = std::size_t(4) << 20;

// A connect that gives up after `timeoutMs` (INFINITE: the system's own limit). The socket is
// blocking again afterwards.
bool ConnectWithin(SOCKET handle, const addrinfo *address, DWORD timeoutMs)
{
    const int length = static_cast<int>(address->ai_addrlen);
    if (timeoutMs == INFINITE)
        return winsock::connect(handle, address->ai_addr, length) != SOCKET_ERROR;
    u_long nonBlocking = 1;
    winsock::ioctlsocket(handle, static_cast<long>(FIONBIO), &nonBlocking);
    bool connected = winsock::connect(handle, address->ai_addr, length) != SOCKET_ERROR;
    if (!connected && winsock::WSAGetLastError() == WSAEWOULDBLOCK) {
        pollfd entry{handle, POLLOUT, 0};
        int error = 0;
        int errorLength = sizeof error;
        connected = ::poll(&entry, 1, static_cast<int>(timeoutMs)) == 1 &&
                    winsock::getsockopt(handle, SOL_SOCKET, SO_ERROR, reinterpret_cast<char *>(&error),
                                        &errorLength) == 0 &&
                    error == 0;
    }
    nonBlocking = 0;
    winsock::ioctlsocket(handle, static_cast<long>(FIONBIO), &nonBlocking);
    return connected;
}

// The options of kKeepAliveIdleSeconds and its siblings (SocketBase.h).
void SetKeepAlive(SOCKET handle)
{
    const struct {
        int level;
        int name;
        int value;
    } options[] = {
        {SOL_SOCKET, SO_KEEPALIVE, 1},
        {IPPROTO_TCP, TCP_KEEPIDLE, kKeepAliveIdleSeconds},
        {IPPROTO_TCP, TCP_KEEPINTVL, kKeepAliveIntervalSeconds},
        {IPPROTO_TCP, TCP_KEEPCNT, kKeepAliveProbes},
        {IPPROTO_TCP, TCP_USER_TIMEOUT, static_cast<int>(kUnacknowledgedLimitMs)},
    };
    for (const auto &option : options)
        winsock::setsockopt(handle, option.level, option.name, reinterpret_cast<const char *>(&option.value),
                            sizeof option.value);
}

} // namespace

bool StartWinsock()
{
    // Starting is cheap and may be asked again: each caller learns whether sockets work now.
    WSADATA data;
    return winsock::WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CSocketBase::~CSocketBase()
{
    // The kinds close in their own destructors; this only keeps a descriptor from leaking.
    if (m_socket != INVALID_SOCKET && m_users == 0)
        winsock::closesocket(m_socket);
}

bool CSocketBase::IsOpen()
{
    CSingleLock lock(&m_handleLock);
    return m_socket != INVALID_SOCKET && !m_closed;
}

void CSocketBase::SetSocket(SOCKET handle)
{
    CSingleLock lock(&m_handleLock);
    m_socket = handle;
    m_closed = false;
}

void CSocketBase::SetCertificateAction(int) { m_certificateAction = 3; }

int CSocketBase::Connect(const addrinfo *address, const std::string &, const std::string &, DWORD timeoutMs)
{
    if (!address)
        return -1;
    {
        CSingleLock lock(&m_handleLock);
        if (m_socket != INVALID_SOCKET)
            return -1;
    }
    const SOCKET handle = winsock::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (handle == INVALID_SOCKET)
        return -1;
    if (!ConnectWithin(handle, address, timeoutMs)) {
        winsock::closesocket(handle);
        return -1;
    }
    // A close resets the connection at once instead of lingering; documents leave unbatched.
    const linger noLinger{1, 0};
    winsock::setsockopt(handle, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char *>(&noLinger),
                        sizeof noLinger);
    const int noDelay = 1;
    winsock::setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&noDelay),
                        sizeof noDelay);
    SetKeepAlive(handle);

    CSingleLock lock(&m_handleLock);
    m_socket = handle;
    m_closed = false;
    m_closeWhenUnused = false;
    return 0;
}

bool CSocketBase::Close()
{
    SOCKET handle;
    {
        CSingleLock lock(&m_handleLock);
        if (m_socket == INVALID_SOCKET)
            return true;
        if (m_closed) {
            LogClose(LOG_INFO, "Close() has already been called on.");
            return true;
        }
        m_closed = true;
        handle = m_socket;
    }
    LogClose(LOG_INFO, "Shutdown socket");
    winsock::shutdown(handle, SD_BOTH);
    LogClose(LOG_INFO, "Close socket");
    {
        CSingleLock lock(&m_handleLock);
        if (m_users > 0) {
            // A receive or send is still inside the descriptor; the shutdown has woken it, and
            // the last call to leave closes the descriptor.
            m_closeWhenUnused = true;
            return true;
        }
        m_socket = INVALID_SOCKET;
    }
    return CloseDescriptor(handle);
}

bool CSocketBase::ShutdownSend() { return Shutdown(SD_SEND); }

bool CSocketBase::ShutdownBoth() { return Shutdown(SD_BOTH); }

bool CSocketBase::Shutdown(int how)
{
    const CSocketUse use(*this);
    return use.Handle() != INVALID_SOCKET && winsock::shutdown(use.Handle(), how) == 0;
}

bool CSocketBase::CloseDescriptor(SOCKET handle)
{
    // Linux releases the descriptor even when close reports an error, so it is not kept for a
    // second attempt: that could close a number another connection has been given since.
    if (winsock::closesocket(handle) == SOCKET_ERROR) {
        LogClose(LOG_ERROR, "WSA closesocket call failed.");
        return false;
    }
    LogClose(LOG_INFO, "WSA closesocket call succeeded.");
    return true;
}

void CSocketBase::ReleaseUse()
{
    SOCKET handle;
    {
        CSingleLock lock(&m_handleLock);
        if (--m_users > 0 || !m_closeWhenUnused)
            return;
        handle = m_socket;
        m_socket = INVALID_SOCKET;
        m_closeWhenUnused = false;
    }
    CloseDescriptor(handle);
}

CSocketBase::CSocketUse::CSocketUse(CSocketBase &socket) : m_socket(socket)
{
    CSingleLock lock(&socket.m_handleLock);
    if (socket.m_socket == INVALID_SOCKET || socket.m_closed)
        return;
    ++socket.m_users;
    m_handle = socket.m_socket;
}

CSocketBase::CSocketUse::~CSocketUse()
{
    if (m_handle != INVALID_SOCKET)
        m_socket.ReleaseUse();
}

bool CSocketBase::HoldsText(std::string_view delimiter)
{
    std::size_t searchFrom = 0;
    while (FindText(m_receiveBuffer, delimiter, searchFrom) == std::string::npos) {
        // Past the bound, the next ReadUntil ends the connection.
        if (m_receiveBuffer.size() >= kMaxReceivedDocumentSize)
            return false;
        searchFrom =
            m_receiveBuffer.size() >= delimiter.size() ? m_receiveBuffer.size() - delimiter.size() + 1 : 0;
        ReserveReceiveRoom();
        if (ReadTakenIn() <= 0)
            return false;
    }
    return true;
}

int CSocketBase::CutUntil(std::string &out, const std::string &delimiter, const std::function<int()> &read)
{
    std::size_t searchFrom = 0;
    std::size_t found;
    while ((found = FindText(m_receiveBuffer, delimiter, searchFrom)) == std::string::npos) {
        // Only the new bytes, and a delimiter straddling the old end, need searching again.
        searchFrom =
            m_receiveBuffer.size() >= delimiter.size() ? m_receiveBuffer.size() - delimiter.size() + 1 : 0;
        if (m_receiveBuffer.size() >= kMaxReceivedDocumentSize) {
            DropOversizedDocument();
            return -1;
        }
        ReserveReceiveRoom();
        if (read() == -1)
            return -1;
    }
    const std::size_t end = found + delimiter.size();
    out.assign(m_receiveBuffer, 0, end);
    std::size_t taken = end;
    if (taken < m_receiveBuffer.size()) {
        const char next = m_receiveBuffer[taken];
        if (next == ' ' || next == '\t' || next == '\r' || next == '\n')
            ++taken;
    }
    m_receiveBuffer.erase(0, taken);
    return static_cast<int>(end);
}

void CSocketBase::ReserveReceiveRoom()
{
    const std::size_t capacity = m_receiveBuffer.capacity();
    if (capacity - m_receiveBuffer.size() >= kReceiveRoom)
        return;
    const std::size_t limit = kMaxReceivedDocumentSize + kReceiveRoom;
    const std::size_t doubled = std::max(2 * capacity, kReceiveRoom);
    m_receiveBuffer.reserve(doubled > kLargestGrowthStep ? limit : std::min(doubled, limit));
}

void CSocketBase::DropOversizedDocument()
{
    LogEntry(LOG_ERROR, "CSocketBase", "ReadUntil",
             "A received document passed " + std::to_string(kMaxReceivedDocumentSize) +
                 " bytes without its end; closing the connection.");
    std::string().swap(m_receiveBuffer); // the text is never parsed: release it at once
    Close();
}
