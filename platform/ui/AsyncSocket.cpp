/*
 * Turns socket notifications into virtual calls on socket objects. Attach enters the socket in a
 * table shared by all threads and directs its notifications to a hidden window of the calling
 * thread; that window's procedure finds the object by socket and Deliver calls the handler for the
 * event. The calls that use up a notification re-enable it, which keeps the cycle going. Close
 * takes the same links apart before it gives up the socket.
 */
#include "platform/ui/AsyncSocket.h"

#include "platform/sync/Waitable.h"
#include "platform/ui/Window.h"

#include <cstring>
#include <mutex>
#include <unordered_map>

namespace {

constexpr UINT WM_SOCKET_NOTIFY = 0x0373;
constexpr const char *kSocketWindowClass = "QxSocketWindow";

} // namespace

// The sockets of every thread, and the hidden window of each thread that receives their
// notifications and hands them to the socket objects.
struct SSocketNotifications {
    std::mutex lock;
    std::unordered_map<SOCKET, CAsyncSocket *> sockets;

    static SSocketNotifications &Instance()
    {
        static auto *instance = new SSocketNotifications;
        return *instance;
    }

    void Add(SOCKET s, CAsyncSocket *socket)
    {
        std::lock_guard guard(lock);
        sockets[s] = socket;
    }
    void Remove(SOCKET s)
    {
        std::lock_guard guard(lock);
        sockets.erase(s);
    }
    // The lock is released before the handler runs, so a handler may itself create, accept or
    // close sockets without a deadlock.
    CAsyncSocket *Find(SOCKET s)
    {
        std::lock_guard guard(lock);
        auto it = sockets.find(s);
        return it == sockets.end() ? nullptr : it->second;
    }

    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != WM_SOCKET_NOTIFY)
            return DefWindowProc(hwnd, message, wParam, lParam);
        // A message may still arrive for a socket that has left the table; it finds no object and
        // is dropped.
        if (CAsyncSocket *socket = Instance().Find(static_cast<SOCKET>(wParam)))
            Deliver(*socket, WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
        return 0;
    }

    // Reaches the protected handlers through the friend declaration in CAsyncSocket, which names a
    // struct at global scope, so this struct cannot move into the unnamed namespace. Nothing
    // touches the socket after its handler returns; keep it so, because a handler may delete its
    // own object.
    static void Deliver(CAsyncSocket &socket, WORD event, int error)
    {
        switch (event) {
        case FD_READ: {
            // A read notification whose data an earlier receive has already taken is dropped.
            u_long ready = 0;
            if (winsock::ioctlsocket(socket.m_hSocket, static_cast<long>(FIONREAD), &ready) != 0)
                error = winsock::WSAGetLastError();
            // An error is passed on even with 0 bytes ready, including one from the query itself.
            if (ready != 0 || error != 0)
                socket.OnReceive(error);
            break;
        }
        case FD_WRITE:
            socket.OnSend(error);
            break;
        case FD_OOB:
            socket.OnOutOfBandData(error);
            break;
        case FD_ACCEPT:
            socket.OnAccept(error);
            break;
        case FD_CONNECT:
            socket.OnConnect(error);
            break;
        case FD_CLOSE:
            socket.OnClose(error);
            break;
        default:
            break;
        }
    }

    // The calling thread's notification window, made on first use.
    static HWND ThreadWindow()
    {
        // The window class is registered once for the process, while each thread makes a window of
        // its own.
        static std::once_flag registered;
        std::call_once(registered, [] {
            WNDCLASS windowClass;
            windowClass.lpfnWndProc = &WindowProc;
            windowClass.lpszClassName = kSocketWindowClass;
            RegisterClass(&windowClass);
        });
        thread_local HWND window = nullptr;
        // Also true after the thread's window has been destroyed, in which case a new one replaces
        // it.
        if (!IsWindow(window))
            window = CreateWindowEx(0, kSocketWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                    nullptr);
        return window;
    }
};

// The derived part is already gone here, so an override of Close does not run. A derived class
// that needs its own Close must call it earlier.
CAsyncSocket::~CAsyncSocket() { CAsyncSocket::Close(); }

