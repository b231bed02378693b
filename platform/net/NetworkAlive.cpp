/*
 * Answers whether this computer is on a network, through a replaceable probe or, when none is set,
 * through one process-wide interface watch. The watch calls back into the getifaddrs listing here
 * for its first check, after a reported change or when it has no routing socket; otherwise it
 * repeats its last answer.
 */
#include "platform/net/NetworkAlive.h"

#include "platform/net/InterfaceWatch.h"

#include <mutex>

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace platform {

namespace {

std::mutex g_probeLock;
NetworkAliveProbe g_probe; // guarded by g_probeLock; empty: the interface check

bool AnyInterfaceOfThisComputerAlive()
{
    ifaddrs *interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return false;
    const bool alive = IsAnyInterfaceAlive(interfaces);
    ::freeifaddrs(interfaces);
    return alive;
}

// One per process, never destroyed: a check may run while the process exits.
CInterfaceWatch &InterfacesOfThisComputer()
{
    static auto *watch =
        new CInterfaceWatch(CInterfaceWatch::OpenRoutingChanges(), &AnyInterfaceOfThisComputerAlive);
    return *watch;
}

} // namespace

bool IsAnyInterfaceAlive(const ifaddrs *interfaces)
{
    for (const ifaddrs *entry = interfaces; entry; entry = entry->ifa_next) {
        const unsigned flags = entry->ifa_flags;
        // getifaddrs gives an entry per address, and ifa_addr may be null, so it is tested before
        // the family is read.
        if (!(flags & IFF_UP) || !(flags & IFF_RUNNING) || (flags & IFF_LOOPBACK) || !entry->ifa_addr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6)
            return true;
    }
    return false;
}

NetworkAliveProbe SetNetworkAliveProbe(NetworkAliveProbe probe)
{
    std::lock_guard lock(g_probeLock);
    std::swap(g_probe, probe);
    return probe;
}

} // namespace platform

BOOL IsNetworkAlive(DWORD *flags)
{
    platform::NetworkAliveProbe probe;
    {
        std::lock_guard lock(platform::g_probeLock);
        // The copy lets the probe run outside the lock, so a slow one does not block
        // SetNetworkAliveProbe.
        probe = platform::g_probe;
    }
    const bool alive = probe ? probe() : platform::InterfacesOfThisComputer().Alive();
    SetLastError(ERROR_SUCCESS);
    // Without a network *flags keeps the caller's value.
    if (alive && flags)
        *flags = NETWORK_ALIVE_LAN;
    return alive ? TRUE : FALSE;
}
