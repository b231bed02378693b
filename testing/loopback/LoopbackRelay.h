#pragma once
// The network between a client and a server on another loopback port, as a relay on 127.0.0.1:
// it carries each connection both ways until the test drops them silently, as a network that
// lost them does (a NAT that forgot the connection, a Wi-Fi left while the machine slept): the
// server's side is closed, while the client's stays open and whatever the client sends on it
// goes nowhere, answered by nothing. Connections made after the drop are carried again.

#include <mutex>
#include <thread>
#include <vector>

namespace testing_loopback {

class LoopbackRelay {
public:
    explicit LoopbackRelay(unsigned short targetPort);
    // Closes every connection and waits for the relay's thread.
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay &) = delete;
    LoopbackRelay &operator=(const LoopbackRelay &) = delete;

    unsigned short Port() const { return m_port; }
    // Drops every connection carried now, silently, as above.
    void DropSilently();

private:
    struct SPair {
        int client;
        int server; // -1 once dropped
    };

    void Run();
    void Accept();
    // Carries what `from` has to `to` (to nowhere when `to` is -1); false once `from` has ended.
    static bool Carry(int from, int to);
    void Wake();

    const unsigned short m_targetPort;
    unsigned short m_port = 0;
    int m_listener = -1;
    int m_wake = -1; // an eventfd: the list changed, or the relay stops
    std::mutex m_lock; // the two below
    std::vector<SPair> m_pairs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace testing_loopback
