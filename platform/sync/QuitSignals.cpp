/*
 * Turns quit signals into calls of a callback on an ordinary thread. The constructor makes the
 * pipe, the stop eventfd and the thread, and only then installs the handler; Run sleeps in poll on
 * both descriptors. The destructor goes the other way: handler off, thread stopped and joined,
 * descriptors closed. The pipe is global because a signal handler receives no object pointer.
 */
#include "platform/sync/QuitSignals.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// The pipe the handler writes to: read end, write end.
int g_signalPipe[2] = {-1, -1};

void OnQuitSignal(int signal)
{
    // The handler may interrupt code that is about to read errno, and write can change it.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &number, 1);
    errno = saved;
}

void SetAction(void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : CQuitSignalWatch::kSignals)
        sigaction(signal, &action, nullptr);
}

} // namespace

CQuitSignalWatch::CQuitSignalWatch(QuitCallback onQuit) : m_onQuit(std::move(onQuit))
{
    // A full pipe drops a signal rather than blocking the handler: the ones before it were heard.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { Run(); });
    SetAction(&OnQuitSignal);
}

CQuitSignalWatch::~CQuitSignalWatch()
{
    if (!m_thread.joinable())
        return;
    SetAction(SIG_DFL);
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_stop, &one, sizeof one);
    m_thread.join();
    ::close(m_stop);
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void CQuitSignalWatch::Run()
{
    while (true) {
        pollfd fds[2] = {{g_signalPipe[0], POLLIN, 0}, {m_stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        unsigned char number = 0;
        // The pipe is non-blocking: once it is empty, read returns -1 and the loop goes back to
        // poll.
        while (::read(g_signalPipe[0], &number, 1) == 1)
            m_onQuit(number);
    }
}
