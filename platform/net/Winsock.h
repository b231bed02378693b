#pragma once
// Winsock-shaped calls over BSD sockets. The system's socket code is written against the
// Winsock conventions, and this layer keeps them:
//  - a SOCKET is a descriptor; INVALID_SOCKET and SOCKET_ERROR are -1;
//  - a failing call returns SOCKET_ERROR (or INVALID_SOCKET) and leaves a WSA error code
//    (WSAECONNRESET, WSAEWOULDBLOCK, ...) for WSAGetLastError, kept per thread like
//    GetLastError; getsockopt(SO_ERROR) and getaddrinfo report WSA codes too;
//  - a non-blocking connect that has not finished yet fails with WSAEWOULDBLOCK, as in Winsock;
//  - WSAStartup is a no-op that always reports version 2.2; WSACleanup does nothing;
//  - writing to a connection the peer has closed never raises SIGPIPE: sends pass MSG_NOSIGNAL,
//    and the first WSAStartup, socket or accept sets SIGPIPE to be ignored when it still has its
//    default action (so a write that bypasses this layer, such as a TLS library's, cannot end
//    the process either);
//  - sockets are created close-on-exec, so programs the process starts inherit no connection.
// The calls whose names POSIX already owns (socket, connect, send, ...) live in namespace
// winsock so that the two never mix by accident: write winsock::send, not send. Every call of
// this layer is in that namespace; types and constants are global, as Winsock's macros are.

#include "platform/win/Types.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/types.h>

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// shutdown directions.
constexpr int SD_RECEIVE = SHUT_RD;
constexpr int SD_SEND = SHUT_WR;
constexpr int SD_BOTH = SHUT_RDWR;

struct WSADATA {
    WORD wVersion = 0;
    WORD wHighVersion = 0;
    char szDescription[257] = {};
    char szSystemStatus[129] = {};
};

// Winsock error codes.
constexpr int WSA_NOT_ENOUGH_MEMORY = 8;
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSASYSCALLFAILURE = 10107;
constexpr int WSATYPE_NOT_FOUND = 10109;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

namespace winsock {

// The Winsock code for a POSIX errno value (WSASYSCALLFAILURE for one Winsock has no match for).
int WSAErrorFromErrno(int error);
// The Winsock code for a getaddrinfo result (0 stays 0).
int WSAErrorFromAddrInfo(int result);

// Reports version 2.2 in `data` and returns 0; WSAEFAULT without data; the code that
// FailStartup gave, while one is set.
int WSAStartup(WORD versionRequested, WSADATA *data);
// For tests of a start-up without sockets: WSAStartup fails with `error` from now on (0: it
// succeeds again). Any thread may call it.
void FailStartup(int error);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int family, int type, int protocol);
int connect(SOCKET s, const sockaddr *name, int nameLength);
int bind(SOCKET s, const sockaddr *name, int nameLength);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr *address, int *addressLength);
int send(SOCKET s, const char *buffer, int length, int flags);
int recv(SOCKET s, char *buffer, int length, int flags);
int shutdown(SOCKET s, int how);
int closesocket(SOCKET s);
int setsockopt(SOCKET s, int level, int name, const char *value, int length);
// SO_ERROR comes back as a WSA code.
int getsockopt(SOCKET s, int level, int name, char *value, int *length);
// FIONBIO (non-zero *argument: non-blocking) and FIONREAD (bytes ready to read).
int ioctlsocket(SOCKET s, long command, u_long *argument);
int getsockname(SOCKET s, sockaddr *name, int *nameLength);
int getpeername(SOCKET s, sockaddr *name, int *nameLength);
int gethostname(char *name, int nameLength);
// Returns 0 or a WSA code (also left for WSAGetLastError).
int getaddrinfo(const char *node, const char *service, const addrinfo *hints, addrinfo **result);
void freeaddrinfo(addrinfo *list);

} // namespace winsock
