#pragma once
// The sockets one thread's message loop watches for its windows, and the rules by which their
// readiness becomes notification messages, as asynchronous sockets expect them:
//  - each notification is posted once and then waits to be re-enabled by the call that consumes
//    it (a receive re-enables FD_READ, a send that would block FD_WRITE, a connect FD_CONNECT, an
//    accept FD_ACCEPT), so a loop never spins on a socket that its owner has not served yet;
//  - FD_CONNECT follows a started connect with its result; FD_WRITE follows a successful connect
//    and later every re-enabled send that can go on;
//  - FD_READ comes while data is waiting; once the peer has closed and everything is read,
//    FD_CLOSE comes once (with the error when the connection broke).
// A notification is MSG{window, message, wParam = socket, lParam = MAKELONG(event, error)}.
// Not thread-safe: the owning queue guards it.

#include "platform/ui/AsyncSelect.h"

#include <map>
#include <vector>

#include <poll.h>

class CSocketWatchList {
public:
    // Starts (or with events 0 ends) watching `fd` for `hwnd`. Returns the window and message
    // of the registration it replaces (null window when there was none).
    std::pair<HWND, UINT> Watch(int fd, HWND hwnd, UINT message, long events);
    void Reenable(int fd, long events);
    void ForgetWindow(HWND hwnd);
    bool Empty() const { return m_watches.empty(); }

    // Appends a poll entry for each socket that can produce a notification now.
    void Prepare(std::vector<pollfd> &fds);
    // Turns the poll results (the entries from `first` on) into notifications.
    void Collect(const std::vector<pollfd> &fds, std::size_t first, std::vector<MSG> &notifications);

private:
    enum class EPhase { Idle, Connecting, Connected, Listening, Closed };
    struct SWatch {
        HWND hwnd;
        UINT message;
        long events;
        long armed;
        EPhase phase;
        unsigned serial; // tells a watch from a later one on the same descriptor
    };

    static EPhase PhaseOf(int fd);
    short PollEventsFor(const SWatch &watch) const;
    template <class Notify> void CollectReadSide(int fd, SWatch &watch, short revents, Notify notify);
    void CollectOne(int fd, SWatch &watch, short revents, std::vector<MSG> &notifications);

    std::map<int, SWatch> m_watches;
    std::vector<unsigned> m_preparedSerials; // of the entries of the last Prepare
    unsigned m_nextSerial = 1;
};
