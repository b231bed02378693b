#pragma once
// The telephony server simulator: listens on 127.0.0.1 (a port of the system's choosing), and
// also over TLS on a second port when it is given a certificate; cuts the documents each client
// sends at the closing tag of the document element, as the real server does, and answers each
// from its scenario. Every document it sends is followed by one NUL byte, as the real server's
// are. Tests can push documents of their own (call updates, a forced logout) and read every
// document the clients sent.
//
// It is the one fake telephony server of the tests, the desktop run and the demonstrations
// (qx-telephony-server, testing/telephony_server_demo): a protocol command added to the client
// gets its answer here, in the scenario (TelephonyScenario.h) or the answer file of its kind.

#include "testing/telephony_server/TelephonyScenario.h"
#include "testing/tls/TestCertificates.h"

#include <openssl/ssl.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_telephony {

class TelephonyServer {
public:
    explicit TelephonyServer(SAccount account = {});
    // A certificate of `authority` for the names a client reaches the simulator by: "localhost",
    // and the address it listens on, which it announces, as a real server's certificate names
    // the names its users are given.
    static testing_tls::TestIdentity Identity(const testing_tls::TestCertificates &authority);
    // Listens over TLS as well, on SecurePort(), presenting `identity`.
    TelephonyServer(SAccount account, const testing_tls::TestIdentity &identity);
    // Closes every connection and waits for the server's threads.
    ~TelephonyServer();
    TelephonyServer(const TelephonyServer &) = delete;
    TelephonyServer &operator=(const TelephonyServer &) = delete;

    unsigned short Port() const { return m_port; }
    // 0 when the server does not listen over TLS.
    unsigned short SecurePort() const { return m_securePort; }
    TelephonyScenario &Scenario() { return m_scenario; }

    // Sends a document to the newest connection; false when there is none.
    bool Push(const std::string &document);
    // Answers now, as the scenario does, the documents received so far that hold `command` (one
    // whose answer SilenceNext held back), to the newest connection: false when there is none or
    // an answer cannot be sent.
    bool AnswerReceived(const std::string &command);
    // Reports the do-not-disturb service as the hosted server does after a change: the service
    // reads as `on`, and the line's profile updates carry its indication (the first one gives the
    // user's capabilities), on which the client reads the service back. False when no client is
    // connected.
    bool ReportDoNotDisturb(bool on);
    // From now on each document is answered after the pause `delay` gives for it (called on the
    // connection's thread, in the order the documents came), as a busy server answers late; an
    // empty function answers at once again. Later documents wait for the earlier answers.
    void DelayAnswers(std::function<std::chrono::milliseconds()> delay);
    // Ends every connection at once, as a network failure would; later connections are served.
    void DropConnections();
    // The documents the clients sent so far, in order.
    std::vector<std::string> Received() const;
    // Waits until a document containing `text` has arrived.
    bool WaitForReceived(const std::string &text,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    class Stream; // one client connection, plain or TLS

    void Accept();
    void Serve(Stream &stream);
    // The newest connection; null when there is none.
    std::shared_ptr<Stream> Newest() const;
    void PauseBeforeAnswering();
    bool SendDocument(Stream &stream, const std::string &document);

    TelephonyScenario m_scenario;
    SSL_CTX *m_context = nullptr; // for the TLS connections
    int m_listener = -1;
    unsigned short m_port = 0;
    int m_secureListener = -1;
    unsigned short m_securePort = 0;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;                            // guarded by m_lock
    std::vector<std::shared_ptr<Stream>> m_connections; // guarded by m_lock
    std::vector<std::string> m_received;                // guarded by m_lock
    std::mutex m_sendLock;
    std::function<std::chrono::milliseconds()> m_answerDelay; // guarded by m_lock
    std::vector<std::thread> m_servers; // guarded by m_lock
    std::thread m_acceptor;
};

} // namespace testing_telephony
