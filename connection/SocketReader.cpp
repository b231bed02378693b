#include "connection/SocketReader.h"

#include "connection/GenericMessage.h"
#include "connection/SocketBase.h"
#include "connection/SocketHandler.h"
#include "connection/XMLMessageProcessor.h"
#include "connection/XmlTrafficLog.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/Utils.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr const char *kClass = "CSocketReader";
constexpr const char *kReceivedFileName = "CurrentMessageReceived.xml";
constexpr const char *kDelimiter = "</QuorvelDocument>";
constexpr const char *kPrefixedDelimiter = "</c:QuorvelDocument>";

// Lets a buffer's storage go once it has grown beyond `limit`.
void ReleaseIfLarger(std::string &buffer, std::size_t limit)
{
    if (buffer.capacity() > limit)
        std::string().swap(buffer);
}

} // namespace

CSocketReader::CSocketReader() : CSubject(0) {}

CSocketReader::~CSocketReader() { Stop(); }

void CSocketReader::Initialize() { OpenXmlTrafficLog(); }

void CSocketReader::Start(CSocketBase *socket, ISocketHandler *handler)
{
    if (m_state != kStopped)
        return;
    m_state = kStarting;
    m_handler = handler;
    m_socket = socket;
    // The files' paths are looked up once for each connection (the logs folder stays put).
    m_receivedPath.clear();
    m_state = kRunning;
    OpenXmlTrafficLog();
}

void CSocketReader::Stop()
{
    if (m_state != kRunning && m_state != kStarting)
        return;
    m_state = kStopped;
    CloseXmlTrafficLog();
}

bool CSocketReader::IsRunning()
{
    CSocketBase *socket = m_socket;
    return CBasicThread::IsRunning() && m_state == kRunning && socket && socket->IsOpen();
}

void CSocketReader::SetParseVariant(CXMLMessage::ParseVariant variant)
{
    CSingleLock lock(&m_variantLock);
    m_parseVariant = variant;
}

CXMLMessage::ParseVariant CSocketReader::GetParseVariant()
{
    CSingleLock lock(&m_variantLock);
    return m_parseVariant;
}

bool CSocketReader::CutDocument(const std::string &text, std::string &document, std::string &rest)
{
    const std::size_t start = text.find('<');
    if (start == std::string::npos)
        return false;
    std::size_t close = text.find(kPrefixedDelimiter, start);
    std::size_t end = close == std::string::npos ? std::string::npos : close + std::strlen(kPrefixedDelimiter);
    if (close == std::string::npos) {
        close = text.find(kDelimiter, start);
        if (close == std::string::npos)
            return false;
        end = close + std::strlen(kDelimiter);
    }
    document.assign(text, start, end - start);
    rest = TrimString(text.substr(end));
    return true;
}

bool CSocketReader::NextText(std::string &text)
{
    if (!m_pending.empty()) {
        text.swap(m_pending);
        m_pending.clear();
        return true;
    }
    CSocketBase *socket = m_socket;
    return socket && socket->ReadUntil(text, kDelimiter) != -1;
}

int CSocketReader::ReadMessage(std::unique_ptr<CGenericMessage> &message)
{
    message.reset();
    const int result = ReadMessageInto(message);
    for (std::string *buffer : {&m_text, &m_document, &m_record})
        ReleaseIfLarger(*buffer, kKeptBufferBytes);
    if (m_pending.empty()) // it may hold the text's storage (NextText)
        ReleaseIfLarger(m_pending, kKeptBufferBytes);
    return result;
}

int CSocketReader::ReadMessageInto(std::unique_ptr<CGenericMessage> &message)
{
    std::string &text = m_text;
    if (!NextText(text)) {
        LogEntry(LOG_INFO, kClass, "ReadMessage", "Null data read from socket; socket closed.");
        Stop();
        return -1;
    }
    std::string &document = m_document;
    if (!CutDocument(text, document, m_pending)) {
        // Text without a closing tag holds no document; it is dropped.
        m_pending.clear();
        return 0;
    }
    // The saved files are a record for people reading them, not the parser's input: secrets the
    // server sent stay out of them, as they stay out of the traffic log.
    std::string &record = m_record;
    MaskXmlSecrets(document, record);
    const platform::KeptPrivateFile::EResult saved = SaveReceived(record);
    if (saved == platform::KeptPrivateFile::EResult::NotCreated) {
        LogEntry(LOG_ERROR, kClass, "ReadMessage", "Could not create the file for receiving QX messages.");
        // Every later pass would fail the same way: stop, so that the shutdown is reported once
        // instead of the thread spinning.
        Stop();
        return -1;
    }
    if (m_trafficLog)
        LogReceivedMaskedXml(record);
    if (saved == platform::KeptPrivateFile::EResult::Written)
        message = XMLMessageProcessor::CreateReceivedMessage(m_receivedPath, document, GetParseVariant());
    else if (saved == platform::KeptPrivateFile::EResult::NotWritten)
        LogEntry(LOG_ERROR, kClass, "ReadMessage", "Could not save the received QX message; the message is dropped.");
    else
        LogEntry(LOG_ERROR, kClass, "ReadMessage", "Could not copy the received message; the message is dropped.");
    return m_pending.empty() ? 0 : 1;
}

platform::KeptPrivateFile::EResult CSocketReader::SaveReceived(const std::string &record)
{
    using EResult = platform::KeptPrivateFile::EResult;
    if (m_receivedPath.empty()) {
        m_receivedPath = GetLogFilePathUnchecked(kReceivedFileName);
        m_copyPath = GetLogFilePathUnchecked(kLastMessageFileName);
    }
    EResult saved = m_receivedFile.Rewrite(m_receivedPath, m_copyPath, record);
    if (saved == EResult::NotCreated && errno == ENOENT) {
        GetLogFilePath(kReceivedFileName); // the logs folder has gone: made again
        saved = m_receivedFile.Rewrite(m_receivedPath, m_copyPath, record);
    }
    return saved;
}

void CSocketReader::Command()
{
    int result;
    do {
        std::unique_ptr<CGenericMessage> message;
        result = ReadMessage(message);
        ISocketHandler *handler = m_handler;
        if (!handler)
            continue;
        if (result == -1) {
            LogEntry(LOG_INFO, kClass, "Command", "Socket shutdown, with iresult = " + std::to_string(result));
            handler->ProcessSocketShutdown();
            m_pending.clear();
        } else if (message) {
            handler->ProcessMessage(message.get());
        }
    } while (result == 1);
}
