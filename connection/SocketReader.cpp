#include "connection/SocketReader.h"

#include "connection/GenericMessage.h"
#include "connection/SocketBase.h"
#include "connection/SocketHandler.h"
#include "connection/XMLMessageProcessor.h"
#include "connection/XmlTrafficLog.h"
#include "core/Folders.h"
#include "core/Logger.h"
#include "core/Utils.h"
#include "platform/files/HeldAppends.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace {

constexpr const char *kClass = "CSocketReader";
constexpr const char *kReceivedFileName = "CurrentMessageReceived.xml";
constexpr std::string_view kDelimiter = "</QuorvelDocument>";
constexpr std::string_view kPrefixedDelimiter = "</c:QuorvelDocument>";

// The text after `end`, trimmed of white space at both ends, into `rest`.
void TakeTrimmedRest(const std::string &text, std::size_t end, std::string &rest)
{
    constexpr const char *kSpace = " \t\r\n\f\v";
    const std::size_t first = text.find_first_not_of(kSpace, end);
    if (first == std::string::npos) {
        rest.clear();
        return;
    }
    rest.assign(text, first, text.find_last_not_of(kSpace) + 1 - first);
}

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
    HoldLogs(false);
    CloseXmlTrafficLog();
}

void CSocketReader::HoldLogs(bool hold)
{
    if (m_burst.exchange(hold) == hold)
        return;
    HoldXmlTrafficLogEntries(hold);
    HoldLogEntries(hold);
}

bool CSocketReader::NextDocumentWaits()
{
    if (!m_pending.empty())
        return true;
    CSocketBase *socket = m_socket;
    return socket && socket->HoldsText(kDelimiter);
}

void CSocketReader::SaveRecord(const std::string &record)
{
    const platform::KeptPrivateFile::EResult saved = SaveReceived(record);
    if (saved == platform::KeptPrivateFile::EResult::Written)
        m_saveFailing = false;
    else
        ReportSaveFailed(saved);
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

bool CSocketReader::FindDocument(const std::string &text, std::size_t &start, std::size_t &end)
{
    start = text.find('<');
    if (start == std::string::npos)
        return false;
    std::size_t close = FindText(text, kPrefixedDelimiter, start);
    end = close == std::string::npos ? std::string::npos : close + kPrefixedDelimiter.size();
    if (close == std::string::npos) {
        close = FindText(text, kDelimiter, start);
        if (close == std::string::npos)
            return false;
        end = close + kDelimiter.size();
    }
    return true;
}

bool CSocketReader::CutDocument(const std::string &text, std::string &document, std::string &rest)
{
    std::size_t start, end;
    if (!FindDocument(text, start, end))
        return false;
    document.assign(text, start, end - start);
    TakeTrimmedRest(text, end, rest);
    return true;
}

bool CSocketReader::NextText(std::string &text)
{
    if (!m_pending.empty()) {
        text.swap(m_pending);
        m_pending.clear();
        return true;
    }
    static const std::string delimiter(kDelimiter);
    CSocketBase *socket = m_socket;
    if (!socket)
        return false;
    if (!socket->HoldsText(delimiter))
        HoldLogs(false); // nothing held waits for a read
    return socket->ReadUntil(text, delimiter) != -1;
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
    std::size_t start, end;
    if (!FindDocument(text, start, end)) {
        // Text without a closing tag holds no document; it is dropped.
        m_pending.clear();
        return 0;
    }
    TakeTrimmedRest(text, end, m_pending);
    // Mostly the text read is the document whole: it is taken over, not copied.
    std::string &document = m_document;
    if (start == 0 && end == text.size())
        document.swap(text);
    else
        document.assign(text, start, end - start);
    // The saved files are a record for people reading them, not the parser's input: secrets the
    // server sent stay out of them, as they stay out of the traffic log.
    const std::string &record = MaskedXml(document, m_record);
    const bool nextWaits = NextDocumentWaits();
    const auto now = std::chrono::steady_clock::now();
    if (nextWaits && !m_burst) {
        m_burstStart = now;
        HoldLogs(true);
    }
    if (m_trafficLog)
        LogReceivedMaskedXml(record);
    // Within a burst only its last document is saved, and one that ends a long burst's step: saved
    // before its message is built, and the held entries go after it, with the factory's own.
    const bool burstEnds = !nextWaits || now - m_burstStart >= platform::CHeldAppends::kMaxHeldTime;
    if (burstEnds)
        SaveRecord(record);
    message = XMLMessageProcessor::CreateReceivedMessage(document, GetParseVariant());
    if (burstEnds) {
        HoldLogs(false);
        if (nextWaits) {
            m_burstStart = now;
            HoldLogs(true);
        }
    }
    return m_pending.empty() ? 0 : 1;
}

void CSocketReader::ReportSaveFailed(platform::KeptPrivateFile::EResult saved)
{
    // A full disk, or a file that cannot be made (a read-only folder, a folder in its place),
    // fails every document until it is mended: the run is logged at its start only.
    if (m_saveFailing)
        return;
    m_saveFailing = true;
    using EResult = platform::KeptPrivateFile::EResult;
    const char *failure = saved == EResult::NotCreated ? "Could not create the file for receiving QX messages"
                          : saved == EResult::NotWritten ? "Could not save the received QX message"
                                                         : "Could not copy the received message";
    LogEntry(LOG_ERROR, kClass, "ReadMessage",
             std::string(failure) + " (" + std::generic_category().message(errno) +
                 "); it and the next ones are handed on " +
                 (saved == EResult::NotCopied ? "uncopied" : "unsaved") + " until a save succeeds.");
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
