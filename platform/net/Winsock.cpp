/*
 * Gives BSD sockets the calling conventions of Winsock: int lengths, SOCKET_ERROR or
 * INVALID_SOCKET on failure, and the reason in the thread's last error. Most wrappers make the
 * system call of the same name and pass its result through Checked or Fail, which translate errno
 * at once. Calls with an in-out length go through WithLength, while name lookups have a
 * translation of their own because getaddrinfo returns its error instead of setting errno. The
 * process shares two pieces of state: the one-time SIGPIPE setting and the startup failure that
 * FailStartup plants.
 */
#include "platform/net/Winsock.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <unistd.h>

namespace winsock {

namespace {

// A write to a connection whose peer has gone raises SIGPIPE, whose default action ends the
// process. Sends of this layer pass MSG_NOSIGNAL; this covers the writes it does not see.
// A handler the program installed itself is left alone.
void IgnoreBrokenPipeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The present action is read first because only the default one is replaced. As this runs
        // once per process, a SIGPIPE action that the program sets later stays in force.
        struct sigaction current {};
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGPIPE, &ignore, nullptr);
        }
    });
}

// Records the current errno as the thread's WSA error and returns `failure`.
template <class T> T Fail(T failure)
{
    // errno must still be that of the failed call, so nothing that could change it may run between
    // that call and this one.
    SetLastError(static_cast<DWORD>(WSAErrorFromErrno(errno)));
    return failure;
}

// Results of zero or more pass unchanged, so a byte count, or the 0 that recv gives at the end of
// a stream, reaches the caller as it is.
int Checked(int result) { return result < 0 ? Fail(SOCKET_ERROR) : result; }

// A negative length becomes 0; a plain cast would turn -1 into 4294967295.
socklen_t Length(int length) { return length < 0 ? 0 : static_cast<socklen_t>(length); }

// Runs a call that takes a socklen_t in-out length on a Winsock int length.
template <class Call> int WithLength(int *length, Call call)
{
    if (!length) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    // The system call works on a local copy, so *length changes only on success.
    socklen_t size = Length(*length);
    if (call(&size) < 0)
        return Fail(SOCKET_ERROR);
    *length = static_cast<int>(size);
    return 0;
}

} // namespace

// Several errno values can share one Winsock code, so the translation cannot be reversed: EBADF
// and ENOTSOCK both give WSAENOTSOCK. An errno without a case gives WSASYSCALLFAILURE, so an
// unknown failure never looks like success.
int WSAErrorFromErrno(int error)
{
    switch (error) {
    case 0:
        return 0;
    case EINTR:
        return WSAEINTR;
    case EBADF:
    case ENOTSOCK:
        return WSAENOTSOCK;
    case EACCES:
    case EPERM:
        return WSAEACCES;
    case EFAULT:
    case ENAMETOOLONG: // gethostname's buffer is too small
        return WSAEFAULT;
    case EINVAL:
        return WSAEINVAL;
    case EMFILE:
    case ENFILE:
        return WSAEMFILE;
    case EAGAIN:
    case EINPROGRESS: // a non-blocking connect under way: Winsock reports it as would-block
        return WSAEWOULDBLOCK;
    case EALREADY:
        return WSAEALREADY;
    case EDESTADDRREQ:
        return WSAEDESTADDRREQ;
    case EMSGSIZE:
        return WSAEMSGSIZE;
    case EPROTOTYPE:
        return WSAEPROTOTYPE;
    case ENOPROTOOPT:
        return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
        return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
        return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
        return WSAEOPNOTSUPP;
    case EPFNOSUPPORT:
        return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT:
        return WSAEAFNOSUPPORT;
    case EADDRINUSE:
        return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
        return WSAEADDRNOTAVAIL;
    case ENETDOWN:
        return WSAENETDOWN;
    case ENETUNREACH:
        return WSAENETUNREACH;
    case ENETRESET:
        return WSAENETRESET;
    case ECONNABORTED:
        return WSAECONNABORTED;
    case ECONNRESET:
    case EPIPE: // the peer has reset the connection under a send
        return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
        return WSAENOBUFS;
    case EISCONN:
        return WSAEISCONN;
    case ENOTCONN:
        return WSAENOTCONN;
    case ESHUTDOWN:
        return WSAESHUTDOWN;
    case ETIMEDOUT:
        return WSAETIMEDOUT;
    case ECONNREFUSED:
        return WSAECONNREFUSED;
    case EHOSTDOWN:
        return WSAEHOSTDOWN;
    case EHOSTUNREACH:
        return WSAEHOSTUNREACH;
    default:
        return WSASYSCALLFAILURE;
    }
}

