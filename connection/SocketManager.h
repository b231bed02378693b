#pragma once
// The one connection of the server process to the telephony server. Opens it as a plain or a TLS
// socket (by the option `useSecureConn`), runs the writer and the reader threads on it, queues
// outgoing messages, hands every received message to the response handler registered for its
// category (0 session, 1 call, 2 service, 3 contact) and tells its observers (subject id 0, a
// CSocketUpdated of type 0) when the connection has gone down by itself. A close started here is
// reported to nobody. It counts the named messages sent and received on each connection, so that a
// caller can wait for the answer to its own request (MarkAnswer), and ends a connection whose
// server no longer answers as the network would (DropUnansweringConnection).
//
// Threads: Open and Close run on the application's connection threads, never on the reader or
// writer thread (Close waits for both); Send runs on any thread; ProcessMessage and
// ProcessSocketShutdown run on the reader thread, so every response handler and every observer
// of the shutdown runs there, one message at a time. The state is read by the reader thread
// while the connecting thread changes it, so it is atomic; Send and Close exclude each other
// around the writer, so a message is never queued to a socket that is being deleted. The socket
// is deleted only after both threads have ended, so its TLS session is never freed under them.

#include "connection/SocketHandler.h"
#include "connection/SocketReader.h"
#include "connection/SocketWriter.h"
#include "core/Subject.h"
#include "platform/net/Winsock.h"
#include "platform/sync/CriticalSection.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

class CGenericMessage;
class COptionsConfig;
class COptionsConnectionConfig;
class CSocketBase;
class IResponseHandler;

class CSocketManager : public CSubject, public ISocketHandler {
public:
    enum { kOpen = 0, kOpening = 1, kClosed = 2, kClosing = 3 };
    // How long Close lets the writer finish what was queued before it (ms).
    static constexpr DWORD kCloseWriteTimeout = 2000;

    CSocketManager();
    // Closes the connection first.
    ~CSocketManager() override;

    // Initialises the reader (which opens the traffic log when it is enabled) and the writer, and
    // keeps the options (not owned) for Open.
    void SetOptionsConfig(COptionsConfig *options);
    // What the next TLS socket does with an untrusted server certificate: 0 refuse, 1 accept for
    // this connection, 2 accept and remember, 3 no decision (the initial value).
    void SetSslExceptionAction(int action) { m_certificateAction = action; }
    // A TLS socket when the connection options ask for a secure connection, else a plain one.
    static std::unique_ptr<CSocketBase> CreateSocket(const COptionsConnectionConfig &connection);

    // Opens the connection to one resolved address and starts the writer and the reader; true on
    // success. Refused (false, nothing changes) unless the manager is closed. `certificateError`
    // is 0 unless the TLS server certificate was not accepted; then it holds the verify result.
    bool Open(const addrinfo *address, const std::string &host, const std::string &port,
              int &certificateError);
    // Lets the writer finish what was queued (at most kCloseWriteTimeout), ends the sending
    // direction and lets the server end its side (at most kCloseWriteTimeout again), closes the
    // socket and waits for the writer and the reader to end, then deletes the socket. Nobody is told. Never called on the reader or writer thread.
    void Close();
    // Queues the message's text for the writer while the connection is running; false (nothing
    // queued) otherwise. The message stays the caller's.
    bool Send(CGenericMessage *message);

    // ISocketHandler, on the reader thread: the registered handler's result, or false when the
    // message is null or its category has no handler (the message is dropped).
    bool ProcessMessage(CGenericMessage *message) override;
    // ISocketHandler, on the reader thread: notifies the observers unless a close is under way.
    void ProcessSocketShutdown() override;

    // Sets (or replaces) the handler of a category; the handler is not owned.
    void RegisterResponseHandler(int category, IResponseHandler *handler);
    void UnregisterResponseHandler(int category);

    // Where the answer to a request just sent will stand: on the connection it went out on (each
    // Open makes a new one), once that connection has brought as many messages named `answer`
    // (GetCommandName) as messages named `request` were sent on it so far, the server answering
    // in order.
    struct SAnswerMark {
        std::uint64_t connection = 0;
        std::string answer;
        std::uint64_t answers = 0;
    };
    SAnswerMark MarkAnswer(const std::string &request, const std::string &answer);
    // Waits until the marked answer has arrived: true then. False when `timeoutMs` passed first,
    // or the marked connection has ended (or another one stands).
    bool WaitForAnswer(const SAnswerMark &mark, DWORD timeoutMs);
    // Ends the marked connection, when it is still open, as the network ends one: the reader
    // reports the shutdown, so the observers take it for lost. For a connection on which the
    // server no longer answers. Any thread but the reader's.
    void DropUnansweringConnection(const SAnswerMark &mark);

    // Chooses the parse operation of every received message for the server's version.
    void SetServerVersion(const std::string &version);
    // Empties the text the manager keeps (nothing sets it at present).
    void ClearSavedText();
    // Copies every sent and received document to the XML traffic log.
    void EnableTrafficLog(bool on);

private:
    void DeleteSocket();
    // A message arrived, or (null) a connection began or ended: wakes the waiters of
    // WaitForAnswer.
    void LinkChanged(const CGenericMessage *message);

    CCriticalSection m_handlerLock; // guards m_handlers
    std::map<int, IResponseHandler *> m_handlers;
    std::unique_ptr<CSocketBase> m_socket; // the connecting thread's; the threads hold it while they run
    CSocketWriter m_writer;
    CSocketReader m_reader;
    std::atomic<int> m_state{kClosed};
    COptionsConfig *m_options = nullptr;
    std::atomic<int> m_certificateAction{3};
    bool m_winsockStarted = false;
    CCriticalSection m_sendLock; // Send against the writer's stop in Close, and the socket's deletion
    std::string m_savedText;
    std::mutex m_linkLock; // the three below
    std::condition_variable m_linkChanged;
    std::uint64_t m_connectionNumber = 0;
    // The named messages sent and received on the current connection, by name.
    std::map<std::string, std::uint64_t> m_sent;
    std::map<std::string, std::uint64_t> m_received;
};
