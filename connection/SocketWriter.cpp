/*
 * Queues outgoing text from other threads and writes it from one worker thread. Send and Enqueue
 * append to m_pending and set m_wakeUp; Command takes the whole text in one swap and writes it
 * outside the lock, so senders can go on queueing during a slow write. m_queuedBytes counts text
 * until its write has ended, not just until it is taken, and both the size bound and m_written
 * rest on that.
 */
#include "connection/SocketWriter.h"

#include "connection/GenericMessage.h"
#include "connection/SocketBase.h"
#include "connection/XmlTrafficLog.h"
#include "core/Logger.h"

// m_wakeUp resets itself: several Enqueue calls may leave a single wake-up, which is enough
// because Command takes all pending text. m_written starts signalled, since nothing is queued yet.
CSocketWriter::CSocketWriter()
    : m_wakeUp(CreateEvent(nullptr, FALSE, FALSE, nullptr)), m_written(CreateEvent(nullptr, TRUE, TRUE, nullptr))
{
}

CSocketWriter::~CSocketWriter()
{
    Stop();
    CloseHandle(m_wakeUp);
    CloseHandle(m_written);
}

void CSocketWriter::Start(CSocketBase *socket)
{
    if (m_state != kStopped)
        return;
    m_state = kStarting;
    m_socket = socket;
    m_state = kRunning;
    OpenXmlTrafficLog();
}

void CSocketWriter::Stop()
{
    if (m_state != kRunning && m_state != kStarting)
        return;
    m_state = kStopping;
    SetEvent(m_wakeUp);
    m_state = kStopped;
    SetEvent(m_written); // nothing more will be written
    CloseXmlTrafficLog();
}

bool CSocketWriter::IsRunning()
{
    CSocketBase *socket = m_socket;
    return CBasicThread::IsRunning() && m_state == kRunning && socket && socket->IsOpen();
}

void CSocketWriter::Command()
{
    WaitForSingleObject(m_wakeUp, INFINITE);
    if (m_state != kRunning)
        return;
    // Can be empty: a pass already running may have taken the text whose signal started this one.
    const std::string text = TakePending();
    if (text.empty())
        return;
    // A send error that is not retried counts as written: the reader notices the broken
    // connection. Only retries that ran out stop the writer.
    const int written = m_socket.load()->Write(text);
    ReleaseQueued(text.size());
    if (written == -1)
        Stop();
}

bool CSocketWriter::Send(CGenericMessage &message)
{
    std::string text;
    message.ToString(text);
    return Enqueue(text);
}

bool CSocketWriter::Enqueue(const std::string &text)
{
    if (!m_socket.load())
        return false;
    if (!AppendPending(text)) {
        LogEntry(LOG_ERROR, "CSocketWriter", "Send",
                 "The server is not taking the queued text; a message of " + std::to_string(text.size()) +
                     " bytes was not sent.");
        return false;
    }
    SetEvent(m_wakeUp);
    return true;
}

bool CSocketWriter::AppendPending(const std::string &text)
{
    CSingleLock lock(&m_pendingLock);
    // The subtraction cannot wrap, as m_queuedBytes never exceeds the bound. With 8,000,000 bytes
    // queued, 388,608 more fit and 388,609 do not.
    if (text.size() > kMaxQueuedBytes - m_queuedBytes)
        return false;
    m_pending += text;
    m_queuedBytes += text.size();
    ResetEvent(m_written);
    // Logged under the lock, so that the log keeps the order in which texts were queued.
    if (m_trafficLog)
        LogSentXml(text + "\n");
    return true;
}

std::string CSocketWriter::TakePending()
{
    CSingleLock lock(&m_pendingLock);
    std::string text;
    text.swap(m_pending);
    return text;
}

void CSocketWriter::ReleaseQueued(std::size_t bytes)
{
    CSingleLock lock(&m_pendingLock);
    m_queuedBytes -= bytes;
    if (m_queuedBytes == 0)
        SetEvent(m_written);
}

bool CSocketWriter::WaitUntilWritten(DWORD milliseconds)
{
    if (m_state != kRunning)
        return false;
    return WaitForSingleObject(m_written, milliseconds) == WAIT_OBJECT_0;
}
