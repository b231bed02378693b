#pragma once
// Whether this computer is on a network, shaped like the System Event Notification check
// IsNetworkAlive. A network counts as alive when an interface is up and running, is not the
// loopback interface and has an IPv4 or IPv6 address; it is reported as a LAN. The interfaces
// are listed again only after the kernel told of a change (InterfaceWatch.h).
// Tests replace the check with a probe of their own.

#include "platform/win/Types.h"

#include <functional>

struct ifaddrs;

constexpr DWORD NETWORK_ALIVE_LAN = 0x1;
constexpr DWORD NETWORK_ALIVE_WAN = 0x2;

// TRUE when a network is alive; *flags then says which kind (NETWORK_ALIVE_LAN).
BOOL IsNetworkAlive(DWORD *flags);

namespace platform {

// The rule above applied to an interface list as getifaddrs returns it.
bool IsAnyInterfaceAlive(const ifaddrs *interfaces);

// Replaces the check behind IsNetworkAlive (an empty probe restores the interface check) and
// returns the probe it replaced. Any thread may call it; a check under way finishes with the
// probe it started with.
using NetworkAliveProbe = std::function<bool()>;
NetworkAliveProbe SetNetworkAliveProbe(NetworkAliveProbe probe);

} // namespace platform