int WSAErrorFromAddrInfo(int result)
{
    switch (result) {
    case 0:
        return 0;
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA:
        return WSANO_DATA;
#endif
    case EAI_FAMILY:
        return WSAEAFNOSUPPORT;
    case EAI_SOCKTYPE:
        return WSAESOCKTNOSUPPORT;
    case EAI_SERVICE:
        return WSATYPE_NOT_FOUND;
    case EAI_MEMORY:
        return WSA_NOT_ENOUGH_MEMORY;
    case EAI_SYSTEM:
        // EAI_SYSTEM means that the real reason is in errno, so this function has to run directly
        // after the failed lookup.
        return WSAErrorFromErrno(errno);
    default:
        return WSAEINVAL;
    }
}

namespace {
// Atomic because FailStartup and WSAStartup may run on different threads; 0 lets startup succeed.
std::atomic<int> g_startupFailure{0};
} // namespace

// Makes each later WSAStartup return `error` until this is called again with 0. Sockets can still
// be created meanwhile, as socket() does not look at this value.
void FailStartup(int error) { g_startupFailure = error; }

int WSAStartup(WORD, WSADATA *data)
{
    if (!data)
        return WSAEFAULT;
    // The code is returned directly and the thread's last error is not set; *data stays untouched
    // on this path.
    if (const int failure = g_startupFailure)
        return failure;
    IgnoreBrokenPipeSignal();
    *data = WSADATA{};
    data->wVersion = MAKEWORD(2, 2);
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "BSD sockets");
    std::strcpy(data->szSystemStatus, "Running");
    return 0;
}

// Startups are not counted and nothing is released here: open sockets stay usable and SIGPIPE
// stays ignored.
int WSACleanup() { return 0; }

// Socket errors share one slot per thread with GetLastError, so read the code before any other
// call that sets it; IsNetworkAlive, for example, resets it to ERROR_SUCCESS.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }

void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

SOCKET socket(int family, int type, int protocol)
{
    // Repeated here and in accept so that a program that skips WSAStartup is covered too.
    IgnoreBrokenPipeSignal();
    // Setting close-on-exec in the same call leaves no moment in which another thread's fork and
    // exec could inherit the descriptor.
    const SOCKET s = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return s < 0 ? Fail(INVALID_SOCKET) : s;
}

int connect(SOCKET s, const sockaddr *name, int nameLength)
{
    return Checked(::connect(s, name, Length(nameLength)));
}

int bind(SOCKET s, const sockaddr *name, int nameLength)
{
    return Checked(::bind(s, name, Length(nameLength)));
}

int listen(SOCKET s, int backlog) { return Checked(::listen(s, backlog)); }

SOCKET accept(SOCKET s, sockaddr *address, int *addressLength)
{
    IgnoreBrokenPipeSignal();
    // The length is optional here, unlike in getsockname: a null addressLength is handed on as
    // null instead of failing with WSAEFAULT.
    socklen_t length = addressLength ? Length(*addressLength) : 0;
    const SOCKET accepted = ::accept4(s, address, addressLength ? &length : nullptr, SOCK_CLOEXEC);
    if (accepted < 0)
        return Fail(INVALID_SOCKET);
    if (addressLength)
        *addressLength = static_cast<int>(length);
    return accepted;
}

