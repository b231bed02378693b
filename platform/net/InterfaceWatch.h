#pragma once
// The interface check behind IsNetworkAlive, cheap enough for the server's check every second: the
// interfaces are listed again only when the kernel has told of a change since the last listing.
// The changes come on a descriptor that nobody waits on (a routing socket subscribed to the
// changes of links and addresses); each check reads it without waiting, so a check without a
// change costs one system call. Anything read there, or a failed read (the socket lost
// notifications when its buffer filled), counts as a change. Without the descriptor every check
// lists the interfaces.

#include <functional>
#include <mutex>

namespace platform {

class CInterfaceWatch {
public:
    // Lists the interfaces and answers whether a network is alive.
    using Listing = std::function<bool()>;

    // `changes`: a non-blocking descriptor that is readable once a change was told, opened before
    // the first listing so that no change is missed, and closed by the watch; -1 for none.
    CInterfaceWatch(int changes, Listing listing);
    ~CInterfaceWatch();
    CInterfaceWatch(const CInterfaceWatch &) = delete;
    CInterfaceWatch &operator=(const CInterfaceWatch &) = delete;

    // Any thread.
    bool Alive();

    // A routing socket subscribed to the changes of links and of IPv4 and IPv6 addresses; -1
    // when it cannot be made.
    static int OpenRoutingChanges();

private:
    // Reads every change waiting; true when there was one, or the read failed. Holds m_lock.
    bool TakeChanges();

    std::mutex m_lock;
    int m_changes;
    const Listing m_listing;
    bool m_listed = false;
    bool m_alive = false;
};

} // namespace platform
