#include "connection/SocketManager.h"

#include "connection/GenericMessage.h"
#include "connection/K31Socket.h"
#include "connection/ResponseHandler.h"
#include "connection/SocketUpdated.h"
#include "connection/SslSocket.h"
#include "connection/XMLMessage.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/OptionsConfig.h"

namespace {

constexpr const char *kClass = "CSocketManager";
constexpr const char *kExceptionsFileName = "CertificateExceptions.conf";

} // namespace

CSocketManager::CSocketManager() : CSubject(0) {}

CSocketManager::~CSocketManager() { Close(); }

void CSocketManager::SetOptionsConfig(COptionsConfig *options)
{
    m_reader.Initialize();
    m_writer.Initialize();
    m_options = options;
}

std::unique_ptr<CSocketBase> CSocketManager::CreateSocket(const COptionsConnectionConfig &connection)
{
    if (connection.GetUseSecureConn())
        return std::make_unique<CSslSocket>();
    return std::make_unique<K31Socket>();
}

bool CSocketManager::Open(const addrinfo *address, const std::string &host, const std::string &port,
                          int &certificateError)
{
    certificateError = 0;
    int closed = kClosed;
    if (!m_state.compare_exchange_strong(closed, kOpening))
        return false;

    if (!m_winsockStarted) {
        WSADATA data;
        if (winsock::WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            m_state = kClosed;
            return false;
        }
        m_winsockStarted = true;
        if (data.wVersion != MAKEWORD(2, 2)) {
            Close();
            return false;
        }
    }

    // Without options the connection is plain and the account has no profile.
    const COptionsConfig options = m_options ? *m_options : COptionsConfig();
    m_socket = CreateSocket(options.GetConnectionConfig());
    m_socket->SetCertificateAction(m_certificateAction);
    // An account name that is no safe folder name gives no profile path; the socket then keeps
    // its exceptions in the user's certificate folder.
    m_socket->SetCertificateExceptionsFile(
        GetProfileConfFilePath(kExceptionsFileName, options.GetAccountsConfig().GetUsername()));

    const int result = m_socket->Open(address, host, port);
    if (result == TRUST_E_CERT_SIGNATURE)
        certificateError = m_socket->GetLastCertificateError();
    if (result != 0) {
        m_state = kClosed;
        Close();
        return false;
    }
    m_writer.Start(m_socket.get());
    m_reader.Start(m_socket.get(), this);
    m_writer.Start();
    m_reader.Start();
    // A new mark before the state says open: a drop meant for the last connection misses this one.
    LinkChanged(nullptr);
    m_state = kOpen;
    return true;
}

void CSocketManager::Close()
{
    const int state = m_state;
    if (state != kOpen && state != kOpening) {
        DeleteSocket(); // the one a failed Open left
        return;
    }
    m_state = kClosing;
    // What was queued before the close still goes out (a logout's documents), unless the server
    // stops taking it.
    // The close below resets the connection (it does not linger), and a server drops what it
    // has not read yet when the reset arrives: a logout would be lost. So the server first reads
    // our end after the last document and gets the same time to end its side, which ends the
    // reader.
    if (state == kOpen && m_writer.WaitUntilWritten(kCloseWriteTimeout) && m_socket && m_socket->ShutdownSend())
        m_reader.WaitForEnd(kCloseWriteTimeout);
    // Ends a receive in progress, so the reader reports a shutdown (to nobody) and ends.
    if (m_socket)
        m_socket->Close();
    {
        CSingleLock lock(&m_sendLock);
        m_writer.Stop();
    }
    m_writer.TerminateThread();
    m_reader.Stop();
    LogEntry(LOG_DEBUG, kClass, "Close", "About to close the SocketManager");
    m_reader.TerminateThread();
    LogEntry(LOG_DEBUG, kClass, "Close", "Socket Manager Closed");
    if (m_winsockStarted) {
        winsock::WSACleanup();
        m_winsockStarted = false;
    }
    // Both threads have ended: nothing is inside the socket (or its TLS session) any more.
    DeleteSocket();
    m_state = kClosed;
    LinkChanged(nullptr);
}