int send(SOCKET s, const char *buffer, int length, int flags)
{
    // Checked before the cast to size_t, which would turn -1 into an enormous count. Since the
    // length is an int, the number of bytes sent also fits the int returned.
    if (length < 0) {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    return Checked(static_cast<int>(::send(s, buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL)));
}

int recv(SOCKET s, char *buffer, int length, int flags)
{
    if (length < 0) {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    return Checked(static_cast<int>(::recv(s, buffer, static_cast<size_t>(length), flags)));
}

int shutdown(SOCKET s, int how) { return Checked(::shutdown(s, how)); }

int closesocket(SOCKET s)
{
    // On Linux the descriptor is released even when close reports an error, so a failed close is
    // never to be retried: the number may already belong to another socket.
    return Checked(::close(s));
}

int setsockopt(SOCKET s, int level, int name, const char *value, int length)
{
    return Checked(::setsockopt(s, level, name, value, Length(length)));
}

int getsockopt(SOCKET s, int level, int name, char *value, int *length)
{
    if (WithLength(length, [&](socklen_t *size) { return ::getsockopt(s, level, name, value, size); }) != 0)
        return SOCKET_ERROR;
    // SO_ERROR delivers a pending errno as the option's value, which Fail never sees, so it is
    // translated in place: after a refused non-blocking connect the caller reads WSAECONNREFUSED,
    // not ECONNREFUSED. The size check keeps a shorter buffer from being overrun, and memcpy is
    // used because `value` need not be aligned for an int.
    if (level == SOL_SOCKET && name == SO_ERROR && value && *length >= static_cast<int>(sizeof(int))) {
        int error = 0;
        std::memcpy(&error, value, sizeof error);
        error = WSAErrorFromErrno(error);
        std::memcpy(value, &error, sizeof error);
    }
    return 0;
}

int ioctlsocket(SOCKET s, long command, u_long *argument)
{
    if (!argument) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (command == static_cast<long>(FIONBIO)) {
        const int flags = ::fcntl(s, F_GETFL);
        if (flags < 0)
            return Fail(SOCKET_ERROR);
        // Starts from the present flags so that only O_NONBLOCK changes; F_SETFL with that bit
        // alone would clear others such as O_APPEND.
        const int wanted = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return Checked(::fcntl(s, F_SETFL, wanted));
    }
    if (command == static_cast<long>(FIONREAD)) {
        // The system call writes an int, while the caller's u_long may be wider, so the count goes
        // through a local of the right size.
        int available = 0;
        if (::ioctl(s, FIONREAD, &available) < 0)
            return Fail(SOCKET_ERROR);
        *argument = static_cast<u_long>(available);
        return 0;
    }
    WSASetLastError(WSAEINVAL);
    return SOCKET_ERROR;
}

int getsockname(SOCKET s, sockaddr *name, int *nameLength)
{
    return WithLength(nameLength, [&](socklen_t *size) { return ::getsockname(s, name, size); });
}

int getpeername(SOCKET s, sockaddr *name, int *nameLength)
{
    return WithLength(nameLength, [&](socklen_t *size) { return ::getpeername(s, name, size); });
}

int gethostname(char *name, int nameLength)
{
    if (!name || nameLength <= 0) {
        WSASetLastError(WSAEFAULT);
        return SOCKET_ERROR;
    }
    if (::gethostname(name, static_cast<size_t>(nameLength)) < 0)
        return Fail(SOCKET_ERROR);
    // POSIX does not promise a terminator when the name is cut short. A name that fits ends
    // earlier in the buffer and is not altered by this.
    name[nameLength - 1] = '\0';
    return 0;
}

int getaddrinfo(const char *node, const char *service, const addrinfo *hints, addrinfo **result)
{
    // The code is both returned and, on failure, stored as the last error; success leaves the last
    // error as it was. A list received in *result is released with freeaddrinfo below.
    const int error = WSAErrorFromAddrInfo(::getaddrinfo(node, service, hints, result));
    if (error)
        WSASetLastError(error);
    return error;
}

void freeaddrinfo(addrinfo *list)
{
    if (list)
        ::freeaddrinfo(list);
}

} // namespace winsock
