/*
 * Moves bytes between a TCP connection and the program. Read appends what one receive delivers to
 * m_receiveBuffer, and ReadUntil takes delimited text by way of CutUntil, with Read as its source
 * of further bytes. Write sends directly and leaves a broken connection to Read, which sorts
 * socket errors into those worth another try and those that close the socket.
 */
#include "connection/K31Socket.h"

#include "core/Logger.h"
#include "platform/sync/Waitable.h"

#include <algorithm>
#include <climits>

namespace {

constexpr int kReceiveSize = 4095;
constexpr int kSendRetries = 5;
constexpr DWORD kRetryPauseMs = 5;

void LogRead(int level, const std::string &text) { LogEntry(level, "K31Socket", "Read", text); }

// Serves as a test as well as a name: null tells Read that the error is not in this group and has
// to be judged by the checks that follow.
const char *ConnectionErrorName(int error)
{
    switch (error) {
    case WSAEFAULT:
        return "WSAEFAULT";
    case WSAENETRESET:
        return "WSAENETRESET";
    case WSAECONNABORTED:
        return "WSAECONNABORTED";
    case WSAECONNRESET:
        return "WSAECONNRESET";
    case WSAENOTCONN:
        return "WSAENOTCONN";
    default:
        return nullptr;
    }
}

} // namespace

K31Socket::~K31Socket()
{
    LogEntry(LOG_INFO, "K31Socket", "~K31Socket", "About to close off socket connections");
    Close();
}

int K31Socket::Open(const addrinfo *address, const std::string &host, const std::string &port)
{
    return Connect(address, host, port) == 0 ? 0 : -1;
}

int K31Socket::Read()
{
    int received;
    int error = 0;
    {
        // The use ends with this inner block, before any of the Close calls or the pause below.
        // The error code is fetched inside it, right after the failed receive, because a later
        // socket call could replace it.
        CSocketUse use(*this);
        if (!use)
            return -1;
        char buffer[kReceiveSize + 1] = {};
        received = winsock::recv(use.Handle(), buffer, kReceiveSize, 0);
        if (received > 0) {
            // The whole chunk is kept, a zero byte included.
            m_receiveBuffer.append(buffer, static_cast<std::size_t>(received));
            return received;
        }
        if (received == SOCKET_ERROR)
            error = winsock::WSAGetLastError();
    }
    if (received == 0) {
        LogRead(LOG_INFO, "The socket at the other end has closed");
        Close();
        return 0;
    }
    // Nothing is wrong with the connection in these two cases, so the socket stays open and the
    // caller may simply read again after the short pause.
    if (error == WSAEINTR || error == WSAEWOULDBLOCK) {
        Sleep(kRetryPauseMs);
        return 0;
    }
    if (const char *name = ConnectionErrorName(error)) {
        LogRead(LOG_INFO, std::string("Socket closing, reason: ") + name);
        Close();
        return -1;
    }
    if (error == WSAENETDOWN) {
        LogRead(LOG_WARNING, "Closing socket. WSAENETDOWN. WSA reason: " + std::to_string(error));
        Close();
        return -1;
    }
    LogRead(LOG_WARNING, "WSA error: " + std::to_string(error));
    Close();
    return 0;
}

int K31Socket::ReadUntil(std::string &out, const std::string &delimiter)
{
    return CutUntil(out, delimiter, [this] { return Read(); });
}

int K31Socket::Write(const std::string &text)
{
    CSocketUse use(*this);
    if (!use)
        return 0;
    const char *next = text.data();
    std::size_t remaining = text.size();
    int retries = 0;
    // A send may take only part of the text: if 4000 of 10000 bytes are accepted, the next round
    // starts at byte 4000 with 6000 left. The retries are counted over the whole text and not
    // reset by progress, so the fifth temporary error ends the loop, and -1 can mean that a first
    // part has already gone out.
    while (remaining > 0 && retries < kSendRetries) {
        // The length parameter of send is an int, so a longer text goes out in pieces of at most
        // INT_MAX bytes.
        const int length = static_cast<int>(std::min<std::size_t>(remaining, INT_MAX));
        const int sent = winsock::send(use.Handle(), next, length, 0);
        if (sent == SOCKET_ERROR) {
            const int error = winsock::WSAGetLastError();
            if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS && error != WSAEMSGSIZE)
                return 0; // a broken connection is noticed by the reader's next Read
            Sleep(kRetryPauseMs);
            ++retries;
            continue;
        }
        next += sent;
        remaining -= static_cast<std::size_t>(sent);
    }
    return remaining == 0 ? 0 : -1;
}
