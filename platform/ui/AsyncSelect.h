#pragma once
// Asynchronous socket notifications through the message loop: WSAAsyncSelect asks the loop of
// the window's thread to post `message` (wParam: the socket, lParam: event and error) when the
// socket can go on. Each notification is posted once and waits for the call that consumes it
// before it can come again (see SocketWatchList.h); the socket calls of this layer that consume
// one (receive, a send that would block, connect, accept) call ReenableAsyncSelect.

#include "platform/net/Winsock.h"
#include "platform/ui/Messages.h"

constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;

constexpr WORD WSAGETSELECTEVENT(LPARAM lParam) { return LOWORD(static_cast<DWORD_PTR>(lParam)); }
constexpr WORD WSAGETSELECTERROR(LPARAM lParam) { return HIWORD(static_cast<DWORD_PTR>(lParam)); }
constexpr LPARAM WSAMAKESELECTREPLY(WORD event, WORD error)
{
    return static_cast<LPARAM>(MAKELONG(event, error));
}

namespace winsock {

// Watches `s` for the events of `events` (0: stops watching; notifications still queued for the
// socket are dropped) and makes it non-blocking. Returns 0, or SOCKET_ERROR with WSAEINVAL for
// a window that does not exist.
int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, long events);
// The notifications of `events` may come again for `s`.
void ReenableAsyncSelect(SOCKET s, long events);

} // namespace winsock
