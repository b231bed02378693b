#pragma once
// A plain client of the server program beside the user's three: it hears what the server
// announces to no client of the desktop (the log-in's speed dials page, after which a search may
// start). It lives on a thread of its own in the multithreaded apartment, so each event reaches
// it at once, on a thread of the apartment, whatever the thread that made it does meanwhile.

#include "server_process/contract/IQXSP.h"

#include <functional>
#include <future>
#include <string>
#include <thread>

namespace desktop_session {

class CServerWatcher {
public:
    using Heard = std::function<void(const std::string &event)>;

    // Connects (COM starts the server program when none runs); throws when it cannot.
    explicit CServerWatcher(Heard heard);
    // Lets the server go.
    ~CServerWatcher();
    CServerWatcher(const CServerWatcher &) = delete;
    CServerWatcher &operator=(const CServerWatcher &) = delete;

private:
    void Body(Heard heard);

    std::promise<std::string> m_connected; // "" once connected, else what failed
    std::promise<void> m_release;
    std::thread m_thread;
};

} // namespace desktop_session
