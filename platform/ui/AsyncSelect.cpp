/*
 * Ties a socket to the message queue of the thread whose window wants its events. A table shared
 * by the process records that queue, so a later call that knows just the socket can find it again.
 */
#include "platform/ui/AsyncSelect.h"

#include "platform/ui/ThreadMessageQueue.h"
#include "platform/ui/WindowTable.h"

#include <mutex>
#include <unordered_map>

namespace {

// The queue that watches each socket.
struct SWatchedSockets {
    std::mutex lock;
    // Weak, so that an entry does not keep a finished thread's queue alive.
    std::unordered_map<SOCKET, std::weak_ptr<CThreadMessageQueue>> queues;
};

SWatchedSockets &Watched()
{
    static auto *watched = new SWatchedSockets;
    return *watched;
}

std::shared_ptr<CThreadMessageQueue> WatchingQueue(SOCKET s)
{
    std::lock_guard lock(Watched().lock);
    auto it = Watched().queues.find(s);
    return it == Watched().queues.end() ? nullptr : it->second.lock();
}

} // namespace

namespace winsock {

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, long events)
{
    // The old watch ends first, as the new window may belong to another thread's queue.
    if (auto previous = WatchingQueue(s))
        previous->WatchSocket(s, nullptr, 0, 0);
    if (events == 0) {
        std::lock_guard lock(Watched().lock);
        Watched().queues.erase(s);
        return 0;
    }
    auto record = CWindowTable::Instance().Find(hwnd);
    if (!record) {
        WSASetLastError(WSAEINVAL);
        return SOCKET_ERROR;
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(s, static_cast<long>(FIONBIO), &nonBlocking) != 0)
        return SOCKET_ERROR;
    {
        std::lock_guard lock(Watched().lock);
        // Recorded before watching starts, so a re-enable prompted by the first notification finds
        // the queue.
        Watched().queues[s] = record->queue;
    }
    record->queue->WatchSocket(s, hwnd, message, events);
    return 0;
}

void ReenableAsyncSelect(SOCKET s, long events)
{
    if (auto queue = WatchingQueue(s))
        queue->ReenableSocket(s, events);
}

} // namespace winsock
