#include "platform/net/InterfaceWatch.h"

#include <cerrno>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

CInterfaceWatch::CInterfaceWatch(int changes, Listing listing)
    : m_changes(changes), m_listing(std::move(listing))
{
}

CInterfaceWatch::~CInterfaceWatch()
{
    if (m_changes >= 0)
        ::close(m_changes);
}

bool CInterfaceWatch::Alive()
{
    std::lock_guard lock(m_lock);
    // The changes are taken before the listing: one told during it makes the next check list again.
    const bool changed = TakeChanges();
    if (changed || !m_listed || m_changes < 0) {
        m_alive = m_listing();
        m_listed = true;
    }
    return m_alive;
}

bool CInterfaceWatch::TakeChanges()
{
    if (m_changes < 0)
        return true;
    bool changed = false;
    char message[8192];
    for (;;) {
        const ssize_t read = ::recv(m_changes, message, sizeof message, MSG_DONTWAIT);
        if (read > 0) {
            changed = true;
            continue;
        }
        if (read < 0 && errno == EINTR)
            continue;
        // EAGAIN: nothing more; anything else (notifications lost, the source gone) may hide a
        // change.
        return changed || read == 0 || errno != EAGAIN;
    }
}

int CInterfaceWatch::OpenRoutingChanges()
{
    const int changes = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    if (changes < 0)
        return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (::bind(changes, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(changes);
        return -1;
    }
    return changes;
}

} // namespace platform
