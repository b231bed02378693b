/*
 * Checks how the platform decides that the network is alive, without depending on the interfaces
 * of the machine. Handmade interface lists go straight to the decision function, and a replaceable
 * probe stands in for the check behind IsNetworkAlive. The probe is global to the process, so a
 * test that sets one has to put the default back.
 */
#include "platform/net/NetworkAlive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

struct InterfaceCase {
    const char *name;
    unsigned flags;
    int family; // AF_UNSPEC: no address
    bool alive;
};

// An interface list of one entry, as getifaddrs gives it.
struct OneInterface {
    // The entry points into this object's own `address`, so a copy would still refer to the
    // original; use the object where it was built.
    explicit OneInterface(const InterfaceCase &c)
    {
        entry.ifa_name = const_cast<char *>(c.name);
        entry.ifa_flags = c.flags;
        address.ss_family = static_cast<sa_family_t>(c.family);
        entry.ifa_addr = c.family == AF_UNSPEC ? nullptr : reinterpret_cast<sockaddr *>(&address);
    }
    ifaddrs entry{};
    sockaddr_storage address{};
};

// Restores the interface check at the end of a test.
struct ProbeGuard {
    // An empty probe brings the built-in check back, even when a failed ASSERT leaves the test
    // early.
    ~ProbeGuard() { platform::SetNetworkAliveProbe({}); }
};

} // namespace

TEST(NetworkAliveTest, AnInterfaceCountsWhenUpRunningNotLoopbackAndAddressed)
{
    const unsigned upRunning = IFF_UP | IFF_RUNNING;
    const InterfaceCase cases[] = {
        {"eth0", upRunning, AF_INET, true},
        {"eth0", upRunning, AF_INET6, true},
        {"lo", upRunning | IFF_LOOPBACK, AF_INET, false},
        {"eth0", IFF_UP, AF_INET, false},      // cable out
        {"eth0", IFF_RUNNING, AF_INET, false}, // administratively down
        {"eth0", upRunning, AF_UNSPEC, false}, // no address
        {"eth0", upRunning, AF_PACKET, false}, // link layer only
    };
    for (const auto &c : cases) {
        OneInterface list(c);
        EXPECT_EQ(platform::IsAnyInterfaceAlive(&list.entry), c.alive)
            << c.name << " flags " << c.flags << " family " << c.family;
    }
    EXPECT_FALSE(platform::IsAnyInterfaceAlive(nullptr));
}

TEST(NetworkAliveTest, OneLiveInterfaceAnywhereInTheListIsEnough)
{
    OneInterface loopback({"lo", IFF_UP | IFF_RUNNING | IFF_LOOPBACK, AF_INET, false});
    OneInterface wired({"eth0", IFF_UP | IFF_RUNNING, AF_INET6, true});
    // The live interface comes second, so a check that stopped at the first entry would fail.
    loopback.entry.ifa_next = &wired.entry;
    EXPECT_TRUE(platform::IsAnyInterfaceAlive(&loopback.entry));
}

TEST(NetworkAliveTest, AProbeReplacesTheInterfaceCheck)
{
    ProbeGuard guard;
    platform::SetNetworkAliveProbe([] { return true; });
    DWORD flags = 0;
    EXPECT_EQ(IsNetworkAlive(&flags), TRUE);
    EXPECT_EQ(flags, NETWORK_ALIVE_LAN);

    // Setting a probe returns the one it replaces, which can still be called.
    auto previous = platform::SetNetworkAliveProbe([] { return false; });
    ASSERT_TRUE(previous);
    EXPECT_TRUE(previous());
    // Cleared because the successful call left NETWORK_ALIVE_LAN in it.
    flags = 0;
    EXPECT_EQ(IsNetworkAlive(&flags), FALSE);
    EXPECT_EQ(flags, 0u);
}
