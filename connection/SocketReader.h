#pragma once
// The reader thread of the server connection and its document framing. Nothing frames a document
// on the wire: the reader reads the stream up to the closing tag of the document element
// "</QuorvelDocument>", cuts the document (a prefixed "</c:QuorvelDocument>" ends it first when
// the text holds one), saves it with its secrets masked to "CurrentMessageReceived.xml" in the
// logs folder (a per-user file, whose second name "LastMessageReceived.xml" is the message
// factory's copy), has the message factory build its message from the text in memory and hands
// that to the socket handler. The file is rewritten in place for each document (see
// platform/files/KeptPrivateFile.h). The file is a record, not the parser's input: a document whose
// file cannot be made (a read-only logs folder, a folder in its place), that cannot be saved whole,
// or whose copy cannot be made (a full disk), is handed on all the same, and each run of such
// failures is logged once. Text after a cut stays pending and is cut before the
// socket is read again. When the connection ends, the reader stops and reports the shutdown to the handler
// once.
//
// What a document costs beyond its parse is what it must: the file written once (in place), one
// traffic-log entry, the factory's log entry. The text read is taken over as the document when it
// is exactly that (no copy), and a document with no secret in it is saved and logged from its own
// text (no masked copy).
//
// A burst: while the text received already holds the next whole document (the rest of a TLS
// record that the socket has taken in counts as received), the reader does not write for each
// document. It holds the traffic log's and the general log's entries, and saves no record, until
// the burst's last document: that one is saved before its message is built, and everything held,
// the factory's entries on that message included, goes to the logs in one write each once it is
// built, before it is handed on (and before the reader waits on the socket again). So once a
// burst ends the files say what they say after a single document: the record holds the last one,
// the logs every entry. A burst that runs longer than platform::CHeldAppends::kMaxHeldTime writes
// as it ends, and goes on as a new one.
//
// Life: created once, stopped. For each connection the owner calls Start(socket, handler) and
// then CBasicThread::Start; to end it, the owner closes the socket (which ends a read in
// progress), then Stop and TerminateThread.

#include "connection/BasicThread.h"
#include "connection/XMLMessage.h"
#include "core/Subject.h"
#include "platform/files/KeptPrivateFile.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

class CGenericMessage;
class CSocketBase;
class ISocketHandler;

class CSocketReader : public CBasicThread, public CSubject {
public:
    enum { kRunning = 0, kStarting = 1, kStopped = 2 };

    CSocketReader();
    ~CSocketReader() override;

    // Opens the traffic log when it is enabled and not yet open.
    void Initialize();
    // Only when stopped: keeps the handler and the socket (neither owned), runs, and opens the
    // traffic log. The thread itself is created by the base's Start, which the owner calls next.
    void Start(CSocketBase *socket, ISocketHandler *handler);
    using CBasicThread::Start;
    // Only when running or starting: stops and closes the traffic log.
    void Stop();
    // The run flag, the running state and an open socket.
    bool IsRunning() override;
    // Reads, cuts and saves one document and builds its message (null when the factory built
    // none). 1 when received text is left over, 0 when not, -1 when the connection is gone (the
    // reader has then stopped).
    int ReadMessage(std::unique_ptr<CGenericMessage> &message);
    // One pass: reads documents while text is left over and hands each message, or the
    // shutdown, to the handler.
    void Command() override;

    void EnableTrafficLog(bool on) { m_trafficLog = on; }
    // The parse operation every received message runs (set when the server's version is known).
    void SetParseVariant(CXMLMessage::ParseVariant variant);

    // The framing: `text` loses every byte before its first "<"; the document runs through the
    // first "</c:QuorvelDocument>" when there is one, else through the first "</QuorvelDocument>",
    // and what follows, trimmed of white space, goes to `rest`. False (nothing cut) when the text
    // holds no closing tag.
    static bool CutDocument(const std::string &text, std::string &document, std::string &rest);

private:
    // Where CutDocument's document starts and ends in the text; false when it holds none.
    static bool FindDocument(const std::string &text, std::size_t &start, std::size_t &end);
    // ReadMessage's work, in the kept buffers.
    int ReadMessageInto(std::unique_ptr<CGenericMessage> &message);
    // Reads the socket unless text is pending; false when the connection is gone.
    bool NextText(std::string &text);
    CXMLMessage::ParseVariant GetParseVariant();
    // Makes the received file and its copy hold the masked document.
    platform::KeptPrivateFile::EResult SaveReceived(const std::string &record);
    // Logs a failed save (errno set) unless it continues a run of failures.
    void ReportSaveFailed(platform::KeptPrivateFile::EResult saved);
    // Whether a whole document waits already, in the pending text or in the socket's.
    bool NextDocumentWaits();
    // Saves the record, logging a failure that begins a run of them.
    void SaveRecord(const std::string &record);
    // Holds the log entries from now on (a burst begins), or lets them go (it ends).
    void HoldLogs(bool hold);

    std::atomic<CSocketBase *> m_socket{nullptr};
    std::atomic<ISocketHandler *> m_handler{nullptr};
    std::atomic<int> m_state{kStopped};
    std::string m_pending; // the reader thread's alone, as are the buffers and received files below
    // The text read, the document cut from it and its masked record: kept from one document to
    // the next, so that a document costs no allocation of its size (a directory answer runs to
    // tens of kilobytes); let go when a document was larger than kKeptBufferBytes.
    static constexpr std::size_t kKeptBufferBytes = std::size_t(1) << 20;
    std::string m_text;
    std::string m_document;
    std::string m_record;
    platform::KeptPrivateFile m_receivedFile;
    std::string m_receivedPath; // "" until the first document of a connection
    std::string m_copyPath;
    bool m_saveFailing = false; // the last save failed: its run of failures has been logged
    // The log entries are held: set and cleared on the reader thread, cleared by Stop too.
    std::atomic<bool> m_burst{false};
    std::chrono::steady_clock::time_point m_burstStart; // the reader thread's alone
    std::atomic<bool> m_trafficLog{false};
    CXMLMessage::ParseVariant m_parseVariant = &CXMLMessage::ParseXML; // guarded by m_variantLock
    CCriticalSection m_variantLock;
};
