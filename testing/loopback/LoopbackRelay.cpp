/*
 * Forwards bytes between each client connection and a matching connection to the target port, all
 * from one thread around poll. Run rebuilds its descriptor list from the pairs on each turn,
 * accepts new clients and carries whatever is ready. Only that thread adds or removes pairs; the
 * test's thread merely marks them as dropped, under the same mutex, and writes to an eventfd so
 * that a poll in progress starts again with the new state.
 */
#include "testing/loopback/LoopbackRelay.h"

#include "testing/loopback/LoopbackServer.h"

#include <cstdint>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_loopback {

LoopbackRelay::LoopbackRelay(unsigned short targetPort) : m_targetPort(targetPort)
{
    m_listener = BindLoopback(&m_port);
    // A constructor that throws gets no destructor call, so the listener is closed by hand here.
    if (::listen(m_listener, 8) != 0) {
        ::close(m_listener);
        throw std::runtime_error("loopback relay: cannot listen");
    }
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_thread = std::thread([this] { Run(); });
}

LoopbackRelay::~LoopbackRelay()
{
    {
        // The flag must be set before the wake: a thread woken earlier could use up the wake, see
        // no stop and poll again without end.
        std::lock_guard lock(m_lock);
        m_stopping = true;
    }
    Wake();
    m_thread.join();
    // The thread has been joined, so nothing else touches the pairs and no lock is needed.
    for (const SPair &pair : m_pairs) {
        ::close(pair.client);
        if (pair.server >= 0)
            ::close(pair.server);
    }
    ::close(m_listener);
    ::close(m_wake);
}

void LoopbackRelay::DropSilently()
{
    std::lock_guard lock(m_lock);
    for (SPair &pair : m_pairs) {
        if (pair.server >= 0)
            ::close(pair.server);
        // The -1 keeps the pair, and with it the client's open socket, and lets a second drop pass
        // over it.
        pair.server = -1;
    }
    Wake();
}

void LoopbackRelay::Wake()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
}

void LoopbackRelay::Accept()
{
    const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0)
        return;
    const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    target.sin_port = htons(m_targetPort);
    // When the target cannot be reached the client is closed as well, so it sees its connection
    // end. The lock is taken only afterwards, so connecting does not hold it.
    if (server < 0 || ::connect(server, reinterpret_cast<sockaddr *>(&target), sizeof target) != 0) {
        if (server >= 0)
            ::close(server);
        ::close(client);
        return;
    }
    std::lock_guard lock(m_lock);
    m_pairs.push_back({client, server});
}

bool LoopbackRelay::Carry(int from, int to)
{
    char buffer[16384];
    const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
    if (got <= 0)
        return false;
    // With no destination the bytes read are simply discarded. A failed send does not end the pair
    // either; only reading an end or an error does.
    for (ssize_t sent = 0; to >= 0 && sent < got;) {
        const ssize_t now = ::send(to, buffer + sent, static_cast<std::size_t>(got - sent), MSG_NOSIGNAL);
        if (now <= 0)
            break;
        sent += now;
    }
    return true;
}

void LoopbackRelay::Run()
{
    while (true) {
        std::vector<pollfd> fds = {{m_wake, POLLIN, 0}, {m_listener, POLLIN, 0}};
        {
            std::lock_guard lock(m_lock);
            if (m_stopping)
                return;
            for (const SPair &pair : m_pairs) {
                fds.push_back({pair.client, POLLIN, 0});
                // poll ignores a negative descriptor and reports no events for it, so a dropped
                // pair still fills its two slots and the index arithmetic below holds.
                fds.push_back({pair.server, static_cast<short>(pair.server >= 0 ? POLLIN : 0), 0});
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        if (fds[0].revents) {
            // Reading sets the eventfd's counter back to zero; otherwise the next poll would
            // return at once.
            std::uint64_t count = 0;
            [[maybe_unused]] const auto read = ::read(m_wake, &count, sizeof count);
            continue; // the list may have changed under the descriptors polled
        }
        if (fds[1].revents)
            Accept();
        std::lock_guard lock(m_lock);
        // The pairs polled are the first ones of the list, in its order (new ones are appended).
        std::vector<bool> ended(m_pairs.size(), false);
        for (std::size_t i = 2; i + 1 < fds.size(); i += 2) {
            // Slots 0 and 1 are the eventfd and the listener, so slot 2 is pair 0 and slot 4 is
            // pair 1.
            const std::size_t index = (i - 2) / 2;
            // The descriptors come from the pair and not from the polled copy, because a drop may
            // have happened since poll returned.
            const SPair &pair = m_pairs[index];
            if (fds[i].revents)
                ended[index] = !Carry(pair.client, pair.server);
            // Skipped once the client has ended, since a successful carry here would overwrite
            // that result.
            if (!ended[index] && pair.server >= 0 && fds[i + 1].revents)
                ended[index] = !Carry(pair.server, pair.client);
        }
        // Either end closing ends the connection for both.
        for (std::size_t index = m_pairs.size(); index-- > 0;) {
            // Going from the back keeps the indexes still to be visited valid, as an erase shifts
            // only the pairs behind it.
            if (!ended[index])
                continue;
            ::close(m_pairs[index].client);
            if (m_pairs[index].server >= 0)
                ::close(m_pairs[index].server);
            m_pairs.erase(m_pairs.begin() + static_cast<std::ptrdiff_t>(index));
        }
    }
}

} // namespace testing_loopback
