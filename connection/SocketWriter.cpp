#include "connection/SocketWriter.h"

#include "connection/GenericMessage.h"
#include "connection/SocketBase.h"
#include "connection/XmlTrafficLog.h"

CSocketWriter::CSocketWriter() : m_wakeUp(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {}

CSocketWriter::~CSocketWriter()
{
    Stop();
    CloseHandle(m_wakeUp);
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
    const std::string text = TakePending();
    if (text.empty())
        return;
    // A send error that is not retried counts as written: the reader notices the broken
    // connection. Only retries that ran out stop the writer.
    if (m_socket.load()->Write(text) == -1)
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
    AppendPending(text);
    SetEvent(m_wakeUp);
    return true;
}

void CSocketWriter::AppendPending(const std::string &text)
{
    CSingleLock lock(&m_pendingLock);
    m_pending += text;
    if (m_trafficLog)
        LogSentXml(text + "\n");
}

std::string CSocketWriter::TakePending()
{
    CSingleLock lock(&m_pendingLock);
    std::string text;
    text.swap(m_pending);
    return text;
}
