/*
 * Turns poll results for a thread's sockets into window messages. Watch registers a socket with
 * its current phase; each turn of the loop calls Prepare to append poll entries, polls, and passes
 * the same vector to Collect, which queues the notifications the phase allows. The armed bits hold
 * back repeats: notifying clears an event's bit and Reenable sets it again. Watches may change
 * while the loop sleeps, so serials saved by Prepare decide whether a result still belongs to the
 * watch found.
 */
#include "platform/ui/SocketWatchList.h"

#include <cerrno>

#include <sys/socket.h>

namespace {

// FD_CONNECT is absent because the Connecting phase, entered through Reenable, drives it without
// consulting its armed bit.
constexpr long kInitiallyArmed = FD_READ | FD_WRITE | FD_OOB | FD_ACCEPT | FD_CLOSE;

// Reading SO_ERROR also clears it, so a pending error can be fetched only once.
int PendingSocketError(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return errno;
    return error;
}

} // namespace

// A socket whose connect is still under way has no peer yet and comes out as Idle; Reenable with
// FD_CONNECT is what moves it to Connecting.
CSocketWatchList::EPhase CSocketWatchList::PhaseOf(int fd)
{
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0)
        return EPhase::Connected;
    int listening = 0;
    length = sizeof listening;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 && listening)
        return EPhase::Listening;
    return EPhase::Idle;
}

std::pair<HWND, UINT> CSocketWatchList::Watch(int fd, HWND hwnd, UINT message, long events)
{
    std::pair<HWND, UINT> previous{nullptr, 0};
    if (auto it = m_watches.find(fd); it != m_watches.end()) {
        previous = {it->second.hwnd, it->second.message};
        m_watches.erase(it);
    }
    // A replacement starts afresh with a new serial, so results polled for the old watch are
    // dropped in Collect.
    if (events != 0)
        m_watches[fd] = SWatch{hwnd, message, events, kInitiallyArmed, PhaseOf(fd), m_nextSerial++};
    return previous;
}

void CSocketWatchList::Reenable(int fd, long events)
{
    auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    SWatch &watch = it->second;
    if (events & FD_CONNECT) {
        watch.phase = EPhase::Connecting;
    } else if (watch.phase == EPhase::Idle) {
        watch.phase = PhaseOf(fd); // listen() has made it a listening socket, say
    }
    watch.armed |= events;
}

void CSocketWatchList::ForgetWindow(HWND hwnd)
{
    std::erase_if(m_watches, [hwnd](const auto &entry) { return entry.second.hwnd == hwnd; });
}

short CSocketWatchList::PollEventsFor(const SWatch &watch) const
{
    const long wanted = watch.events & watch.armed;
    switch (watch.phase) {
    case EPhase::Connecting:
        return POLLOUT;
    case EPhase::Listening:
        return (wanted & FD_ACCEPT) ? POLLIN : 0;
    case EPhase::Connected: {
        short events = 0;
        if (watch.events & FD_READ) {
            // Data and the peer's close are both found by reading; while a read notification
            // waits for its receive, nothing is polled, so the close comes after the data.
            if (wanted & FD_READ)
                events |= POLLIN | POLLRDHUP; // data without the peer's close needs no look
        } else if (wanted & FD_CLOSE) {
            events |= POLLRDHUP;
        }
        if (wanted & FD_WRITE)
            events |= POLLOUT;
        return events;
    }
    default:
        return 0;
    }
}

// Serial i belongs to the entry at first + i, where first is the size of fds before this call.
// With two entries already there, fds[3] pairs with m_preparedSerials[1], so entries must keep
// their places until Collect.
void CSocketWatchList::Prepare(std::vector<pollfd> &fds)
{
    m_preparedSerials.clear();
    for (const auto &[fd, watch] : m_watches) {
        const short events = PollEventsFor(watch);
        // An entry with no events would still report POLLHUP and POLLERR, and could wake the loop
        // again and again.
        if (events == 0)
            continue;
        fds.push_back(pollfd{fd, events, 0});
        m_preparedSerials.push_back(watch.serial);
    }
}

void CSocketWatchList::Collect(const std::vector<pollfd> &fds, std::size_t first,
                               std::vector<MSG> &notifications)
{
    for (std::size_t i = first; i < fds.size() && i - first < m_preparedSerials.size(); ++i) {
        if (fds[i].revents == 0)
            continue;
        auto it = m_watches.find(fds[i].fd);
        if (it == m_watches.end() || it->second.serial != m_preparedSerials[i - first])
            continue; // unwatched or replaced while the loop slept
        CollectOne(fds[i].fd, it->second, fds[i].revents, notifications);
    }
}

template <class Notify> void CSocketWatchList::CollectReadSide(int fd, SWatch &watch, short revents, Notify notify)
{
    int error = 0;
    // POLLIN alone proves there is data, which saves the peek.
    if ((watch.events & FD_READ) && (revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR)) == POLLIN) {
        if (watch.armed & FD_READ)
            notify(FD_READ, 0);
        return;
    }
    if (watch.events & FD_READ) {
        char byte;
        // After a hang-up or error, unread data may still be waiting, so one byte is peeked
        // without consuming it. A result of 1 means FD_READ comes first and the close waits; 0 is
        // the peer's orderly close; -1 carries the error, unless it only says to try again.
        const ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0) {
            if (watch.armed & FD_READ)
                notify(FD_READ, 0);
            return;
        }
        if (peeked < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        error = peeked < 0 ? winsock::WSAErrorFromErrno(errno) : 0;
    } else {
        error = winsock::WSAErrorFromErrno(PendingSocketError(fd)); // only the close is wanted
    }
    // PollEventsFor asks nothing for a Closed watch, which keeps FD_CLOSE from coming twice.
    watch.phase = EPhase::Closed;
    if (watch.armed & FD_CLOSE)
        notify(FD_CLOSE, error);
}

void CSocketWatchList::CollectOne(int fd, SWatch &watch, short revents, std::vector<MSG> &notifications)
{
    auto notify = [&](long event, int error) {
        watch.armed &= ~event;
        if (watch.events & event)
            notifications.push_back(MSG{watch.hwnd,
                                        watch.message,
                                        static_cast<WPARAM>(fd),
                                        static_cast<LPARAM>(MAKELONG(WORD(event), WORD(error))),
                                        0,
                                        {}});
    };
    switch (watch.phase) {
    case EPhase::Connecting: {
        // Poll reports the end of a connect whether it succeeded or failed, and only the pending
        // error tells which. A failure returns to Idle, where nothing is polled until Reenable.
        const int error = winsock::WSAErrorFromErrno(PendingSocketError(fd));
        watch.phase = error ? EPhase::Idle : EPhase::Connected;
        notify(FD_CONNECT, error);
        break;
    }
    case EPhase::Listening:
        notify(FD_ACCEPT, 0);
        break;
    case EPhase::Connected:
        if (revents & POLLOUT)
            notify(FD_WRITE, 0);
        if (revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR))
            CollectReadSide(fd, watch, revents, notify);
        break;
    default:
        break;
    }
}
