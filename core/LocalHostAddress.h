#pragma once
// The text form of this computer's own address, used to build the client identifier.

#include <string>

// The first address of this host's name: the name (at most 128 characters) is resolved for
// stream sockets of any family and the first result that yields text wins (IPv4 dotted, IPv6
// in its compressed form). "" when the name or its resolution fails.
std::string GetLocalHostAddress();
// The same for a given host name; "" for an empty name.
std::string GetHostAddressText(const std::string &hostName);
