/*
 * Fetches one file over HTTP/1.0 on an asynchronous socket, directly or through a proxy. OpenFile
 * starts the connection, OnConnect or, after a proxy exchange, OnReceive sends the request, and
 * CollectAnswer gathers the bytes until the server closes. FinishAnswer then calls OnFileRead,
 * where ReadLine hands out the text, status line and headers included. m_receiving is true only
 * while an answer is being collected, and one deadline timer covers the whole fetch.
 */
#include "server_process/HttpProxyFile.h"

#include "core/Logger.h"
#include "platform/ui/MessageLoop.h"

#include <cstdio>
#include <optional>
#include <unordered_map>

#include <strings.h>

namespace {

constexpr const char *kClass = "CHttpProxyFile";
constexpr const char *kScheme = "http://";
constexpr std::size_t kReadBytes = 2048;

// True when the text begins with "http://" in any case.
bool HasHttpScheme(const std::string &url) { return url.size() >= 7 && strncasecmp(url.c_str(), kScheme, 7) == 0; }

struct SHttpUrl {
    std::string server;
    std::string object;
    unsigned short port = 80;
};

// An "http://host[:port][/path]" address; none for another scheme, an empty host or a port
// that is not a number from 1 to 65535.
std::optional<SHttpUrl> ParseHttpUrl(const std::string &url)
{
    if (!HasHttpScheme(url))
        return std::nullopt;
    const std::string rest = url.substr(7);
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    SHttpUrl parsed;
    parsed.object = slash == std::string::npos ? "/" : rest.substr(slash);
    const std::size_t colon = authority.find(':');
    parsed.server = authority.substr(0, colon);
    if (parsed.server.empty())
        return std::nullopt;
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        // At most five digits get through, so stoul can neither throw nor overflow; 99999 still
        // fails the range check below.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const unsigned long number = std::stoul(port);
        if (number == 0 || number > 65535)
            return std::nullopt;
        parsed.port = static_cast<unsigned short>(number);
    }
    return parsed;
}

// The running fetches of this thread by their deadline timers.
std::unordered_map<UINT_PTR, CHttpProxyFile *> &FetchesByDeadline()
{
    // Timers without a window belong to the thread that set them and fire there, so a map per
    // thread needs no lock.
    static thread_local std::unordered_map<UINT_PTR, CHttpProxyFile *> fetches;
    return fetches;
}

} // namespace

CHttpProxyFile::~CHttpProxyFile() { StopDeadline(); }

void CHttpProxyFile::Close()
{
    StopDeadline();
    CAsyncProxySocket::Close();
}

void CHttpProxyFile::StartDeadline()
{
    StopDeadline();
    // With a null window the system chooses the id, and the callback runs from this thread's
    // message loop, so the thread must pump messages. The timer repeats until StopDeadline kills
    // it.
    m_deadlineTimer = SetTimer(nullptr, 0, kFetchDeadlineMs, &CHttpProxyFile::OnDeadlineTimer);
    if (m_deadlineTimer)
        FetchesByDeadline()[m_deadlineTimer] = this;
}

void CHttpProxyFile::StopDeadline()
{
    if (!m_deadlineTimer)
        return;
    KillTimer(nullptr, m_deadlineTimer);
    FetchesByDeadline().erase(m_deadlineTimer);
    m_deadlineTimer = 0;
}

void CHttpProxyFile::OnDeadlineTimer(HWND, UINT, UINT_PTR timer, DWORD)
{
    // A timer message already queued when the timer was killed can still arrive; its entry is gone
    // by then, so it is ignored.
    const auto found = FetchesByDeadline().find(timer);
    if (found != FetchesByDeadline().end())
        found->second->OnDeadline();
}

void CHttpProxyFile::OnDeadline()
{
    // Whatever arrived so far is dropped with the connection: nothing is read from it.
    m_receiving = false;
    Close();
    char text[96];
    std::snprintf(text, sizeof text, "No complete answer within %u seconds.", kFetchDeadlineMs / 1000);
    OnErrorEvent(text);
}

void CHttpProxyFile::Fail(const std::string &text)
{
    // Stopped first, so that a fetch reported as failed does not report a missed deadline as well.
    StopDeadline();
    OnErrorEvent(text);
}

// True means only that the fetch is under way; its outcome comes through OnFileRead or
// OnErrorEvent. A socket that cannot be created or an address that cannot be parsed shows only as
// false, while a failed connection is also reported through Fail.
bool CHttpProxyFile::OpenFile(const std::string &url)
{
    LogEntry(LOG_INFO, kClass, "OpenFile", "Opening silent update check file: " + url);
    if (m_hSocket == INVALID_SOCKET && !Create())
        return false;
    std::string address = url;
    if (!HasHttpScheme(address)) {
        address = kScheme + address;
        LogEntry(LOG_INFO, kClass, "OpenFile", "Append http:// in URL: " + address);
    }
    const std::optional<SHttpUrl> parsed = ParseHttpUrl(address);
    if (!parsed) {
        LogEntry(LOG_INFO, kClass, "OpenFile", "Could not Parse URL string correctly: " + address);
        return false;
    }
    m_server = parsed->server;
    m_object = parsed->object;
    m_port = parsed->port;
    m_receivedText.clear();
    m_readPosition = 0;
    m_receiving = false;

    LogEntry(LOG_INFO, kClass, "OpenFile", "Connecting to URL: " + m_server);
    // Started before Connect, so the time limit also covers connecting and the proxy exchange.
    StartDeadline();
    if (Connect(m_server.c_str(), m_port)) {
        LogEntry(LOG_INFO, kClass, "OpenFile", "URL connection occurred (blocking):");
        return true;
    }
    // Taken at once, before another call can change the thread's last error.
    const int error = GetLastError();
    if (error == WSAEWOULDBLOCK) {
        LogEntry(LOG_INFO, kClass, "OpenFile", "URL connection is delayed (non-block):");
        return true;
    }
    Fail("Connecting.");
    char text[512];
    std::snprintf(text, sizeof text, "Error number %d occured connecting to server %s.", error, address.c_str());
    LogEntry(LOG_INFO, kClass, "OpenFile", text);
    return false;
}