BOOL CAsyncSocket::Create(UINT port, int type, long events, LPCSTR address)
{
    if (m_hSocket != INVALID_SOCKET) {
        winsock::WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    const SOCKET s = winsock::socket(AF_INET, type, 0);
    if (s == INVALID_SOCKET)
        return FALSE;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // On success this overwrites the "any address" default set above.
    if (address && ::inet_pton(AF_INET, address, &local.sin_addr) != 1) {
        winsock::closesocket(s);
        winsock::WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    // With neither a port nor an address there is nothing to bind, and the system picks both when
    // they are needed.
    if ((port != 0 || address) &&
        winsock::bind(s, reinterpret_cast<const sockaddr *>(&local), sizeof local) == SOCKET_ERROR) {
        // Kept across the close, which may set an error of its own and hide the one the caller
        // needs.
        const int error = winsock::WSAGetLastError();
        winsock::closesocket(s);
        winsock::WSASetLastError(error);
        return FALSE;
    }
    if (!Attach(s, events)) {
        const int error = winsock::WSAGetLastError();
        winsock::closesocket(s);
        // Attach had already stored the handle. Clearing it lets Create be called again and keeps
        // the destructor from closing the same number twice.
        m_hSocket = INVALID_SOCKET;
        winsock::WSASetLastError(error);
        return FALSE;
    }
    return TRUE;
}

BOOL CAsyncSocket::Attach(SOCKET s, long events)
{
    m_hSocket = s;
    // Entered before the watch starts, so that even the first notification finds its object.
    SSocketNotifications::Instance().Add(s, this);
    if (AsyncSelect(events))
        return TRUE;
    SSocketNotifications::Instance().Remove(s);
    return FALSE;
}

BOOL CAsyncSocket::AsyncSelect(long events)
{
    // Remembered for two later uses: Connect restores the watch with it, and Accept gives it to
    // the new socket.
    m_events = events;
    return winsock::WSAAsyncSelect(m_hSocket, SSocketNotifications::ThreadWindow(), WM_SOCKET_NOTIFY,
                                   events) == 0
               ? TRUE
               : FALSE;
}

BOOL CAsyncSocket::Connect(LPCSTR hostAddress, UINT port)
{
    if (!hostAddress) {
        winsock::WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    // A dotted address needs no lookup; any other text goes to the resolver.
    if (::inet_pton(AF_INET, hostAddress, &target.sin_addr) != 1) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo *found = nullptr;
        if (winsock::getaddrinfo(hostAddress, nullptr, &hints, &found) != 0)
            return FALSE;
        // Just the address is copied, before the list is freed; the port stays the caller's, since
        // no service was passed to the lookup.
        target.sin_addr = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
        winsock::freeaddrinfo(found);
    }
    return CAsyncSocket::Connect(reinterpret_cast<const sockaddr *>(&target),
                                 sizeof target); // not an override
}

BOOL CAsyncSocket::Connect(const sockaddr *address, int addressLength)
{
    // An earlier attempt may have used up the connect notification; without this, a second attempt
    // would get no OnConnect.
    winsock::ReenableAsyncSelect(m_hSocket, FD_CONNECT);
    if (winsock::connect(m_hSocket, address, addressLength) == SOCKET_ERROR) {
        const int error = winsock::WSAGetLastError();
        if (error != WSAEWOULDBLOCK) {
            AsyncSelect(m_events); // failed at once: no OnConnect follows
            // Restarting the watch may change the last error, so the reason for the failed connect
            // is put back.
            winsock::WSASetLastError(error);
        }
        return FALSE;
    }
    // As with Winsock, a non-blocking connect is never reported as done at once: OnConnect says.
    winsock::WSASetLastError(WSAEWOULDBLOCK);
    return FALSE;
}

BOOL CAsyncSocket::Listen(int backlog)
{
    if (winsock::listen(m_hSocket, backlog) == SOCKET_ERROR)
        return FALSE;
    winsock::ReenableAsyncSelect(m_hSocket, FD_ACCEPT);
    return TRUE;
}

BOOL CAsyncSocket::Accept(CAsyncSocket &connected, sockaddr *address, int *addressLength)
{
    const SOCKET s = winsock::accept(m_hSocket, address, addressLength);
    // Done even when accept fails: the notification is used up either way, and the next waiting
    // connection needs it.
    winsock::ReenableAsyncSelect(m_hSocket, FD_ACCEPT);
    if (s == INVALID_SOCKET)
        return FALSE;
    if (connected.m_hSocket != INVALID_SOCKET || !connected.Attach(s, m_events)) {
        winsock::closesocket(s);
        winsock::WSASetLastError(WSAEINVAL);
        return FALSE;
    }
    return TRUE;
}

int CAsyncSocket::Send(const void *buffer, int length, int flags)
{
    const int sent = winsock::send(m_hSocket, static_cast<const char *>(buffer), length, flags);
    // A short count does not re-enable OnSend. If 4000 of 10000 bytes are taken, the caller must
    // send the rest itself, and can wait for OnSend once a call fails with WSAEWOULDBLOCK.
    if (sent == SOCKET_ERROR && winsock::WSAGetLastError() == WSAEWOULDBLOCK)
        winsock::ReenableAsyncSelect(m_hSocket, FD_WRITE);
    return sent;
}

int CAsyncSocket::Receive(void *buffer, int length, int flags)
{
    const int received = winsock::recv(m_hSocket, static_cast<char *>(buffer), length, flags);
    const int error = winsock::WSAGetLastError();
    // Comes after the read, so data left behind is announced again: with 100 bytes waiting and 40
    // read, another notification can follow for the other 60. The error is saved around the call
    // because it may overwrite it.
    winsock::ReenableAsyncSelect(m_hSocket, FD_READ);
    winsock::WSASetLastError(error);
    return received;
}

BOOL CAsyncSocket::ShutDown(int how) { return winsock::shutdown(m_hSocket, how) == 0 ? TRUE : FALSE; }

void CAsyncSocket::Close()
{
    // Makes a second call harmless, such as the destructor's after an explicit Close.
    if (m_hSocket == INVALID_SOCKET)
        return;
    // The order matters. Once closed, the socket's number may be given to a new socket on another
    // thread; ending the watch or removing the table entry after that could hit the new owner's.
    winsock::WSAAsyncSelect(m_hSocket, nullptr, 0, 0);
    SSocketNotifications::Instance().Remove(m_hSocket);
    winsock::closesocket(m_hSocket);
    m_hSocket = INVALID_SOCKET;
}

BOOL CAsyncSocket::GetSockName(std::string &address, UINT &port)
{
    sockaddr_in local{};
    int length = sizeof local;
    if (winsock::getsockname(m_hSocket, reinterpret_cast<sockaddr *>(&local), &length) == SOCKET_ERROR)
        return FALSE;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text);
    // Both outputs are written only on success; on failure the caller's values stay as they were.
    address = text;
    port = ntohs(local.sin_port);
    return TRUE;
}
