#pragma once
// The server connection's socket: one blocking TCP stream that the writer thread writes, the
// reader thread reads and the controlling thread closes, all at once. Two kinds share this
// base: the plain K31Socket and the TLS socket.
//
// Closing while another thread is inside a receive or a send: Close shuts the connection down,
// which wakes that call at once, but the descriptor itself is closed only when no call is in
// progress on it any more (the last call to leave closes it). So a descriptor number is never
// released, and reused by another connection, under a thread that is still using it. The socket
// kinds do every receive and send inside a CSocketUse.

#include "platform/net/Winsock.h"
#include "platform/sync/CriticalSection.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The longest document the connection accepts, its closing tag included. The largest real
// answer (a directory of 10,000 entries) is about 2 MB; a peer that sends more without closing
// the document is cut off, so that it cannot exhaust the client's memory.
inline constexpr std::size_t kMaxReceivedDocumentSize = std::size_t(32) << 20;

// The kernel's keep-alive on every connection, the backstop for a link that died without a word
// (a NAT that forgot it, a network left while the machine slept): after kKeepAliveIdleSeconds
// without traffic the kernel probes every kKeepAliveIntervalSeconds and ends the connection
// after kKeepAliveProbes unanswered probes; data the peer does not acknowledge for
// kUnacknowledgedLimitMs ends it too. Either way within about two minutes, and the reader then
// reports the connection as lost.
inline constexpr int kKeepAliveIdleSeconds = 60;
inline constexpr int kKeepAliveIntervalSeconds = 15;
inline constexpr int kKeepAliveProbes = 4;
inline constexpr unsigned kUnacknowledgedLimitMs = 120000;

// Starts Winsock 2.2 (again, if it ran before). False when it cannot start.
bool StartWinsock();

class CSocketBase {
public:
    CSocketBase() = default;
    virtual ~CSocketBase();
    CSocketBase(const CSocketBase &) = delete;
    CSocketBase &operator=(const CSocketBase &) = delete;

    // Connects to one entry of a resolved address list; 0 when connected, else -1.
    virtual int Open(const addrinfo *address, const std::string &host, const std::string &port) = 0;
    // Sends the whole text; 0 when sent (or the send failed hard), -1 when the retries ran out.
    virtual int Write(const std::string &text) = 0;
    // Hands out the received text through the first delimiter; its length, or -1 when the
    // socket was or became closed before the delimiter arrived.
    virtual int ReadUntil(std::string &out, const std::string &delimiter) = 0;
    // Whether text received already holds the delimiter: the next ReadUntil then needs no wait
    // for the peer. Bytes that the connection has taken in and not handed out yet (the rest of a
    // TLS record) count as received: they are read now, which never waits. The reading thread
    // asks, as it alone reads.
    bool HoldsText(std::string_view delimiter);
    virtual bool IsOpen();
    // Adopts an already connected socket.
    virtual void SetSocket(SOCKET handle);
    // Shuts the connection down and closes it; true when the object is closed afterwards.
    virtual bool Close();
    // Ends the sending direction only (the peer reads an end after what was written); receiving
    // goes on. False when the socket is closed.
    bool ShutdownSend();
    // Ends both directions but leaves the socket to its reader: its receive ends as when the peer
    // has gone (at once, or at its next receive), and the reader closes the socket and reports
    // the end. False when the socket is closed.
    bool ShutdownBoth();
    virtual int GetLastCertificateError() { return 0; }
    // The plain socket has no certificate to check: it keeps 3 (no decision) whatever it is given.
    virtual void SetCertificateAction(int action);
    virtual void SetCertificateExceptionsFile(const std::string &path) { m_certificateExceptionsFile = path; }

    // The common connect of both kinds: 0 when connected; -1 when a socket is already held or
    // the socket cannot be created or connected (within `timeoutMs` when one is given). host and
    // port are not used here.
    int Connect(const addrinfo *address, const std::string &host, const std::string &port,
                DWORD timeoutMs = INFINITE);

protected:
    // Keeps the descriptor open for one receive or send. Handle() is INVALID_SOCKET when the
    // object holds no socket or its close has begun.
    class CSocketUse {
    public:
        explicit CSocketUse(CSocketBase &socket);
        ~CSocketUse();
        CSocketUse(const CSocketUse &) = delete;
        CSocketUse &operator=(const CSocketUse &) = delete;
        SOCKET Handle() const { return m_handle; }
        explicit operator bool() const { return m_handle != INVALID_SOCKET; }

    private:
        CSocketBase &m_socket;
        SOCKET m_handle = INVALID_SOCKET;
    };

    // ReadUntil of both kinds: cuts the receive buffer through the first delimiter, calling
    // `read` (which appends to the buffer and returns -1 once the socket is closed) until it
    // has arrived. The one byte after the delimiter is dropped when it is white space, the
    // separator peers put between documents; any other byte is the start of the next document.
    // When kMaxReceivedDocumentSize bytes have arrived without the delimiter, the connection is
    // closed, the text dropped and -1 returned.
    int CutUntil(std::string &out, const std::string &delimiter, const std::function<int()> &read);
    // Appends to the receive buffer, without waiting, bytes that the connection has taken in and
    // not handed out yet; their count (0 for none, as for a kind that keeps none).
    virtual int ReadTakenIn() { return 0; }

    // Closes the descriptor once no receive or send is in it any more (on the thread that left it
    // last); true when closing succeeded. A socket kind that keeps state of its own on the
    // connection (a TLS session) releases it here first, then calls this.
    virtual bool CloseDescriptor(SOCKET handle);

    SOCKET m_socket = INVALID_SOCKET;
    std::string m_receiveBuffer; // touched by the reading thread alone
    bool m_closed = false;
    int m_lastCertificateError = 0;
    int m_certificateAction = 3;
    std::string m_certificateExceptionsFile;

private:
    bool Shutdown(int how);
    void ReleaseUse();
    // Makes room for the next receive without the buffer ever growing past the bound.
    void ReserveReceiveRoom();
    // Ends a connection whose document has passed the bound.
    void DropOversizedDocument();

    CCriticalSection m_handleLock; // guards m_socket, m_closed, m_users and m_closeWhenUnused
    int m_users = 0;               // receives and sends in progress on m_socket
    bool m_closeWhenUnused = false;
};