void CHttpProxyFile::OnConnect(int error)
{
    CAsyncProxySocket::OnConnect(error);
    if (error != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "On connect (code %d)", error);
        Fail(text);
        return;
    }
    LogEntry(LOG_INFO, kClass, "OnConnect", "URL connection occurred:");
    // Through a proxy the request waits for the end of its exchange (OnReceive).
    if (m_operation == kOperationNone)
        RequestFile(m_object);
}

void CHttpProxyFile::RequestFile(const std::string &path)
{
    LogEntry(LOG_INFO, kClass, "RequestFile", "Requesting UCF File: " + path);
    // An HTTP/1.0 server closes the connection after its answer, and that close is how
    // CollectAnswer knows the end; Content-Length is not looked at.
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: " + m_server +
                                "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 6.0)20.0\r\n\r\n";
    LogEntry(LOG_INFO, kClass, "RequestFile", "Sending HTTP: " + request);
    // The request's bytes only: a byte after it would start another request at the server.
    if (Send(request.data(), static_cast<int>(request.size())) < 1) {
        Fail("Sending HTTP Request.");
        return;
    }
    m_receiving = true;
}

void CHttpProxyFile::OnReceive(int error)
{
    // Noted before the base class runs, because it may finish the proxy exchange within this very
    // call. The notification then belonged to the proxy, so the answer is not collected here.
    const bool negotiating = m_operation != kOperationNone;
    CAsyncProxySocket::OnReceive(error);
    if (negotiating) {
        if (m_operation == kOperationNone && m_hSocket != INVALID_SOCKET) {
            OnListenFinished();
            RequestFile(m_object);
        }
        return;
    }
    if (m_receiving)
        CollectAnswer();
}

void CHttpProxyFile::OnClose(int error)
{
    CAsyncProxySocket::OnClose(error);
    // What is still buffered, then the end of the stream.
    if (m_receiving)
        CollectAnswer();
}

void CHttpProxyFile::CollectAnswer()
{
    char buffer[kReadBytes];
    for (;;) {
        const int read = Receive(buffer, static_cast<int>(sizeof buffer));
        // Zero means that the server has closed its side, so the answer is complete.
        if (read == 0)
            return FinishAnswer();
        if (read == SOCKET_ERROR) {
            if (GetLastError() == WSAEWOULDBLOCK)
                return; // more comes with the next notification
            m_receiving = false;
            Fail("Receiving HTTP File.");
            Close();
            return;
        }
        LogEntry(LOG_INFO, kClass, "OnReceive", "UCF RAW File data received:-");
        LogEntry(LOG_INFO, kClass, "OnReceive", std::string(buffer, static_cast<std::size_t>(read)));
        // Cannot wrap, as no more than the remaining room is ever appended. With a limit of 65536
        // and 65000 bytes held, room is 536: a read of 2048 adds 536 bytes and ends the fetch.
        // Reaching the limit exactly ends it too.
        const std::size_t room = kMaxAnswerBytes - m_receivedText.size();
        m_receivedText.append(buffer, std::min(room, static_cast<std::size_t>(read)));
        if (static_cast<std::size_t>(read) > room || m_receivedText.size() == kMaxAnswerBytes) {
            LogEntry(LOG_ERROR, kClass, "OnReceive", "UCF File too long: only its first 65536 bytes are read.");
            return FinishAnswer();
        }
    }
}

void CHttpProxyFile::FinishAnswer()
{
    StopDeadline();
    // Cleared before OnFileRead and Close, so a late notification cannot collect the same answer
    // again.
    m_receiving = false;
    LogEntry(LOG_INFO, kClass, "OnReceive", ":- End of UCF RAW data.");
    m_readPosition = 0;
    OnFileRead();
    Close();
}

// Each separator ends a line by itself, so "a\r\nb" gives "a", "" and "b"; callers must expect an
// empty line after every CRLF.
bool CHttpProxyFile::ReadLine(std::string &line)
{
    if (m_readPosition >= m_receivedText.size())
        return false;
    // The explicit length 3 keeps the leading NUL in the set; without it the string would be
    // empty.
    const std::size_t end = m_receivedText.find_first_of(std::string("\0\r\n", 3), m_readPosition);
    const std::size_t stop = end == std::string::npos ? m_receivedText.size() : end;
    line = m_receivedText.substr(m_readPosition, stop - m_readPosition);
    m_readPosition = end == std::string::npos ? stop : stop + 1;
    return true;
}

void CHttpProxyFile::OnListenFinished()
{
    LogEntry(LOG_INFO, kClass, "OnListenFinished", "UCF File listen has finished.");
}

void CHttpProxyFile::OnProxyOperationFailed(int)
{
    m_receiving = false;
    Fail("Proxy operation failed");
}