void CSocketManager::DeleteSocket()
{
    CSingleLock lock(&m_sendLock);
    m_socket.reset();
}

CSocketManager::SAnswerMark CSocketManager::MarkAnswer(const std::string &request, const std::string &answer)
{
    std::lock_guard lock(m_linkLock);
    return {m_connectionNumber, answer, m_sent[request]};
}

bool CSocketManager::WaitForAnswer(const SAnswerMark &mark, DWORD timeoutMs)
{
    std::unique_lock lock(m_linkLock);
    const auto answered = [&] {
        const auto found = m_received.find(mark.answer);
        return found != m_received.end() && found->second >= mark.answers;
    };
    m_linkChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_connectionNumber != mark.connection || answered(); });
    return m_connectionNumber == mark.connection && answered();
}

void CSocketManager::DropUnansweringConnection(const SAnswerMark &mark)
{
    // The socket is deleted only under this lock, once the state has left open.
    CSingleLock lock(&m_sendLock);
    {
        std::lock_guard linkLock(m_linkLock);
        if (m_connectionNumber != mark.connection)
            return;
    }
    if (m_state != kOpen || !m_socket)
        return;
    LogEntry(LOG_WARNING, kClass, "DropUnansweringConnection", "The server does not answer: closing the connection.");
    // Not closed here: a reader between two receives would take a closed socket for a stop and
    // end without a word. Its next receive ends instead, and it reports the loss.
    m_socket->ShutdownBoth();
}

void CSocketManager::LinkChanged(const CGenericMessage *message)
{
    {
        std::lock_guard lock(m_linkLock);
        if (message) {
            ++m_received[message->GetCommandName()];
        } else {
            ++m_connectionNumber;
            m_sent.clear();
            m_received.clear();
        }
    }
    m_linkChanged.notify_all();
}

bool CSocketManager::Send(CGenericMessage *message)
{
    if (!message)
        return false;
    CSingleLock lock(&m_sendLock);
    if (!m_writer.IsRunning() || !m_writer.Send(*message))
        return false;
    if (const std::string name = message->GetCommandName(); !name.empty()) {
        std::lock_guard linkLock(m_linkLock);
        ++m_sent[name];
    }
    return true;
}

bool CSocketManager::ProcessMessage(CGenericMessage *message)
{
    if (!message)
        return false;
    LinkChanged(message);
    IResponseHandler *handler = nullptr;
    {
        CSingleLock lock(&m_handlerLock);
        if (const auto found = m_handlers.find(message->GetMessageType()); found != m_handlers.end())
            handler = found->second;
    }
    return handler && handler->ProcessResponse(message);
}

void CSocketManager::ProcessSocketShutdown()
{
    LinkChanged(nullptr);
    if (m_state == kClosing)
        return;
    LogEntry(LOG_DEBUG, kClass, "ProcessSocketShutdown", "Shut down event");
    CSocketUpdated event(0);
    Notify(&event);
}

void CSocketManager::RegisterResponseHandler(int category, IResponseHandler *handler)
{
    CSingleLock lock(&m_handlerLock);
    m_handlers[category] = handler;
}

void CSocketManager::UnregisterResponseHandler(int category)
{
    CSingleLock lock(&m_handlerLock);
    m_handlers[category] = nullptr;
}

void CSocketManager::SetServerVersion(const std::string &version)
{
    m_reader.SetParseVariant(CXMLMessage::ParseVariantForVersion(version));
}

void CSocketManager::ClearSavedText() { m_savedText.clear(); }

void CSocketManager::EnableTrafficLog(bool on)
{
    m_reader.EnableTrafficLog(on);
    m_writer.EnableTrafficLog(on);
}
