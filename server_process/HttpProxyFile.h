#pragma once
// Fetches one small text file over HTTP/1.0, directly or through the proxy set on the socket
// (SOCKS4, SOCKS4A, SOCKS5 or an HTTP CONNECT proxy). Everything runs on the thread that opened
// it, driven by the socket's notifications. The answer is collected over every receive
// notification until the server closes the connection, up to kMaxAnswerBytes; the derived class
// then reads it line by line (status line, headers and body alike) in OnFileRead. The whole
// fetch, from the connect to the last byte, has kFetchDeadlineMs: a server that answers too
// slowly or not at all is dropped then, as a failure. Failures are handed to OnErrorEvent;
// nothing is retried.

#include "connection/AsyncProxySocket.h"

#include <string>

class CHttpProxyFile : public CAsyncProxySocket {
public:
    // An answer longer than this is cut here: the rest is not read.
    static constexpr std::size_t kMaxAnswerBytes = 64 * 1024;
    // The longest a fetch may take (on the timer clock of the thread that runs it).
    static constexpr UINT kFetchDeadlineMs = 60 * 1000;

    ~CHttpProxyFile() override;

    // Starts the fetch of `url` ("http://" is put in front when it has no such scheme); false
    // when the address cannot be parsed or the connect fails at once.
    bool OpenFile(const std::string &url);
    // The next line of the received text, up to a zero byte, CR or LF (consumed); false at the end.
    bool ReadLine(std::string &line);
    // The proxy's exchange is over: the tunnel stands.
    void OnListenFinished();
    void Close() override;

    const std::string &GetServer() const { return m_server; }
    const std::string &GetObject() const { return m_object; }
    unsigned short GetPort() const { return m_port; }

protected:
    // The whole answer has arrived (in the received text); the socket is closed afterwards.
    virtual void OnFileRead() = 0;
    virtual void OnErrorEvent(const std::string &text) = 0;

    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnClose(int error) override;
    void OnProxyOperationFailed(int operation) override;

    // Sends the request for `path`.
    void RequestFile(const std::string &path);

    std::string m_receivedText;

private:
    // Reads what has arrived; at the end of the answer (or its cut) hands it over and closes.
    void CollectAnswer();
    void FinishAnswer();
    // The fetch failed: it ends here (no deadline is left to run), then OnErrorEvent.
    void Fail(const std::string &text);
    void StartDeadline();
    void StopDeadline();
    static void OnDeadlineTimer(HWND, UINT, UINT_PTR timer, DWORD);
    void OnDeadline();

    std::string m_server;
    std::string m_object;
    unsigned short m_port = 80;
    std::size_t m_readPosition = 0;
    bool m_receiving = false; // a request went out and its answer is being collected
    UINT_PTR m_deadlineTimer = 0; // the thread timer of the running fetch's deadline
};
